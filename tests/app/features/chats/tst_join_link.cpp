/*
 * Checks joining a chat from pasted text at three depths: the parser alone, the repository's
 * request, and the dialog state that parses, posts and then navigates. A local service answers the
 * requests and logs them, so a test can queue a delay, a refusal or an unreadable reply and count
 * what was sent. Success shows in the router's location and the reloaded chat list, refusal in the
 * snack text of the shared Overlays instance. The request log is emptied after sign-in, so the
 * counts belong to the test itself.
 */
#include <QSignalSpy>
#include <QtTest>

#include "core/navigation/router.h"
#include "core/network/api_exception.h"
#include "core/widgets/overlays/overlays.h"
#include "features/chats/application/chats_controller.h"
#include "features/chats/data/chats_repository.h"
#include "features/chats/presentation/sidebar/create_menu.h"
#include "features/chats/presentation/sidebar/join_link.h"
#include "support/await_task.h"
#include "support/signed_in_test.h"

using namespace zelvo;
using test::awaitTask;

// The parse table has a column of this enum, and QTest handles column types through the meta-type
// system. The macro has to stand at global scope, ahead of the first addColumn or QFETCH that
// names the type.
Q_DECLARE_METATYPE(JoinTarget::Kind)

namespace {

// The rows of dialogJoinsAndOpens_data spell this token and the slug below out as literals, so a
// change here has to be made there too.
constexpr const char* kClubToken = "Zx9-secret_token";
constexpr const char* kCatsSlug = "cats_lovers";

}  // namespace

// QObject comes first among the bases because moc requires it. SignedInTest supplies _client and
// _service, and its start and stop calls frame every test function and every data row through
// init() and cleanup().
class JoinLinkTest : public QObject, test::SignedInTest {
  Q_OBJECT

  Router& router() { return _client->container->read(routerProvider); }
  // Looked up through _client at each call, so neither this nor router() may be used once a test
  // has reset the client.
  ChatsController& chats() { return _client->container->read(chatsControllerProvider); }
  // The lookup is dereferenced unchecked: the service's data must hold a conversation with this
  // token, and likewise one with the slug below.
  qint64 clubId() { return _service->state().conversations.byInviteToken(QString::fromLatin1(kClubToken))->id; }
  qint64 catsId() { return _service->state().conversations.bySlug(QString::fromLatin1(kCatsSlug))->id; }
  // Sums both endpoints, so zero means that neither a token join nor a slug join went out.
  int joinRequests() {
    return _service->requestCount(QStringLiteral("/api/v1/join/")) +
           _service->requestCount(QStringLiteral("/api/v1/join-public/"));
  }

 private slots:
  void init() {
    QVERIFY(startSignedIn(1));
    // The tests compare the list before and after a join, which means something only once the
    // first load is over.
    QTRY_VERIFY_WITH_TIMEOUT(!chats().state().isLoading(), 10000);
    _service->clearLog();
  }
  void cleanup() { stopAll(); }

  // Nothing stands for input without content, Invalid for content that cannot be used. Both expect
  // an empty value, so the kind alone tells them apart.
  void parse_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<JoinTarget::Kind>("kind");
    QTest::addColumn<QString>("value");
    using K = JoinTarget::Kind;
    QTest::newRow("empty") << "" << K::Nothing << "";
    QTest::newRow("blanks") << "   " << K::Nothing << "";
    QTest::newRow("slashes only") << " /// " << K::Nothing << "";
    QTest::newRow("bare token") << "Zx9-secret_token" << K::Token << "Zx9-secret_token";
    QTest::newRow("bare token, trimmed") << "\t Zx9-secret_token \n" << K::Token << "Zx9-secret_token";
    QTest::newRow("full link") << "http://127.0.0.1:8000/join/team-invite-7Hq2" << K::Token << "team-invite-7Hq2";
    QTest::newRow("full link, trailing slash") << "https://zelvo.app/join/abc123/" << K::Token << "abc123";
    QTest::newRow("link without scheme") << "zelvo.app/join/abc123" << K::Token << "abc123";
    // The query holds a slash of its own. It has to be cut off before the last segment is taken,
    // or "b" would come out instead of "abc123".
    QTest::newRow("link with query") << "https://zelvo.app/join/abc123?utm_source=x&a=/b" << K::Token << "abc123";
    QTest::newRow("link with fragment") << "https://zelvo.app/join/abc123#top" << K::Token << "abc123";
    // Without a scheme the query is not cut off: the question mark stays in the last segment and
    // makes it invalid.
    QTest::newRow("query without scheme") << "zelvo.app/join/abc123?x=1" << K::Invalid << "";
    QTest::newRow("fragment in a bare token") << "abc123#x" << K::Invalid << "";
    QTest::newRow("query in a bare token") << "abc?next=/admin" << K::Invalid << "";
    // Dot segments are not resolved against the path. A final ".." is refused, while in
    // "../abc123" the last segment is a good token and what precedes it does not count.
    QTest::newRow("dot-dot last") << "https://zelvo.app/join/.." << K::Invalid << "";
    QTest::newRow("dot-dot after a token") << "abc123/.." << K::Invalid << "";
    QTest::newRow("dot-dot before a token") << "../abc123" << K::Token << "abc123";
    QTest::newRow("single dot") << "." << K::Invalid << "";
    // Refused under either reading: undecoded, the percent sign is no token character; decoded,
    // the last segment would be "..".
    QTest::newRow("escaped slash and dots") << "https://zelvo.app/join/abc%2F.." << K::Invalid << "";
    QTest::newRow("escaped blank") << "https://zelvo.app/join/abc%20def" << K::Invalid << "";
    QTest::newRow("blank inside") << "abc def" << K::Invalid << "";
    QTest::newRow("blank inside a link") << "https://zelvo.app/join/abc def" << K::Invalid << "";
    QTest::newRow("cyrillic token") << "приглашение" << K::Invalid << "";
    QTest::newRow("cyrillic in a link") << "https://zelvo.app/join/токен" << K::Invalid << "";
    // The host is not held to the token's alphabet or compared with the service's address; the
    // last segment decides.
    QTest::newRow("cyrillic host") << "https://пример.рф/join/abc123" << K::Token << "abc123";
    QTest::newRow("no host") << "https://" << K::Invalid << "";
    QTest::newRow("host only") << "https://zelvo.app/" << K::Invalid << "";
    // The leading "@" selects the Slug kind and is dropped from the value.
    QTest::newRow("public address") << "@cats_lovers" << K::Slug << "cats_lovers";
    QTest::newRow("public link") << "https://zelvo.app/@cats_lovers" << K::Slug << "cats_lovers";
    QTest::newRow("address too short") << "@ab" << K::Invalid << "";
    // A dash is allowed in a token, as in "Zx9-secret_token", but not in a public address.
    QTest::newRow("address with a dash") << "@cats-lovers" << K::Invalid << "";
    QTest::newRow("cyrillic address") << "@коты" << K::Invalid << "";
    // A pair around the limit: kMaxTokenLength letters pass and one more fails. Both are built
    // from the constant and follow it if it changes.
    QTest::newRow("longest token") << QString(JoinLink::kMaxTokenLength, QLatin1Char('a')) << K::Token
                                   << QString(JoinLink::kMaxTokenLength, QLatin1Char('a'));
    QTest::newRow("token too long") << QString(JoinLink::kMaxTokenLength + 1, QLatin1Char('a')) << K::Invalid << "";
  }
  void parse() {
    QFETCH(QString, text);
    QFETCH(JoinTarget::Kind, kind);
    QFETCH(QString, value);
    const JoinTarget target = JoinLink::parse(text);
    QCOMPARE(target.kind, kind);
    QCOMPARE(target.value, value);
  }

  void createMenuOpensOnce() {
    CreateMenu menu;
    QStringList labels;
    // Each entry is flattened to value:label:icon, so one comparison covers the contents and the
    // order of the menu.
    for (const QVariant& v : CreateMenu::items())
      labels << v.toMap().value("value").toString() + ":" + v.toMap().value("label").toString() + ":" +
                    v.toMap().value("icon").toString();
    QCOMPARE(labels, (QStringList{"story:Добавить историю:book-open", "group:Новая группа:users",
                                  "channel:Новый канал:broadcast", "join:Вступить по ссылке:link"}));
    QVERIFY(menu.press());
    QVERIFY(menu.isOpen());
    QVERIFY(!menu.press());  // a second press while open is ignored
    // chosen() closes the menu and hands back the value, which is why press() succeeds again
    // afterwards.
    QCOMPARE(menu.chosen(QString("join")), QString("join"));
    QVERIFY(!menu.isOpen());
    QVERIFY(menu.press());
    QCOMPARE(menu.chosen(QVariant()), QString());  // dismissed: nothing opens
    QVERIFY(!menu.isOpen());
    // "leave" is not among the values of items(), and the menu is already closed by the call
    // before; the answer is empty.
    QCOMPARE(menu.chosen(QString("leave")), QString());
  }

  void joinByTokenPostsOneSegment() {
    // This local hides the chats() helper for the rest of the function.
    auto chats = _client->container->readShared(chatsRepositoryProvider);
    const auto outcome = awaitTask(chats->joinByToken(QString::fromLatin1(kClubToken)));
    QVERIFY(outcome.ok());
    QCOMPARE(outcome.value->id, clubId());
    const auto request = _service->lastRequest(QStringLiteral("/api/v1/join/"));
    QVERIFY(request);
    QCOMPARE(request->method, QByteArray("POST"));
    QCOMPARE(request->path, QStringLiteral("/api/v1/join/") + kClubToken);
    // Whatever reaches the repository stays one segment.
    _service->clearLog();
    // Pasted in raw, this text would split into a path with "..", the query "c" and the fragment
    // "d". Escaped as one segment it still arrives under the join path, is answered with 404 and
    // leaves the query empty.
    const auto odd = awaitTask(chats->joinByToken(QStringLiteral("a/../b?c#d")));
    QCOMPARE(odd.errorAs<ApiException>()->statusCode(), std::optional<int>(404));
    QCOMPARE(_service->requestCount(QStringLiteral("/api/v1/join/")), 1);
    QVERIFY(_service->lastRequest(QStringLiteral("/api/v1/join/"))->query.isEmpty());
  }

  void dialogJoinsAndOpens_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("bySlug");
    // "%1" stands for the service's base URL, which is filled in when the row runs.
    QTest::newRow("invitation link") << "%1/join/Zx9-secret_token" << false;
    QTest::newRow("bare token") << "Zx9-secret_token" << false;
    QTest::newRow("public link") << "%1/@cats_lovers" << true;
  }
  void dialogJoinsAndOpens() {
    QFETCH(QString, text);
    QFETCH(bool, bySlug);
    const qint64 expected = bySlug ? catsId() : clubId();
    // Without this check, finding the conversation at the end would not prove that the join put it
    // there.
    QVERIFY(!chats().state().find(expected));
    JoinLinkState state;
    QVERIFY(state.hint().startsWith(_service->baseUrl() + "/join/"));
    // Rows without "%1" skip arg(), which warns when there is no marker to replace. The returned
    // "joining" tells only that the request was started; its outcome arrives later.
    QCOMPARE(state.submit(text.contains("%1") ? text.arg(_service->baseUrl()) : text), QString("joining"));
    QTRY_COMPARE_WITH_TIMEOUT(router().location(), QStringLiteral("/chats/%1").arg(expected), 10000);
    // The slash at the end of each path keeps the two endpoints apart, as "/api/v1/join/" does not
    // match "/api/v1/join-public/".
    QCOMPARE(_service->requestCount(bySlug ? QStringLiteral("/api/v1/join-public/") : QStringLiteral("/api/v1/join/")),
             1);
    // The list was reloaded and now holds it.
    QTRY_VERIFY_WITH_TIMEOUT(chats().state().find(expected), 10000);
  }

  // The session's container goes while the join is on its way: the answer
  // that comes later opens nothing and reads nothing of it.
  void joinAnsweredAfterTheContainerWent() {
    _service->delayNext(600, QStringLiteral("/api/v1/join/"));
    JoinLinkState state;
    QCOMPARE(state.submit(QString::fromLatin1(kClubToken)), QString("joining"));
    // The request must have reached the service before the client goes, or there would be no late
    // answer to test.
    QTRY_COMPARE(joinRequests(), 1);
    // Cleared before the reset, so that the final zero covers whatever is sent from then on, to
    // any path.
    _service->clearLog();
    _client.reset();
    // The answer is held back 600 ms; waiting 900 ms leaves about 300 ms for it to arrive and do
    // harm.
    QTest::qWait(900);
    QCOMPARE(_service->requestCount(), 0);
  }

  void malformedTextSendsNothing() {
    const QString before = router().location();
    JoinLinkState state;
    QSignalSpy error(&state, &JoinLinkState::errorTextChanged);
    // The escaped slash keeps "..%2Fadmin" one segment, and that segment is not a valid token.
    QCOMPARE(state.submit(QStringLiteral("https://zelvo.app/join/..%2Fadmin")), QString("invalid"));
    QCOMPARE(state.errorText(), JoinLink::invalidText());
    state.edited();
    QVERIFY(state.errorText().isEmpty());
    QCOMPARE(state.submit(QStringLiteral("   ")), QString("none"));
    // Lets the event loop run, so that a request queued by mistake would show in the count.
    QTest::qWait(50);
    QCOMPARE(joinRequests(), 0);
    QCOMPARE(router().location(), before);
    // One change when the error was set and one when edited() cleared it. The blank submit adds
    // none.
    QCOMPARE(error.count(), 2);
  }

  void refusedJoinShowsTheServiceText_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    // An empty message means that the reply body has no "message" key at all; the shown text then
    // has to come from the app.
    QTest::newRow("404 without a message") << 404 << "" << "Не найдено.";
    QTest::newRow("403 with a message") << 403 << "Вы исключены из группы" << "Вы исключены из группы";
  }
  void refusedJoinShowsTheServiceText() {
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QJsonObject body;
    if (!message.isEmpty()) body.insert("message", message);
    _service->failNext(status, body, QStringLiteral("/api/v1/join/"));
    const QString before = router().location();
    Overlays* overlays = Overlays::instance();
    // The Overlays instance is shared, so its text alone could be a leftover. Waiting for a change
    // signal ties the text to this join.
    QSignalSpy snack(overlays, &Overlays::snackChanged);
    JoinLinkState state;
    QCOMPARE(state.submit(QString::fromLatin1(kClubToken)), QString("joining"));
    QVERIFY(snack.wait(test::deadline(10000)));
    QCOMPARE(overlays->snackText(), shown);
    QCOMPARE(router().location(), before);
  }

  void malformedReplyShowsTheFixedText() {
    // An unreadable reply carries no message to show, so the dialog falls back to its own wording.
    _service->malformedNext(QStringLiteral("/api/v1/join/"));
    Overlays* overlays = Overlays::instance();
    QSignalSpy snack(overlays, &Overlays::snackChanged);
    JoinLinkState state;
    QCOMPARE(state.submit(QString::fromLatin1(kClubToken)), QString("joining"));
    QVERIFY(snack.wait(test::deadline(10000)));
    QCOMPARE(overlays->snackText(), QString("Ссылка недействительна"));
  }
};

// The class is defined in this source file, so the moc output has to be included here for its
// meta-object to be built.
QTEST_MAIN(JoinLinkTest)
#include "tst_join_link.moc"
