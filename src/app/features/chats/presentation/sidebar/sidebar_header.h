#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <memory>

#include <qcoro/qcorotask.h>

#include "core/realtime/realtime_timers.h"
#include "features/search/application/sidebar_search.h"
#include "core/providers/session_ref.h"

namespace zelvo {

class ProviderContainer;

// The state of one sidebar header: the search-open and stories-open flags
// and the debounce of the search text. Created with the header and gone
// with it; the committed text and the contacts mode live in the session's
// providers and outlive it.
class SidebarHeaderState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool searchOpen READ searchOpen NOTIFY searchOpenChanged)
  Q_PROPERTY(bool storiesOpen READ storiesOpen NOTIFY storiesOpenChanged)
  // Whether the pane shows the contacts list (the contacts icon is tinted).
  Q_PROPERTY(bool contactsMode READ contactsMode NOTIFY contactsModeChanged)
 public:
  static constexpr int kDebounceMs = 300;

  explicit SidebarHeaderState(QObject* parent = nullptr);
  ~SidebarHeaderState() override;

  bool searchOpen() const { return _searchOpen; }
  bool storiesOpen() const { return _storiesOpen; }
  bool contactsMode();

  // Opens the field and asks for the keyboard focus in it.
  Q_INVOKABLE void openSearch();
  // Cancels the pending commit, clears the field, commits the empty text at
  // once and closes the field.
  Q_INVOKABLE void closeSearch();
  // Every change of the field: commits the trimmed text 300 ms after the
  // last one.
  Q_INVOKABLE void queryChanged(const QString& text);
  // Contacts mode on closes and clears the search; off changes nothing else.
  Q_INVOKABLE void toggleContacts();
  // Opens "Избранное": savedOpened(conversation) once the service gave it,
  // a snack bar when it failed.
  Q_INVOKABLE void openSaved();
  Q_INVOKABLE void openStories();
  Q_INVOKABLE void closeStories();

  // The text that a commit stores.
  static QString committedText(const QString& typed) { return typed.trimmed(); }
  // What a failure of openSaved shows.
  static QString savedFailureText(const std::exception_ptr& error);

 signals:
  void searchOpenChanged();
  void storiesOpenChanged();
  void contactsModeChanged();
  void focusSearchField();
  void clearSearchField();
  void savedOpened(const QVariant& conversation);

 private:
  ProviderContainer* container() const;
  void commit(const QString& text);
  QCoro::Task<void> _openSaved();

  bool _searchOpen = false;
  bool _storiesOpen = false;
  std::unique_ptr<OneShotTimer> _debounce;
  SessionRef<SidebarContactsMode> _contacts;
  SessionRef<SidebarSearchText> _text;
};

}  // namespace zelvo
