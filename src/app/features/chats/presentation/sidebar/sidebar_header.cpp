/*
 * Drives the sidebar header: the search field, the contacts switch, the stories flag and the saved
 * conversation. Typed text reaches the session's search text through commit(), either when the
 * debounce timer fires or at once, as an empty text, when the search closes. Turning contacts mode
 * on also runs closeSearch(). Without an application container there is no timer, and typing is
 * ignored.
 */
#include "features/chats/presentation/sidebar/sidebar_header.h"

#include <QPointer>

#include "core/network/api_exception.h"
#include "core/providers/app_container.h"
#include "core/widgets/overlays/overlays.h"
#include "features/chats/data/chats_repository.h"
#include "features/search/application/search_timers.h"
#include "features/search/application/sidebar_search.h"

namespace zelvo {

SidebarHeaderState::SidebarHeaderState(QObject* parent)
    : QObject(parent),
      _contacts(
          this, sidebarContactsProvider,
          [this](SidebarContactsMode* m) {
            connect(m, &SidebarContactsMode::changed, this, &SidebarHeaderState::contactsModeChanged);
          },
          [this] { emit contactsModeChanged(); }),
      _text(this, sidebarSearchProvider, nullptr, nullptr) {
  if (ProviderContainer* c = container()) _debounce = c->read(searchTimersProvider).createTimer();
}

SidebarHeaderState::~SidebarHeaderState() {
  // A text typed just before the header goes away is never committed.
  if (_debounce) _debounce->cancel();
}

ProviderContainer* SidebarHeaderState::container() const {
    return appContainer();
}

bool SidebarHeaderState::contactsMode() {
  SidebarContactsMode* mode = _contacts.get();
  return mode && mode->active();
}

void SidebarHeaderState::commit(const QString& text) {
  if (SidebarSearchText* t = _text.get()) t->set(text);
}

void SidebarHeaderState::openSearch() {
  if (!_searchOpen) {
    _searchOpen = true;
    emit searchOpenChanged();
  }
  // Emitted even when the search is already open, so a second call brings the focus back to the
  // field.
  emit focusSearchField();
}

void SidebarHeaderState::closeSearch() {
  // Clearing the field reports a change too; the cancel comes after it.
  emit clearSearchField();
  if (_debounce) _debounce->cancel();
  commit(QString());
  if (_searchOpen) {
    _searchOpen = false;
    emit searchOpenChanged();
  }
}

void SidebarHeaderState::queryChanged(const QString& text) {
  if (!_debounce) return;
  // Trimmed before the timer starts, so the callback carries its own copy: " anna " is committed
  // as "anna".
  const QString committed = committedText(text);
  QPointer<SidebarHeaderState> self(this);
  _debounce->start(std::chrono::milliseconds(kDebounceMs), [self, committed] {
    if (self) self->commit(committed);
  });
}

void SidebarHeaderState::toggleContacts() {
  SidebarContactsMode* mode = _contacts.get();
  if (!mode) return;
  mode->set(!mode->active());
  // The mode is read again after the switch: only turning it on closes the search.
  if (mode->active()) closeSearch();
}

void SidebarHeaderState::openStories() {
  if (_storiesOpen) return;
  _storiesOpen = true;
  emit storiesOpenChanged();
}

void SidebarHeaderState::closeStories() {
  if (!_storiesOpen) return;
  _storiesOpen = false;
  emit storiesOpenChanged();
}

// Rethrows the stored exception to learn its type. An ApiException gives its own message; another
// exception, or a null pointer, falls through to the general text.
QString SidebarHeaderState::savedFailureText(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const ApiException& e) {
    return e.message();
  } catch (...) {
  }
  return QStringLiteral("Не удалось открыть «Избранное»");
}

// The coroutine starts running at the call, and dropping its task does not cancel it.
void SidebarHeaderState::openSaved() { _openSaved(); }

QCoro::Task<void> SidebarHeaderState::_openSaved() {
  QPointer<SidebarHeaderState> self(this);
  ProviderContainer* c = container();
  if (!c) co_return;
  // This shared pointer lives in the coroutine, so the repository outlasts the wait even if the
  // header does not.
  std::shared_ptr<ChatsRepository> repository = c->readShared(chatsRepositoryProvider);
  std::exception_ptr error;
  QVariant conversation;
  try {
    conversation = QVariant::fromValue(co_await repository->openSaved());
  } catch (...) {
    error = std::current_exception();
  }
  // The snack bar belongs to the window, not to the header: it shows even
  // when the header was rebuilt meanwhile.
  if (error) {
    if (Overlays* overlays = Overlays::instance()) overlays->showSnackBar(savedFailureText(error));
    co_return;
  }
  if (!self) co_return;
  emit self->savedOpened(conversation);
}

}  // namespace zelvo
