#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "features/search/application/sidebar_search.h"
#include "core/providers/session_ref.h"

class QJSEngine;
class QQmlEngine;

namespace zelvo {

// The sidebar search as QML reaches it, the singleton "Search". The header
// commits the text and switches contacts mode; the chat list reads:
//   Search.query         the committed, trimmed text
//   Search.searching     true from 2 characters on: show the results
//   Search.results       the SearchQuery of that text (null otherwise):
//                        .loading, .failed, .empty, .model (SearchResultsModel:
//                        rows with kind, section, itemId, title, subtitle,
//                        initials, avatarUrl, firstInSection, conversation, user)
//   Search.contactsMode  true while the pane shows the contacts list
// All of it belongs to the session: signing out empties it.
class SearchModule : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(Search)
  QML_SINGLETON
  Q_PROPERTY(QString query READ query NOTIFY queryChanged)
  Q_PROPERTY(bool searching READ searching NOTIFY resultsChanged)
  Q_PROPERTY(zelvo::SearchQuery* results READ results NOTIFY resultsChanged)
  Q_PROPERTY(bool contactsMode READ contactsMode WRITE setContactsMode NOTIFY contactsModeChanged)
 public:
  explicit SearchModule(QObject* parent = nullptr);
  static SearchModule* create(QQmlEngine*, QJSEngine*);

  QString query();
  bool searching();
  SearchQuery* results();
  bool contactsMode();
  void setContactsMode(bool active);

  // Sets the committed text, trimmed.
  Q_INVOKABLE void commit(const QString& text);

 signals:
  void queryChanged();
  void resultsChanged();
  void contactsModeChanged();

 private:
  SessionRef<SidebarSearchText> _text;
  SessionRef<SidebarContactsMode> _contacts;
  SessionRef<SidebarSearch> _search;
};

}  // namespace zelvo
