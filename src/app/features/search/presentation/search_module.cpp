/*
 * Relays the session's search text, contacts mode and results to QML. Each SessionRef gets a
 * callback that connects the object's change signal to the module's own, and another that emits
 * the module's signal directly, so bindings can read again. The getters fetch the session object
 * on every call and answer empty text, false or null without one.
 */
#include "features/search/presentation/search_module.h"

#include <QQmlEngine>

namespace zelvo {

SearchModule::SearchModule(QObject* parent)
    : QObject(parent),
      _text(
          this, sidebarSearchProvider,
          [this](SidebarSearchText* t) { connect(t, &SidebarSearchText::changed, this, &SearchModule::queryChanged); },
          [this] { emit queryChanged(); }),
      _contacts(
          this, sidebarContactsProvider,
          [this](SidebarContactsMode* m) {
            connect(m, &SidebarContactsMode::changed, this, &SearchModule::contactsModeChanged);
          },
          [this] { emit contactsModeChanged(); }),
      _search(
          this, sidebarSearchResultsProvider,
          [this](SidebarSearch* s) { connect(s, &SidebarSearch::changed, this, &SearchModule::resultsChanged); },
          [this] { emit resultsChanged(); }) {}

SearchModule* SearchModule::create(QQmlEngine*, QJSEngine*) { return new SearchModule(); }

QString SearchModule::query() {
  SidebarSearchText* t = _text.get();
  return t ? t->text() : QString();
}

bool SearchModule::searching() {
  SidebarSearch* s = _search.get();
  return s && s->searching();
}

SearchQuery* SearchModule::results() {
  SidebarSearch* s = _search.get();
  SearchQuery* q = s ? s->current() : nullptr;
  // Explicit C++ ownership keeps the QML engine's garbage collector from deleting a query that
  // SidebarSearch may still hand out from current().
  if (q) QQmlEngine::setObjectOwnership(q, QQmlEngine::CppOwnership);
  return q;
}

bool SearchModule::contactsMode() {
  SidebarContactsMode* m = _contacts.get();
  return m && m->active();
}

void SearchModule::setContactsMode(bool active) {
  if (SidebarContactsMode* m = _contacts.get()) m->set(active);
}

void SearchModule::commit(const QString& text) {
  if (SidebarSearchText* t = _text.get()) t->set(text.trimmed());
}

}  // namespace zelvo
