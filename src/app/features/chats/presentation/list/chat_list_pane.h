#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include "features/chats/application/chats_feature.h"
#include "features/chats/presentation/list/chat_list_model.h"
#include "features/search/presentation/search_module.h"

namespace zelvo {

// What the chat list's pane shows, decided from the chat list, the filter,
// the archive, the folders and the sidebar search. QML gives it the two
// feature singletons and draws the view it names:
//
//   ChatListPane { chats: Chats; search: Search; context: someItem; twoColumn: … }
//
//   view:        "loading"        spinner before the first result
//                "error"          nothing loaded yet and the load failed (errorText, retry())
//                "list" / "empty" the filtered main list (model) / "Пока нет чатов"
//                "archiveLoading", "archiveError", "archiveEmpty", "archive" (archiveModel)
//                "search"         while the sidebar search searches (searchView)
//   searchView:  "loading", "error", "empty" or "results" (searchModel: the
//                conversations; the people come from Search.results.model)
//   contentKey:  "search" or "filter:" + the filter; a change cross-fades.
//
// A reload that fails after a list was shown keeps the list; reloadFailed
// tells the failure once.
class ChatListPane : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(zelvo::ChatsFeature* chats READ chats WRITE setChats NOTIFY chatsChanged)
  Q_PROPERTY(zelvo::SearchModule* search READ search WRITE setSearch NOTIFY searchChanged)
  // Any item of the window; its width decides how a conversation opens.
  Q_PROPERTY(QQuickItem* context READ context WRITE setContext NOTIFY contextChanged)
  // Two columns: the selected conversation's row is highlighted.
  Q_PROPERTY(bool twoColumn READ twoColumn WRITE setTwoColumn NOTIFY twoColumnChanged)
  Q_PROPERTY(zelvo::ChatListModel* model READ model CONSTANT)
  Q_PROPERTY(zelvo::ChatListModel* archiveModel READ archiveModel CONSTANT)
  Q_PROPERTY(zelvo::ChatListModel* searchModel READ searchModel CONSTANT)
  Q_PROPERTY(QString view READ view NOTIFY viewChanged)
  Q_PROPERTY(QString searchView READ searchView NOTIFY viewChanged)
  Q_PROPERTY(QString errorText READ errorText NOTIFY viewChanged)
  Q_PROPERTY(QString contentKey READ contentKey NOTIFY viewChanged)
 public:
  static constexpr const char* kOpenChatFailed = "Не удалось открыть чат";

  explicit ChatListPane(QObject* parent = nullptr);
  ~ChatListPane() override;

  ChatsFeature* chats() const { return _chats; }
  void setChats(ChatsFeature* chats);
  SearchModule* search() const { return _search; }
  void setSearch(SearchModule* search);
  QQuickItem* context() const { return _context; }
  void setContext(QQuickItem* item);
  bool twoColumn() const { return _twoColumn; }
  void setTwoColumn(bool on);

  ChatListModel* model() { return &_model; }
  ChatListModel* archiveModel() { return &_archiveModel; }
  ChatListModel* searchModel() { return &_searchModel; }
  QString view() const { return _view; }
  QString searchView() const { return _searchView; }
  QString errorText() const { return _errorText; }
  QString contentKey() const { return _contentKey; }

  // A tap on a row of the main list or the archive: marks it read in the
  // local list, then opens it.
  Q_INVOKABLE void openRow(double conversationId);
  // A tap on a conversation of the search results: opens it, nothing else.
  Q_INVOKABLE void openSearchRow(double conversationId);
  // A tap on a person of the search results: their private chat.
  Q_INVOKABLE void openUser(double userId);
  // A contact of the embedded contacts list: their private chat, leaving
  // contacts mode once it is there (it stays on when opening fails).
  Q_INVOKABLE void openChatWith(double userId);
  Q_INVOKABLE void refresh();
  Q_INVOKABLE void retry();

 signals:
  void chatsChanged();
  void searchChanged();
  void contextChanged();
  void twoColumnChanged();
  void viewChanged();
  // A reload failed while the list stays on screen.
  void reloadFailed(const QString& text);
  // Opening a chat failed; the pane stays as it was.
  void openFailed(const QString& text);
  // The long press and the secondary click of a row; the chat menus hang here.
  void rowMenuRequested(double conversationId, bool atPointer, double x, double y);

 private:
  void update();
  void followSession();
  void watchArchive(bool on);
  void open(qint64 id);
  QCoro::Task<void> runOpenUser(qint64 userId, bool leaveContacts);

  QPointer<ChatsFeature> _chats;
  QPointer<SearchModule> _search;
  QPointer<QQuickItem> _context;
  QPointer<ArchivedChats> _archive;
  QPointer<ChatFolders> _folders;
  QPointer<SearchQuery> _query;
  bool _archiveWatched = false;
  bool _twoColumn = false;
  bool _failureShown = false;
  bool _resolved = false;  // a first result (list or error) arrived
  ChatListModel _model;
  ChatListModel _archiveModel;
  ChatListModel _searchModel;
  QString _view = QStringLiteral("loading");
  QString _searchView = QStringLiteral("loading");
  QString _errorText;
  QString _contentKey = QStringLiteral("filter:all");
};

}  // namespace zelvo
