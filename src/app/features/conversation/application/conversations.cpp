/*
 * Resolves a conversation id from QML to the session objects kept for it. Every lookup takes the
 * same path: the number is checked and converted, the matching provider family is read from the
 * container under that id, and the object is marked as C++-owned before its pointer goes out.
 * Nothing is cached here, and a lookup gives null without a container or a usable id.
 */
#include "features/conversation/application/conversations.h"

#include <QQmlEngine>

#include "core/models/json_fields.h"
#include "core/providers/app_container.h"
#include "features/conversation/application/conversation_queries.h"
#include "features/conversation/application/messages_controller.h"

namespace zelvo {

namespace {

// QML keeps pointers only; the container owns the objects.
template <class T>
T* shown(T* object) {
  // An invokable's returned QObject without a parent otherwise falls to the JavaScript collector,
  // which could delete it while the container still holds it.
  if (object) QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
  return object;
}

}  // namespace

Conversations::Conversations(ProviderContainer* container, QObject* parent) : QObject(parent), _container(container) {}

Conversations* Conversations::create(QQmlEngine*, QJSEngine*) {
  ProviderContainer* container = appContainer();
  return new Conversations(container);
}

MessagesController* Conversations::feed(double conversationId) {
  const auto id = json::asId(conversationId);
  if (!_container || !id) return nullptr;
  return shown(&_container->read(messagesControllerProvider, *id));
}

ConversationHeader* Conversations::header(double conversationId) {
  const auto id = json::asId(conversationId);
  if (!_container || !id) return nullptr;
  return shown(&_container->read(conversationHeaderProvider, *id));
}

TopicSelection* Conversations::selectedTopic(double conversationId) {
  const auto id = json::asId(conversationId);
  if (!_container || !id) return nullptr;
  return shown(&_container->read(selectedTopicProvider, *id));
}

MessageSelection* Conversations::replyTo(double conversationId) {
  const auto id = json::asId(conversationId);
  if (!_container || !id) return nullptr;
  // Same type as editing() but another provider, so setting or clearing one selection leaves the
  // other alone.
  return shown(&_container->read(replyToMessageProvider, *id));
}

MessageSelection* Conversations::editing(double conversationId) {
  const auto id = json::asId(conversationId);
  if (!_container || !id) return nullptr;
  return shown(&_container->read(editingMessageProvider, *id));
}

PinnedMessages* Conversations::pinned(double conversationId) {
  const auto id = json::asId(conversationId);
  if (!_container || !id) return nullptr;
  // Looking the list up fetches nothing: until a reload() succeeds, isLoaded is false and count 0.
  return shown(&_container->read(pinnedMessagesProvider, *id));
}

TopicsQuery* Conversations::topics(double conversationId) {
  const auto id = json::asId(conversationId);
  if (!_container || !id) return nullptr;
  return shown(&_container->read(topicsProvider, *id));
}

}  // namespace zelvo
