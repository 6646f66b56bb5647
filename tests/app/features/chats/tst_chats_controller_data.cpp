/*
 * Exercises ChatsRepository and FoldersRepository end to end: a test awaits a repository call with
 * awaitTask, checks the decoded result, then asks the service which request it received. The
 * service and the client are set up anew before each test function or data row, so a chat joined
 * or a folder created in one does not reach the next. Reply decoding is tested by arming
 * failNextRaw with a handwritten body just before the call that will receive it.
 */
#include <QtTest>

#include "core/network/api_client.h"
#include "core/storage/token_storage.h"
#include "features/chats/data/chats_repository.h"
#include "features/chats/data/folders_repository.h"
#include "local_service/local_service.h"
#include "support/await_task.h"
#include "support/fake_secure_storage.h"

using namespace zelvo;
using local_service::LocalService;
using test::awaitTask;

// The repositories of the chat list against the local service.
class ChatsRepositoriesTest : public QObject {
  Q_OBJECT

  std::unique_ptr<LocalService> _service;
  std::shared_ptr<ApiClient> _api;
  std::unique_ptr<ChatsRepository> _chats;
  std::unique_ptr<FoldersRepository> _folders;

 private slots:
  // The order matters: baseUrl is read once the service has started, and the token for user 1 is
  // in the store before TokenStorage is built over it. Both repositories share the one client.
  void init() {
    _service = std::make_unique<LocalService>();
    QVERIFY(_service->start());
    auto store = std::make_shared<test::FakeSecureStorage>();
    store->values.insert(TokenStorage::kKey, _service->state().issueToken(1));
    _api = std::make_shared<ApiClient>(std::make_shared<TokenStorage>(store), _service->baseUrl());
    _chats = std::make_unique<ChatsRepository>(_api);
    _folders = std::make_unique<FoldersRepository>(_api);
  }

  // Releases the repositories, then the client they were given, then the service, so the client is
  // let go while its service still exists.
  void cleanup() {
    _chats.reset();
    _folders.reset();
    _api.reset();
    _service.reset();
  }

  void listsAndArchive() {
    const auto main = awaitTask(_chats->list());
    QVERIFY(main.ok());
    QVERIFY(!main.value->isEmpty());
    QVERIFY(!_service->lastRequest("/api/v1/conversations")->query.hasQueryItem("filter"));
    const auto archived = awaitTask(_chats->list(true));
    QVERIFY(archived.ok());
    QCOMPARE(_service->lastRequest("/api/v1/conversations")->queryValue("filter"), QStringLiteral("archived"));
    for (const Conversation& c : *archived.value) QVERIFY(c.archivedAt.has_value());
  }

  void savedAndPrivate() {
    const auto saved = awaitTask(_chats->openSaved());
    QVERIFY(saved.ok());
    QVERIFY(saved.value->isPrivate() && !saved.value->otherMember);
    // lastRequest without a path gives the newest request, so each body is checked before the next
    // call: none for the saved chat, user_id for the private one.
    QVERIFY(_service->lastRequest()->body.isEmpty());
    const auto chat = awaitTask(_chats->openPrivate(2));
    QVERIFY(chat.ok());
    QCOMPARE(chat.value->otherMember->id, qint64(2));
    QCOMPARE(_service->lastRequest()->json().value("user_id").toInteger(), 2);
  }

  void resolveAndJoin() {
    const auto user = awaitTask(_chats->resolveHandle(QStringLiteral("boris")));
    QVERIFY(user.ok());
    QCOMPARE(user.value->type, QStringLiteral("user"));
    QCOMPARE(user.value->user->id, qint64(2));
    QString slug;
    // The slug is picked from the service's own answers. If several candidates qualify the last
    // one wins; if none does, the check below stops the test before an empty slug is joined.
    for (const char* candidate : {"zelvo_news", "zelvo_dev", "cats_lovers"}) {
      const auto r = awaitTask(_chats->resolveHandle(QString::fromLatin1(candidate)));
      QVERIFY(r.ok());
      if (r.value->type == QLatin1String("conversation") && !r.value->isMember) slug = QString::fromLatin1(candidate);
    }
    QVERIFY2(!slug.isEmpty(), "a public conversation the demo user is not in");
    const auto joined = awaitTask(_chats->joinBySlug(slug));
    QVERIFY(joined.ok());
    QCOMPARE(joined.value->slug.value_or(QString()), slug);
    // Resolved again so that membership comes from the service's current state and not from the
    // join reply.
    QVERIFY(awaitTask(_chats->resolveHandle(slug)).value->isMember);
  }

  // Texts go into the path as one encoded segment: nothing can add a path,
  // a query or a fragment.
  void handlesStayOneSegment() {
    // The dots stay while the slash, question mark, equals sign and hash become %2F, %3F, %3D and
    // %23; rawPath shows that encoding, path the decoded text. An unknown handle is a successful
    // reply of type none, whereas joining an unknown slug below fails with 404.
    const auto r = awaitTask(_chats->resolveHandle(QStringLiteral("../me?x=1#y")));
    QVERIFY(r.ok());
    QCOMPARE(r.value->type, QStringLiteral("none"));
    const auto request = _service->lastRequest();
    QCOMPARE(request->rawPath, QByteArray("/api/v1/resolve/..%2Fme%3Fx%3D1%23y"));
    QCOMPARE(request->path, QStringLiteral("/api/v1/resolve/../me?x=1#y"));
    const auto join = awaitTask(_chats->joinBySlug(QStringLiteral("a/b")));
    QCOMPARE(join.errorAs<ApiException>()->statusCode(), std::optional<int>(404));
  }

  void malformedReplies_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("no data") << QByteArray(R"({"items":[]})");
    QTest::newRow("data not a list") << QByteArray(R"({"data":{}})");
  }

  void malformedReplies() {
    QFETCH(QByteArray, body);
    _service->failNextRaw(200, body, "application/json", "/api/v1/conversations");
    const auto list = awaitTask(_chats->list());
    QVERIFY(!list.ok());
    // The status was 200 and the body is valid JSON, so the failure must be of the malformed kind
    // and not an ApiException.
    QVERIFY(!list.errorAs<ApiException>());
    QVERIFY(list.errorAs<MalformedReplyError>());
  }

  // A conversation without a readable id is left out; one with an odd
  // field keeps the rest of itself; the list stands.
  void listKeepsReadableConversations() {
    // Id 1 is read whole, the string id "2" drops its entry, and id 3 stays with its name while
    // the unreadable count falls back to 0. Two entries remain, so index 1 holds id 3.
    _service->failNextRaw(200,
                          R"({"data":[{"id":1,"type":"group"},{"id":"2","type":"group"},
                                      {"id":3,"type":"group","unread_count":"x","name":"Три"}]})",
                          "application/json", "/api/v1/conversations");
    const auto list = awaitTask(_chats->list());
    QVERIFY(list.ok());
    QCOMPARE(list.value->size(), 2);
    QCOMPARE(list.value->at(0).id, 1);
    QCOMPARE(list.value->at(1).id, 3);
    QCOMPARE(list.value->at(1).name, QString("Три"));
    QCOMPARE(list.value->at(1).unreadCount, 0);
  }

  void muteReply_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("muted");  // -1: the reply fails
    QTest::newRow("true") << QByteArray(R"({"is_muted":true})") << 1;
    // A missing or null flag reads as not muted, while a string is refused instead of being
    // converted.
    QTest::newRow("absent") << QByteArray("{}") << 0;
    QTest::newRow("null") << QByteArray(R"({"is_muted":null})") << 0;
    QTest::newRow("not a boolean") << QByteArray(R"({"is_muted":"yes"})") << -1;
  }

  void muteReply() {
    QFETCH(QByteArray, body);
    QFETCH(int, muted);
    _service->failNextRaw(200, body, "application/json", "/api/v1/conversations/5/mute");
    const auto r = awaitTask(_chats->toggleMute(5));
    QCOMPARE(r.ok(), muted >= 0);
    if (muted >= 0) QCOMPARE(*r.value, muted == 1);
  }

  void folderRoundTrip() {
    const auto chats = awaitTask(_chats->list());
    QVERIFY(chats.ok() && chats.value->size() >= 2);
    // Reversed against the list: chats a, b give ids b, a, so a fallback to list order would show.
    const QList<qint64> ids{chats.value->at(1).id, chats.value->at(0).id};  // the order checked
    const auto before = awaitTask(_folders->list());
    QVERIFY(before.ok());
    QVERIFY(awaitTask(_folders->create(QStringLiteral("Работа"), ids)).ok());
    QCOMPARE(_service->lastRequest()->json().value("conversation_ids").toArray(), (QJsonArray{ids[0], ids[1]}));
    auto after = awaitTask(_folders->list());
    QCOMPARE(after.value->size(), before.value->size() + 1);
    const ChatFolder created = after.value->last();
    QCOMPARE(created.name, QStringLiteral("Работа"));
    QCOMPARE(created.conversationIds, ids);
    // An empty list clears the folder's conversations; it does not mean unchanged.
    QVERIFY(awaitTask(_folders->update(created.id, QStringLiteral("Дом"), {})).ok());
    QCOMPARE(_service->lastRequest()->method, QByteArray("PATCH"));
    after = awaitTask(_folders->list());
    QCOMPARE(after.value->last().name, QStringLiteral("Дом"));
    QVERIFY(after.value->last().conversationIds.isEmpty());
    QVERIFY(awaitTask(_folders->remove(created.id)).ok());
    // Compared with the starting count, so folders the service already held do not matter.
    QCOMPARE(awaitTask(_folders->list()).value->size(), before.value->size());
  }
};

QTEST_GUILESS_MAIN(ChatsRepositoriesTest)
#include "tst_chats_controller_data.moc"
