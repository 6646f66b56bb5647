#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "features/conversation/application/conversation_queries.h"
#include "features/conversation/application/messages_controller.h"

class QJSEngine;
class QQmlEngine;

namespace zelvo {

// What QML reaches of one conversation's data, as the singleton
// "Conversations". Ids are passed as numbers (double). The objects belong to
// the provider container's session scope; QML never owns them.
//   feed(id)       MessagesController (state, operations)
//   header(id)     ConversationHeader; call refresh() when a screen opens
//   selectedTopic(id), replyTo(id), editing(id): the selections
//   pinned(id), topics(id): list queries; reload() when shown
class Conversations : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(Conversations)
  QML_SINGLETON
 public:
  explicit Conversations(ProviderContainer* container, QObject* parent = nullptr);
  static Conversations* create(QQmlEngine*, QJSEngine*);

  Q_INVOKABLE zelvo::MessagesController* feed(double conversationId);
  Q_INVOKABLE zelvo::ConversationHeader* header(double conversationId);
  Q_INVOKABLE zelvo::TopicSelection* selectedTopic(double conversationId);
  Q_INVOKABLE zelvo::MessageSelection* replyTo(double conversationId);
  Q_INVOKABLE zelvo::MessageSelection* editing(double conversationId);
  Q_INVOKABLE zelvo::PinnedMessages* pinned(double conversationId);
  Q_INVOKABLE zelvo::TopicsQuery* topics(double conversationId);

 private:
  ProviderContainer* _container;
};

}  // namespace zelvo
