/*
 * Exercises the chat list controller against an in-process LocalService, from the pure rule that
 * decides on the notification sound up to sign-out and sign-in as another user. A typical test
 * signs in by placing an issued token in a fake secure store, reads the controller from a fresh
 * ProviderContainer, then provokes loads with refreshes, injected realtime events or chat actions.
 * It checks the controller's state, the log of requests the service received and the play calls
 * recorded by a fake audio player. The container must be built by one of the sign-in helpers
 * before anything is read from it, and it is torn down before the service.
 */
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "core/audio/sound_service.h"
#include "core/network/api_client.h"
#include "core/providers/platform_providers.h"
#include "core/realtime/realtime_service.h"
#include "features/auth/application/realtime_connection.h"
#include "core/settings/settings_notifiers.h"
#include "core/storage/token_storage.h"
#include "features/auth/application/auth_controller.h"
#include "features/chats/application/chats_controller.h"
#include "features/chats/application/chats_providers.h"
#include "features/chats/data/chat_folder.h"
#include "features/chats/data/chats_repository.h"
#include "core/models/handle_resolution.h"
#include "local_service/local_service.h"
#include "local_service/state/messaging.h"
#include "local_service/realtime/realtime_server.h"
#include "support/await_task.h"
#include "support/fake_audio_player.h"
#include "support/fake_secure_storage.h"

using namespace zelvo;
using local_service::LocalService;
using test::awaitTask;

namespace {

// Both the user the sign-in helpers take by default and the owner of the channel that
// messageSent() posts to; the two must agree or the injected events would be for someone else.
constexpr qint64 kMe = 1;
// Serves both to count list requests and to aim the service's delayed, failed and malformed
// replies at the list load.
const QString kListPath = QStringLiteral("/api/v1/conversations");

// "id:message:author[flags]" items, comma-separated; message "-" for none,
// author "-" for none, flags "s" system event, "m" muted.
QList<Conversation> conversationsFrom(const QString& list) {
  // Example: "1:13:2m,2:12:3" gives muted chat 1 with last message 13 by user 2, and chat 2 with
  // last message 12 by user 3.
  QList<Conversation> out;
  // Skipping empty parts makes an empty string an empty list; otherwise it would yield one blank
  // item, and parts[1] would be out of range.
  for (const QString& item : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const QStringList parts = item.split(QLatin1Char(':'));
    Conversation c;
    c.id = parts[0].toLongLong();
    c.type = QStringLiteral("group");
    // With "-" the whole block is skipped, so the chat has no last message. The muted flag is read
    // inside it too, so only an item with a message can be muted.
    if (parts[1] != QLatin1String("-")) {
      Message m;
      m.id = parts[1].toLongLong();
      m.conversationId = c.id;
      QString author = parts.value(2);
      const bool system = author.contains(QLatin1Char('s'));
      c.isMuted = author.contains(QLatin1Char('m'));
      // The flags must go before the number is parsed: "2s" as it stands would convert to 0, not
      // to user 2.
      author.remove(QLatin1Char('s')).remove(QLatin1Char('m'));
      // With "-" the message keeps no user at all, which the sound rule must tell apart from a
      // user with some id.
      if (author != QLatin1String("-")) {
        User u;
        u.id = author.toLongLong();
        m.user = u;
      }
      if (system) m.event = QStringLiteral("member_join");
      c.lastMessage = m;
    }
    out << c;
  }
  return out;
}

// Counts notification plays without rendering real sounds.
std::shared_ptr<SoundService> recordingSound(test::FakeAudioPlayback** playback) {
  // The sound service takes ownership; the caller gets a plain pointer for looking at the calls,
  // valid only as long as that service lives.
  auto p = std::make_unique<test::FakeAudioPlayback>();
  *playback = p.get();
  // The loader answers with the same few bytes for whatever name is asked, so no sound file has to
  // exist.
  return std::make_shared<SoundService>(std::move(p), nullptr, [](const QString&) { return QByteArray("RIFF"); });
}

}  // namespace

// Qt Test runs the private slots in order, feeding each one from its "_data" twin where there is
// one. init() and cleanup() surround each data row as well as each plain test, so no row sees the
// requests, tokens or sounds of another.
class ChatsControllerTest : public QObject {
  Q_OBJECT

  QTemporaryDir _temp;
  // Declared ahead of the container, so that default destruction also ends the container first,
  // while the service it talks to still exists.
  std::unique_ptr<LocalService> _service;
  std::shared_ptr<test::FakeSecureStorage> _store;
  std::unique_ptr<ProviderContainer> _container;
  // Not owned: it points into the sound service held by the container, and is null until a sign-in
  // helper has run.
  test::FakeAudioPlayback* _sound = nullptr;

  // Needs a container, so it can be called only after a sign-in helper.
  AuthController& auth() { return _container->read(authControllerProvider); }

  // A client run signed in as userId; its first load may still run.
  ChatsController& signedInWithoutSettling(qint64 userId = kMe) {
    // The token has to be in the store before the container exists, because the auth controller
    // works out its status from what it finds there. No login request is made this way.
    _store->values.insert(TokenStorage::kKey, _service->state().issueToken(userId));
    _container = std::make_unique<ProviderContainer>();
    _container->overrideValue<platform::SecureStorage>(secureStorageProvider, _store);
    const QString base = _service->baseUrl();
    // The address is captured by value since the factory can run after this function has returned.
    // Token storage comes from the same container, so requests carry the token planted above.
    _container->overrideWith<ApiClient>(apiClientProvider, [base](ProviderContainer& c) {
      return std::make_shared<ApiClient>(c.readShared(tokenStorageProvider), base);
    });
    _container->overrideValue<SoundService>(soundServiceProvider, recordingSound(&_sound));
    AuthController& a = auth();
    QSignalSpy changed(&a, &AuthController::stateChanged);
    // The status leaves Unknown asynchronously. A timed-out wait ends the loop without failing,
    // and the caller's own checks then report it.
    while (a.state().status == AuthStatus::Unknown && changed.wait(test::deadline(10000))) {
    }
    // Reading the provider is what gives the caller the controller; a reply delayed or failed for
    // the first load must therefore be arranged before this helper is called.
    return _container->read(chatsControllerProvider);
  }

  // The same, with the first load applied.
  ChatsController& signedIn(qint64 userId = kMe) {
    ChatsController& chats = signedInWithoutSettling(userId);
    settle(chats);
    return chats;
  }

  // Until no load is in flight or queued.
  static void settle(ChatsController& chats) {
    QSignalSpy applied(&chats, &ChatsController::loadApplied);
    // One wait is not enough: when a load is applied, a queued one may start, so the flag is
    // looked at again after each signal. A timeout also leaves the loop.
    while (chats.loadInFlight() && applied.wait(test::deadline(10000))) {
    }
  }

  // Feeds the container's event stream directly, so tests of the event rule need no socket or
  // subscription.
  void event(const QString& channel, const QString& name) {
    PusherEvent e;
    e.channel = channel;
    e.event = name;
    _container->read(realtimeEventsProvider).add(e);
  }
  void messageSent() { event(RealtimeService::userChannel(kMe), QStringLiteral("MessageSent")); }

  // Counts from the start of the service, the first load included, so tests compare it with a
  // value taken earlier. Requests with a "filter" query item are left out, which keeps other views
  // of the same path from disturbing the count.
  int listRequests() const {
    int n = 0;
    for (const auto& r : _service->requests())
      if (r.method == "GET" && r.path == kListPath && !r.query.hasQueryItem(QStringLiteral("filter"))) ++n;
    return n;
  }

  // A private chat of the user with another member, from the loaded list.
  static const Conversation* privateChat(const ChatsState& state) {
    // The pointer refers into the state's own list and must not be used after a reload replaces
    // it; callers copy the ids they need first. Null means no such chat.
    for (const Conversation& c : state.conversations)
      if (c.isPrivate() && c.otherMember) return &c;
    return nullptr;
  }

  // Only "play" calls count, since the fake records other kinds of call too. Before sign-in the
  // answer is 0.
  int sounds() const {
    int n = 0;
    if (_sound)
      for (const auto& call : _sound->calls)
        if (call.what == QLatin1String("play")) ++n;
    return n;
  }

 private slots:
  void initTestCase() {
    QVERIFY(_temp.isValid());
    // Set once, before the first service starts, so that temporary files placed by TMPDIR land in
    // a directory removed with the fixture.
    qputenv("TMPDIR", _temp.path().toUtf8());
  }

  void init() {
    _service = std::make_unique<LocalService>();
    QVERIFY(_service->start());
    _store = std::make_shared<test::FakeSecureStorage>();
  }

  void cleanup() {
    // The container goes first because its client and controllers still use the service. The sound
    // pointer dies with it, hence the reset to null below.
    _container.reset();
    _service.reset();
    _sound = nullptr;
  }

  // Each row gives a list, the situation, and the expected new seen id and sound. The seen id
  // never goes down, and a sound needs a foreign, unmuted, non-system message above the old one.
  void soundRule_data() {
    QTest::addColumn<QString>("list");
    QTest::addColumn<qint64>("me");  // 0: nobody signed in
    QTest::addColumn<bool>("firstLoadDone");
    QTest::addColumn<qint64>("seen");
    QTest::addColumn<bool>("notifications");
    QTest::addColumn<qint64>("expectedSeen");
    QTest::addColumn<bool>("plays");

    // Both messages are above 0, yet the first load only takes the highest id, 30, as the starting
    // mark.
    QTest::newRow("first load only records") << "1:10:2,2:30:3" << kMe << false << qint64(0) << true << qint64(30) << false;
    QTest::newRow("first load of an empty list") << "" << kMe << false << qint64(0) << true << qint64(0) << false;
    QTest::newRow("newer foreign message") << "1:12:2,2:10:3" << kMe << true << qint64(10) << true << qint64(12) << true;
    QTest::newRow("own newest message") << "1:12:1,2:10:3" << kMe << true << qint64(10) << true << qint64(10) << false;
    // Own message 12 is passed over entirely, so the mark stops at 11, the newest foreign id, and
    // not at 12.
    QTest::newRow("own newest, foreign one newer than seen")
        << "1:12:1,2:11:3" << kMe << true << qint64(10) << true << qint64(11) << true;
    QTest::newRow("system event") << "1:12:2s" << kMe << true << qint64(10) << true << qint64(10) << false;
    QTest::newRow("muted chat records silently") << "1:12:2m" << kMe << true << qint64(10) << true << qint64(12) << false;
    // Both ids are compared with the old mark, 10. The muted 13 becomes the new mark, but 12 is
    // still above 10 and unmuted, so it sounds.
    QTest::newRow("newer muted chat does not swallow an unmuted one")
        << "1:13:2m,2:12:3" << kMe << true << qint64(10) << true << qint64(13) << true;
    QTest::newRow("notifications off records silently")
        << "1:12:2" << kMe << true << qint64(10) << false << qint64(12) << false;
    // The highest id left is 8; the mark stays at 10, otherwise an already announced message could
    // sound again.
    QTest::newRow("newest deleted keeps the seen id") << "1:8:2" << kMe << true << qint64(10) << true << qint64(10) << false;
    QTest::newRow("already seen") << "1:10:2" << kMe << true << qint64(10) << true << qint64(10) << false;
    // An absent author counts as someone else when a user is signed in. In the next row neither
    // side has an id, and the message is ignored.
    QTest::newRow("no author while signed in") << "1:12:-" << kMe << true << qint64(10) << true << qint64(12) << true;
    QTest::newRow("no author and nobody signed in") << "1:12:-" << qint64(0) << true << qint64(10) << true << qint64(10) << false;
    QTest::newRow("no last message") << "1:-" << kMe << true << qint64(10) << true << qint64(10) << false;
  }

  void soundRule() {
    QFETCH(QString, list);
    QFETCH(qint64, me);
    QFETCH(bool, firstLoadDone);
    QFETCH(qint64, seen);
    QFETCH(bool, notifications);
    QFETCH(qint64, expectedSeen);
    QFETCH(bool, plays);
    ChatsController::SoundInput input;
    // Zero in the table stands for no user, so the field is left unset and not filled with 0.
    if (me) input.me = me;
    input.firstLoadDone = firstLoadDone;
    input.highestSeen = seen;
    input.notificationsEnabled = notifications;
    const auto decision = ChatsController::decideSound(conversationsFrom(list), input);
    QCOMPARE(decision.highestSeen, expectedSeen);
    QCOMPARE(decision.play, plays);
  }

  // The rule end to end: the first load is silent, a foreign message sent
  // afterwards sounds once, with the chosen sound and volume; muting stops it.
  void soundAfterLoad() {
    ChatsController& chats = signedIn();
    QVERIFY(chats.firstLoadDone());
    QVERIFY(chats.highestSeenId() > 0);
    // The history that came with the first load must not sound, although it already raised the
    // seen id above 0.
    QCOMPARE(sounds(), 0);
    const Conversation* chat = privateChat(chats.state());
    QVERIFY(chat && !chat->isMuted);
    const qint64 chatId = chat->id;
    const qint64 other = chat->otherMember->id;
    // Written straight into the service as the other member; the refresh that follows brings it
    // into the list.
    QVERIFY(local_service::testing::postAs(*_service, other, chatId, QStringLiteral("привет")));
    awaitTask(chats.refresh());
    // Polled, because playback may start only after the refresh has finished.
    QTRY_COMPARE_WITH_TIMEOUT(sounds(), 1, 10000);
    QCOMPARE(_sound->calls.last().value, _container->read(notificationVolumeProvider).state());
    // Muted: recorded, silent; unmuting later does not replay it.
    QVERIFY(awaitTask(chats.toggleMute(chatId)).ok());
    QVERIFY(local_service::testing::postAs(*_service, other, chatId, QStringLiteral("ещё")));
    awaitTask(chats.refresh());
    const qint64 seen = chats.highestSeenId();
    // The muted message still moved the mark to its id. That is why unmuting, which reloads the
    // list, finds nothing new to announce.
    QCOMPARE(chats.state().find(chatId)->lastMessage->id, seen);
    QVERIFY(awaitTask(chats.toggleMute(chatId)).ok());
    QCOMPARE(sounds(), 1);
  }

  // End to end over the local service's realtime server: another user's
  // message moves the chat above every unpinned one, with its badge and
  // the sound.
  void messageOverRealtime() {
    ChatsController& chats = signedIn();
    // Reading the provider is enough to bring the connection up.
    _container->read(realtimeConnectionProvider);
    auto* server = local_service::RealtimeServer::of(*_service);
    QVERIFY(server);
    // The post must wait for the subscription: an event sent earlier would reach no one, and the
    // test would time out.
    QTRY_VERIFY_WITH_TIMEOUT(server->isSubscribed(RealtimeService::userChannel(kMe)), 10000);
    const Conversation* chat = nullptr;
    // There is no break, so the last match wins. Starting low in the list makes the move to the
    // top visible.
    for (const Conversation& c : chats.state().conversations)
      if (c.isPrivate() && c.otherMember && !c.isMuted && !c.pinnedAt) chat = &c;  // the lowest such chat
    QVERIFY(chat);
    const qint64 chatId = chat->id;
    const qint64 unread = chat->unreadCount;
    QVERIFY(local_service::testing::postAs(*_service, chat->otherMember->id, chatId, QStringLiteral("Привет!")));
    QSignalSpy applied(&chats, &ChatsController::loadApplied);
    QVERIFY(applied.wait(test::deadline(10000)));
    settle(chats);
    const ChatsState& s = chats.state();
    const Conversation* firstUnpinned = nullptr;
    // Pinned chats stay ahead of the rest, so the moved chat is looked for at the first unpinned
    // place and not at index 0.
    for (const Conversation& c : s.conversations)
      if (!c.pinnedAt) {
        firstUnpinned = &c;
        break;
      }
    QVERIFY(firstUnpinned);
    QCOMPARE(firstUnpinned->id, chatId);
    QCOMPARE(firstUnpinned->unreadCount, unread + 1);
    QTRY_COMPARE_WITH_TIMEOUT(sounds(), 1, 10000);
  }

  // A reload needs both the user's own channel and one of three exact message names. The rows
  // break one condition at a time, including a name that merely ends in "MessageSent".
  void realtimeRule_data() {
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("reloads");
    const QString user = RealtimeService::userChannel(kMe);
    const QString conversation = RealtimeService::conversationChannel(5);
    QTest::newRow("sent, user channel") << user << "MessageSent" << true;
    QTest::newRow("updated, user channel") << user << "MessageUpdated" << true;
    QTest::newRow("deleted, user channel") << user << "MessageDeleted" << true;
    QTest::newRow("sent, conversation channel") << conversation << "MessageSent" << false;
    QTest::newRow("deleted, conversation channel") << conversation << "MessageDeleted" << false;
    QTest::newRow("typing, user channel") << user << "UserTyping" << false;
    QTest::newRow("read, user channel") << user << "read" << false;
    QTest::newRow("signal, user channel") << user << "signal" << false;
    QTest::newRow("name with a prefix") << user << "App\\Events\\MessageSent" << false;
    QTest::newRow("no channel") << QString() << "MessageSent" << false;
  }

  void realtimeRule() {
    QFETCH(QString, channel);
    QFETCH(QString, name);
    QFETCH(bool, reloads);
    ChatsController& chats = signedIn();
    const int before = listRequests();
    event(channel, name);
    // A refresh after the event: one load of its own, or the one queued
    // behind the event's load.
    awaitTask(chats.refresh());
    settle(chats);
    QCOMPARE(listRequests() - before, reloads ? 2 : 1);
  }

  void burstIsCoalesced() {
    ChatsController& chats = signedIn();
    const int before = listRequests();
    _service->delayNext(100, kListPath);
    // The loop never returns to the event loop, so no reply can be applied in between: the first
    // event starts a load, the second queues one, and the other 198 fold into the queued one.
    for (int i = 0; i < 200; ++i) messageSent();
    settle(chats);
    // One in flight, one queued behind it for all the rest.
    QCOMPARE(listRequests() - before, 2);
    QCOMPARE(chats.state().status, ChatsStatus::Data);
  }

  // Every caller sees a load that was asked for after its call, so a change
  // made while an older load was in flight is in the list it waited for; the
  // next request leaves only once the previous reply has been applied.
  void reloadsApplyInOrder() {
    ChatsController& chats = signedIn();
    const Conversation* chat = privateChat(chats.state());
    QVERIFY(chat);
    const qint64 chatId = chat->id;
    const qint64 other = chat->otherMember->id;
    const int before = listRequests();
    // Holds the first reply back, so that the message is posted and the second refresh requested
    // while that load is in flight.
    _service->delayNext(300, kListPath);
    chats.startRefresh();
    const auto* posted = local_service::testing::postAs(*_service, other, chatId, QStringLiteral("позже"));
    QVERIFY(posted);
    const qint64 postedId = posted->id;
    QList<qint64> seen;
    QList<int> sentWhenApplied;
    connect(&chats, &ChatsController::stateChanged, this, [&] {
      seen << chats.state().find(chatId)->lastMessage->id;
      sentWhenApplied << listRequests() - before;
    });
    awaitTask(chats.refresh());
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen.last(), postedId);
    // The first reply may or may not contain the new message, depending on when the service builds
    // it, so only the order is checked, not the exact id.
    QVERIFY(seen.first() <= seen.last());
    // At the first change only one request had left, at the second two. Sending the queued request
    // early would give 2 in the first place.
    QCOMPARE(sentWhenApplied, (QList<int>{1, 2}));
  }

  void failedReloadKeepsList_data() {
    QTest::addColumn<bool>("malformed");
    QTest::addColumn<QString>("errorText");
    // The service's own message is shown when it sends one; a reply that cannot be read has none
    // and falls back to the generic text.
    QTest::newRow("service error") << false << "Сервис занят";
    QTest::newRow("malformed reply") << true << ApiException::genericText();
  }

  void failedReloadKeepsList() {
    QFETCH(bool, malformed);
    QFETCH(QString, errorText);
    ChatsController& chats = signedIn();
    const QList<Conversation> before = chats.state().conversations;
    QVERIFY(!before.isEmpty());
    if (malformed) _service->malformedNext(kListPath);
    else _service->failNext(503, QJsonObject{{"message", "Сервис занят"}}, kListPath);
    awaitTask(chats.refresh());
    const ChatsState& s = chats.state();
    QCOMPARE(s.status, ChatsStatus::Error);
    QVERIFY(s.hasLoaded);
    QCOMPARE(s.conversations.size(), before.size());
    QCOMPARE(s.errorText, errorText);
    // The structured error exists only when the service itself answered with one; a malformed
    // reply leaves just the text.
    QCOMPARE(s.apiError.has_value(), !malformed);
    // The next good reload clears the error.
    awaitTask(chats.refresh());
    QCOMPARE(chats.state().status, ChatsStatus::Data);
    QVERIFY(chats.state().errorText.isEmpty());
  }

  // The first load failing leaves nothing loaded (the error view); retry
  // builds again and keeps the first-load flag false until a list arrives.
  void firstLoadFailsThenRetry() {
    // Arranged before sign-in, because the first load starts there.
    _service->failNext(500, {}, kListPath);
    ChatsController& chats = signedIn();
    QCOMPARE(chats.state().status, ChatsStatus::Error);
    QVERIFY(!chats.state().hasLoaded);
    QCOMPARE(chats.state().errorText, ApiException::textForStatus(500));
    QVERIFY(!chats.firstLoadDone());
    chats.retry();
    // Retry goes back to Loading at once, before the event loop runs, so the error view does not
    // linger.
    QCOMPARE(chats.state().status, ChatsStatus::Loading);
    settle(chats);
    QCOMPARE(chats.state().status, ChatsStatus::Data);
    QVERIFY(chats.firstLoadDone());
    // The list that arrives on retry still counts as the first load, so it is recorded silently.
    QCOMPARE(sounds(), 0);
  }

  void markReadLocally() {
    // Keeps the first load in flight past sign-in, so the call below meets a controller with no
    // list yet.
    _service->delayNext(200, kListPath);
    ChatsController& chats = signedInWithoutSettling();
    // Before the first load: nothing changes.
    QSignalSpy changed(&chats, &ChatsController::stateChanged);
    chats.markReadLocally(1);
    QCOMPARE(changed.count(), 0);
    settle(chats);
    const QList<Conversation> before = chats.state().conversations;
    qint64 unreadId = 0;
    for (const Conversation& c : before)
      if (c.unreadCount > 0) unreadId = c.id;
    QVERIFY2(unreadId, "the demo data has an unread chat");
    // Counts requests of all kinds, to prove at the end that marking as read stays on the client.
    const int requests = _service->requests().size();
    changed.clear();
    chats.markReadLocally(unreadId);
    QCOMPARE(changed.count(), 1);
    const QList<Conversation>& after = chats.state().conversations;
    QCOMPARE(after.size(), before.size());
    for (int i = 0; i < after.size(); ++i) {
      QCOMPARE(after[i].id, before[i].id);
      QCOMPARE(after[i].unreadCount, after[i].id == unreadId ? 0 : before[i].unreadCount);
    }
    // An unknown id, or one read already, changes nothing: the list stays the
    // same object, so no screen looks at its rows again.
    chats.markReadLocally(987654321);
    chats.markReadLocally(unreadId);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(chats.state().conversations.size(), before.size());
    QCOMPARE(_service->requests().size(), requests);
  }

  // The path is appended to the chat's own address, so for a chat with id 7 "pin" expects
  // /api/v1/conversations/7/pin, while "delete", with nothing appended, addresses the conversation
  // itself.
  void actions_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("path");  // the request under /conversations/{id}
    QTest::newRow("pin") << "pin" << "/pin";
    QTest::newRow("mute") << "mute" << "/mute";
    QTest::newRow("archive") << "archive" << "/archive";
    QTest::newRow("clear") << "clear" << "/clear";
    QTest::newRow("delete") << "delete" << "";
  }

  // Success: the request, then one reload. Failure: the service's text, and
  // no reload.
  void actions() {
    QFETCH(QString, action);
    QFETCH(QString, path);
    ChatsController& chats = signedIn();
    const qint64 id = privateChat(chats.state())->id;
    const QString requestPath = kListPath + "/" + QString::number(id) + path;
    QSignalSpy finished(&chats, &ChatsController::actionFinished);

    // The body is empty, so the text expected below has to come from the status code 403.
    _service->failNext(403, {}, requestPath);
    int before = listRequests();
    // The returned number identifies this run and comes back as the first argument of
    // actionFinished. The id may be a double as long as it is whole.
    const int failing = chats.startAction(action, double(id));
    QVERIFY(failing > 0);
    QVERIFY(finished.wait(test::deadline(10000)));
    QCOMPARE(finished.last().at(0).toInt(), failing);
    QCOMPARE(finished.last().at(1).toBool(), false);
    QCOMPARE(finished.last().at(2).toString(), QStringLiteral("Недостаточно прав."));
    QCOMPARE(listRequests(), before);

    const int ok = chats.startAction(action, double(id));
    QVERIFY(finished.wait(test::deadline(10000)));
    QCOMPARE(finished.last().at(0).toInt(), ok);
    QCOMPARE(finished.last().at(1).toBool(), true);
    // The reload has been requested, and its result applied, by the time the action reports
    // success; the last check relies on that.
    QCOMPARE(listRequests(), before + 1);
    QVERIFY(_service->lastRequest(requestPath).has_value());
    // Archiving and deleting take the chat out of this list; pinning, muting and clearing leave it
    // there.
    const bool gone = action == QLatin1String("archive") || action == QLatin1String("delete");
    QCOMPARE(chats.state().find(id) == nullptr, gone);
  }

  void unknownActionRunsNothing() {
    ChatsController& chats = signedIn();
    const int before = _service->requests().size();
    // Zero means nothing was started. The three calls are refused for an unknown action, a missing
    // id and an id with a fraction.
    QCOMPARE(chats.startAction(QStringLiteral("leave"), 5.0), 0);
    QCOMPARE(chats.startAction(QStringLiteral("pin"), QVariant()), 0);
    QCOMPARE(chats.startAction(QStringLiteral("pin"), 1.5), 0);
    QCOMPARE(_service->requests().size(), before);
  }

  void archiveReloadsWatchedArchive() {
    ChatsController& chats = signedIn();
    ArchivedChats& archived = _container->read(archivedChatsProvider);
    // Watching starts the archive's load, whose reply needs the event loop, so the spy created
    // next still catches it.
    archived.watch();
    QSignalSpy changed(&archived, &ArchivedChats::stateChanged);
    QVERIFY(changed.wait(test::deadline(10000)));
    const qint64 id = privateChat(chats.state())->id;
    QVERIFY(!archived.state().find(id));
    QVERIFY(awaitTask(chats.toggleArchive(id)).ok());
    // The archive reloads separately from the main list, so its change is awaited on its own.
    QVERIFY(changed.wait(test::deadline(10000)));
    QVERIFY(archived.state().find(id));
    QVERIFY(!chats.state().find(id));
    // The last watcher gone releases the list.
    archived.unwatch();
    QCOMPARE(archived.state().count(), 0);
    QVERIFY(!archived.state().hasLoaded);
  }

  void reconnectionReloadsOnce() {
    ChatsController& chats = signedIn();
    RealtimeStatusStream& status = _container->read(realtimeStatusProvider);
    const int before = listRequests();
    // Only a connection that follows a drop reloads. The first one, and a repeated "connected",
    // must not start a load, which is checked at once since a load would start synchronously.
    status.add(true);  // the first connection: the list is fresh already
    status.add(true);
    QCOMPARE(chats.loadInFlight(), false);
    status.add(false);
    status.add(true);  // back after a drop
    QVERIFY(chats.loadInFlight());
    settle(chats);
    QCOMPARE(listRequests(), before + 1);
  }

  void selectionFollowsTheList() {
    ChatsController& chats = signedIn();
    SelectedConversation& selection = _container->read(selectedConversationProvider);
    const qint64 id = privateChat(chats.state())->id;
    // Not in the list (opened from search results): stays across reloads.
    selection.set(987654321);
    awaitTask(chats.refresh());
    QCOMPARE(selection.value(), std::optional<qint64>(987654321));
    // Listed, then removed: cleared.
    selection.set(id);
    QVERIFY(awaitTask(chats.removeChat(id)).ok());
    QCOMPARE(selection.value(), std::nullopt);
  }

  // A new user starts with nothing of the previous one: empty list, no
  // selection, the filter at "all", and a silent first load.
  void sessionEndClearsEverything() {
    // A guarded pointer turns null when the controller is destroyed, which is how the test sees
    // the old session's controller go.
    QPointer<ChatsController> old(&signedIn());
    _container->read(selectedConversationProvider).set(privateChat(old->state())->id);
    _container->read(chatsFilterProvider).set(QStringLiteral("group"));
    QVERIFY(awaitTask(auth().logout()).ok());
    QTRY_VERIFY(!old);  // dropped on the next turn of the loop
    QVERIFY(awaitTask(auth().login(QStringLiteral("boris@zelvo.local"),
                                   QString::fromLatin1(local_service::State::kDemoPassword)))
                .ok());
    QCOMPARE(auth().state().user->id, qint64(2));
    ChatsController& next = _container->read(chatsControllerProvider);
    // These checks come before the event loop turns again, so they see the new controller as
    // built, with its first load not yet applied.
    QCOMPARE(next.state().status, ChatsStatus::Loading);
    QCOMPARE(next.state().count(), 0);
    QVERIFY(!next.firstLoadDone());
    QCOMPARE(_container->read(selectedConversationProvider).value(), std::nullopt);
    QCOMPARE(_container->read(chatsFilterProvider).value(), QStringLiteral("all"));
    settle(next);
    QCOMPARE(next.state().status, ChatsStatus::Data);
    QVERIFY(next.firstLoadDone());
    QCOMPARE(sounds(), 0);
  }

  // Callers still waiting for a load when the controller goes (sign-out, or
  // the whole container) end then, and nothing of theirs is left suspended.
  void waitersEndWithTheController_data() {
    QTest::addColumn<bool>("logout");
    QTest::newRow("session ends") << true;
    QTest::newRow("container goes") << false;
  }

  void waitersEndWithTheController() {
    QFETCH(bool, logout);
    QPointer<ChatsController> chats(&signedIn());
    // The reply outlives the controller.
    _service->delayNext(60000, kListPath);
    int ended = 0;
    // Everything is passed as a parameter because a coroutine keeps its parameters, while captures
    // stay in the lambda object. After the wait it touches only the counter, which outlives it,
    // and not the controller, which may be gone.
    auto waiter = [](ChatsController& c, int& count) -> QCoro::Task<void> {
      co_await c.refresh();
      ++count;
    };
    waiter(*chats, ended);  // the load in flight
    waiter(*chats, ended);  // queued behind it
    chats->startRefresh();
    QCOMPARE(chats->loadInFlight(), true);
    QCOMPARE(ended, 0);
    if (logout) {
      QVERIFY(awaitTask(auth().logout()).ok());
      // Sign-out drops the controller on a later turn of the loop, hence the polling; destroying
      // the container drops it immediately, so the other branch checks directly.
      QTRY_VERIFY(!chats);
    } else {
      _container.reset();
      QVERIFY(!chats);
    }
    QCOMPARE(ended, 2);
  }

  // A folder's summary is "id|name|ids", a handle's is "type|conversation id|member flag". Only a
  // missing or non-integer folder id rejects a record; other bad fields fall back to a default.
  void folderAndHandleRecords_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("isFolder");
    QTest::addColumn<bool>("parses");
    QTest::addColumn<QString>("summary");
    QTest::newRow("folder, name null, no ids") << QByteArray(R"({"id":3,"name":null})") << true << true << "3||";
    QTest::newRow("folder with ids") << QByteArray(R"({"id":4,"name":"Работа","conversation_ids":[7,9],"position":2})")
                                     << true << true << "4|Работа|7,9";
    QTest::newRow("folder, id missing") << QByteArray(R"({"name":"x"})") << true << false << "";
    QTest::newRow("folder, id not an integer") << QByteArray(R"({"id":"3"})") << true << false << "";
    QTest::newRow("folder, bad position") << QByteArray(R"({"id":3,"position":"1"})") << true << true << "3||";
    // The string "2" is left out and the valid 1 kept, so one bad element does not cost the folder
    // its list.
    QTest::newRow("folder, bad element") << QByteArray(R"({"id":3,"conversation_ids":[1,"2"]})") << true << true << "3||1";
    QTest::newRow("handle, empty") << QByteArray("{}") << false << true << "none||0";
    QTest::newRow("handle, conversation")
        << QByteArray(R"({"type":"conversation","conversation_id":12,"name":"Клуб","is_member":true})") << false << true
        << "conversation|12|1";
    QTest::newRow("handle, user") << QByteArray(R"({"type":"user","user":{"id":2,"name":"Борис"},"is_member":null})")
                                  << false << true << "user||0";
    QTest::newRow("handle, bad member flag") << QByteArray(R"({"type":"user","is_member":"yes"})") << false << true
                                             << "user||0";
    QTest::newRow("handle, bad user") << QByteArray(R"({"type":"user","user":{"name":"x"}})") << false << true
                                      << "user||0";
  }

  void folderAndHandleRecords() {
    QFETCH(QByteArray, json);
    QFETCH(bool, isFolder);
    QFETCH(bool, parses);
    QFETCH(QString, summary);
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    if (isFolder) {
      const auto folder = ChatFolder::fromJson(object);
      QCOMPARE(folder.has_value(), parses);
      // A rejected record has nothing to summarise, so the row ends once the refusal is confirmed.
      if (!folder) return;
      QStringList ids;
      for (qint64 id : folder->conversationIds) ids << QString::number(id);
      QCOMPARE(QString::number(folder->id) + "|" + folder->name + "|" + ids.join(","), summary);
    } else {
      const auto h = HandleResolution::fromJson(object);
      QCOMPARE(h.has_value(), parses);
      if (!h) return;
      QCOMPARE(h->type + "|" + (h->conversationId ? QString::number(*h->conversationId) : QString()) + "|" +
                   QString::number(h->isMember),
               summary);
      // A user that cannot be read is none; the resolution stands.
      QCOMPARE(h->user.has_value(), object.value("user").toObject().value("id").isDouble());
    }
  }

};

// Generates a main() with a core application: the tests get the event loop that signals, sockets
// and timers need, without a display.
QTEST_GUILESS_MAIN(ChatsControllerTest)
#include "tst_chats_controller.moc"
