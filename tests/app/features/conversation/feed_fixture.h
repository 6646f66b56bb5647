/*
 * Builds the conversation feature's objects on a local service that the fixture owns, so a test
 * can change the service's state, drive a controller and then look at the requests it made. A test
 * calls start() first, fills a conversation with makeGroup() or post(), and gets a controller from
 * feed(). Feeds of one fixture share the repository, the realtime object and the clock. Their
 * callbacks point back to the fixture and raise its counters, so the fixture must outlive them.
 */
#pragma once

// The local service with a fresh conversation per test, a REST client signed
// in as user 1, and the conversation feature's objects over it.

#include <QtTest>
#include <memory>

#include "core/network/api_client.h"
#include "core/realtime/realtime_service.h"
#include "core/storage/token_storage.h"
#include "features/conversation/application/conversation_queries.h"
#include "features/conversation/application/messages_controller.h"
#include "features/conversation/data/conversation_repository.h"
#include "features/stickers/data/stickers_repository.h"
#include "local_service/state/conversation_store.h"
#include "local_service/local_service.h"
#include "local_service/state/messaging.h"
#include "support/await_task.h"
#include "support/fake_secure_storage.h"
#include "support/manual_clock.h"

namespace zelvo::test {

struct FeedFixture {
  static constexpr qint64 kMe = 1;
  static constexpr qint64 kPeer = 2;

  std::unique_ptr<local_service::LocalService> service;
  std::shared_ptr<FakeSecureStorage> store;
  std::shared_ptr<TokenStorage> tokens;
  std::shared_ptr<ApiClient> api;
  std::shared_ptr<ConversationRepository> repository;
  std::shared_ptr<StickersRepository> stickers;
  std::shared_ptr<ManualClock> clock;
  std::shared_ptr<RealtimeService> realtime;
  // Counts how often feeds asked for the chat list to be refreshed. Nothing is really reloaded.
  int chatRefreshes = 0;
  int pinReloads = 0;
  // Also run when a feed finds its pins stale (a test's pinned query reloads).
  std::function<void()> onPinsChanged;

  // The service starts first, because the client needs its address. The token is written before
  // any request is made. On false the fixture is only partly built and must not be used. The
  // counters start again at zero, but onPinsChanged is kept.
  bool start() {
    service = std::make_unique<local_service::LocalService>();
    if (!service->start()) return false;
    store = std::make_shared<FakeSecureStorage>();
    tokens = std::make_shared<TokenStorage>(store);
    api = std::make_shared<ApiClient>(tokens, service->baseUrl());
    if (!awaitTask(tokens->write(service->state().issueToken(kMe))).ok()) return false;
    repository = std::make_shared<ConversationRepository>(api);
    stickers = std::make_shared<StickersRepository>(api);
    clock = std::make_shared<ManualClock>();
    realtime = std::make_shared<RealtimeService>(api);  // not started: events are fed in by hand
    chatRefreshes = 0;
    pinReloads = 0;
    return true;
  }

  // Lets go of the users before what they use, and of the service last. A feed holds its own
  // references to the repository and the realtime object, so tests should drop their feeds before
  // this.
  void stop() {
    realtime.reset();
    stickers.reset();
    repository.reset();
    api.reset();
    tokens.reset();
    service.reset();
  }

  local_service::ConversationStore& conversations() { return service->state().conversations; }

  // A group of the user and the peer with `count` messages, alternately by each.
  qint64 makeGroup(int count, bool forum = false) {
    local_service::DemoConversation c;
    c.type = QStringLiteral("group");
    c.name = QStringLiteral("Тестовая группа");
    c.isForum = forum;
    local_service::DemoConversation& made = conversations().addConversation(c);
    conversations().addMember(made, kMe, QStringLiteral("owner"));
    conversations().addMember(made, kPeer);
    // The peer writes first: for a count of 3 the authors are peer, user, peer, and the last
    // message is from the peer.
    for (int i = 0; i < count; ++i) post(made.id, i % 2 ? kMe : kPeer, QStringLiteral("Сообщение %1").arg(i + 1));
    return made.id;
  }

  // Returns the new id, or 0 when the service gave back no message.
  qint64 post(qint64 cid, qint64 userId, const QString& body, qint64 topicId = 0) {
    const local_service::DemoMessage* m = local_service::testing::postAs(*service, userId, cid, body, topicId);
    return m ? m->id : 0;
  }

  // The conversation must exist. The store lists the oldest first, so each id is put in front,
  // which gives the order used by a feed.
  QList<qint64> visibleIds(qint64 cid) {
    QList<qint64> ids;
    const auto* c = conversations().conversation(cid);
    for (const auto* m : conversations().visibleMessages(*c, kMe)) ids.prepend(m->id);
    return ids;  // newest first
  }

  std::shared_ptr<ConversationHeader> header(qint64 cid) {
    return std::make_shared<ConversationHeader>(repository, cid);
  }

  // The controller is declared last and so destroyed first, while its header and topic still
  // exist. It has a single owner, so a Feed can be moved but not copied.
  struct Feed {
    std::shared_ptr<ConversationHeader> header;
    std::shared_ptr<TopicSelection> topic;
    std::unique_ptr<MessagesController> controller;
    MessagesController* operator->() { return controller.get(); }
  };

  // Pass a header to let two feeds share one. Without it the feed gets its own.
  Feed feed(qint64 cid, std::shared_ptr<ConversationHeader> header = nullptr) {
    Feed f;
    f.header = header ? header : this->header(cid);
    f.topic = std::make_shared<TopicSelection>();
    MessagesController::Deps deps;
    deps.repository = repository;
    deps.stickers = stickers;
    deps.header = f.header;
    deps.topic = f.topic;
    deps.realtime = realtime;
    deps.timers = clock;
    deps.myUserId = [] { return std::optional<qint64>(kMe); };
    deps.refreshChats = [this] { ++chatRefreshes; };
    // onPinsChanged is looked up when the call comes, so a test may set it after the feed was
    // made.
    deps.pinsChanged = [this] {
      ++pinReloads;
      if (onPinsChanged) onPinsChanged();
    };
    f.controller = std::make_unique<MessagesController>(cid, std::move(deps));
    // As if on screen: read marks go out.
    f.controller->setShownBy(f.controller.get(), true);
    return f;
  }

  static QList<qint64> ids(const MessagesController& c) {
    QList<qint64> out;
    for (const Message& m : c.state().messages) out << m.id;
    return out;
  }

  QString messagesPath(qint64 cid) const { return QStringLiteral("/api/v1/conversations/%1/messages").arg(cid); }
  // Sending a message may use the same path, so only GET requests are counted.
  int pageRequests(qint64 cid) const {
    int n = 0;
    for (const auto& r : service->requests())
      if (r.method == "GET" && r.path == messagesPath(cid)) ++n;
    return n;
  }
  int readMarks(qint64 cid) const {
    return service->requestCount(QStringLiteral("/api/v1/conversations/%1/read").arg(cid));
  }

  // Puts the event straight into the stream on this conversation's channel, with no connection
  // involved.
  void event(qint64 cid, const QString& name, const QJsonObject& data = {}) {
    realtime->events().add(PusherEvent{name, RealtimeService::conversationChannel(cid), data});
  }
};

}  // namespace zelvo::test
