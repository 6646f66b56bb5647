#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include "features/chats/application/chats_controller.h"
#include "features/chats/application/chats_providers.h"
#include "features/chats/application/chats_state.h"

class QJSEngine;
class QQmlEngine;
class QQuickItem;

namespace zelvo {

class AuthController;
class ProviderContainer;

// What QML reaches of the chat list, as the singleton "Chats". It outlives
// sessions and always speaks for the current one: while nobody is signed in
// the objects are null, `state` is an empty loading state and the setters do
// nothing. `sessionChanged` tells that the objects were replaced.
//
//   Chats.state                  the list (ChatsState), stateChanged on every change
//   Chats.refresh() / retry()    reload without waiting / build again after an error
//   Chats.markReadLocally(id)
//   Chats.startAction(action, id) → ticket; actionFinished(ticket, ok, errorText)
//   Chats.filter                 read/write text, "all" at the start of a session
//   Chats.selectedConversationId read/write; 0 means none (ids are positive)
//   Chats.archived               ArchivedChats (watch()/unwatch() from the archive view)
//   Chats.folders                ChatFolders (folders, status, invalidate())
//   Chats.openConversationById(id, item)  item: any item of the window, for its width
//   Chats.isTwoColumn(width), Chats.twoColumnMinWidth, Chats.listColumnWidth
class ChatsFeature : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(Chats)
  QML_SINGLETON
  Q_PROPERTY(zelvo::ChatsController* controller READ controller NOTIFY sessionChanged)
  Q_PROPERTY(zelvo::ChatsState state READ state NOTIFY stateChanged)
  Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY filterChanged)
  Q_PROPERTY(double selectedConversationId READ selectedConversationId WRITE setSelectedConversationId NOTIFY
                 selectionChanged)
  Q_PROPERTY(zelvo::ArchivedChats* archived READ archived NOTIFY sessionChanged)
  Q_PROPERTY(zelvo::ChatFolders* folders READ folders NOTIFY sessionChanged)
  Q_PROPERTY(double twoColumnMinWidth READ twoColumnMinWidth CONSTANT)
  Q_PROPERTY(double listColumnWidth READ listColumnWidth CONSTANT)
 public:
  explicit ChatsFeature(ProviderContainer& container, QObject* parent = nullptr);
  static ChatsFeature* create(QQmlEngine*, QJSEngine*);

  ChatsController* controller();
  ChatsState state();
  QString filter();
  void setFilter(const QString& value);
  double selectedConversationId();
  void setSelectedConversationId(double id);
  ArchivedChats* archived();
  ChatFolders* folders();
  double twoColumnMinWidth() const;
  double listColumnWidth() const;

  Q_INVOKABLE void refresh();
  Q_INVOKABLE void retry();
  Q_INVOKABLE void markReadLocally(const QVariant& conversationId);
  Q_INVOKABLE int startAction(const QString& action, const QVariant& conversationId);
  Q_INVOKABLE void openConversationById(const QVariant& conversationId, QQuickItem* context = nullptr);
  Q_INVOKABLE bool isTwoColumn(double windowWidth) const;
  // Two columns again: a pushed conversation goes beside the list.
  Q_INVOKABLE void settleForWidth(double windowWidth);

 signals:
  void sessionChanged();
  void stateChanged();
  void filterChanged();
  void selectionChanged();
  void actionFinished(int ticket, bool ok, const QString& errorText);

 private:
  bool signedIn() const;
  // Follows the session's objects once they exist; re-run on session changes.
  void follow();

  ProviderContainer& _container;
  QPointer<AuthController> _auth;
  QPointer<ChatsController> _controller;
  QPointer<ChatsFilter> _filter;
  QPointer<SelectedConversation> _selection;
  // One of them went with the session since the last look.
  bool _dropped = false;
};

}  // namespace zelvo
