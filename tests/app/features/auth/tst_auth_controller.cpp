/*
 * Takes the sign-in controller through restore, sign-in, registration, sign-out and rejected
 * tokens, against a local HTTP service and a fake key store. init() makes a new service and store;
 * start() builds a container over them and returns its controller, and started() also waits for
 * the restore to end. State changes are recorded in _seen, so a test can check their order as well
 * as the final state. The store outlives the container, which lets one test run the client twice
 * over the same saved token.
 */
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

#include "core/network/api_client.h"
#include "core/providers/platform_providers.h"
#include "core/storage/token_storage.h"
#include "features/auth/application/auth_controller.h"
#include "features/auth/data/auth_repository.h"
#include "local_service/local_service.h"
#include "support/await_task.h"
#include "support/fake_secure_storage.h"

using namespace zelvo;
using local_service::LocalService;
using test::awaitTask;

namespace {

constexpr const char* kTokenKey = TokenStorage::kKey;
// The service's user with id 1, as loginSucceeds() checks.
constexpr const char* kDemoEmail = "anna@zelvo.local";

// Listening without a port number lets the system pick a free one. Once the server is closed it no
// longer answers there, so a client given this port finds the service unreachable.
quint16 closedPort() {
  QTcpServer server;
  server.listen(QHostAddress::LocalHost);
  const quint16 port = server.serverPort();
  server.close();
  return port;
}

// Something that belongs to the signed-in user.
struct PerUserThing {
  // Counts living objects, so a test sees that the container really destroyed one and did not
  // merely forget it.
  static int alive;
  PerUserThing() { ++alive; }
  ~PerUserThing() { --alive; }
};
int PerUserThing::alive = 0;

// The Session scope is the point: the object is made on first read and must go when the session
// ends, while apiClientProvider stays.
const Provider<PerUserThing> perUserThingProvider{"perUserThingProvider", ProviderScope::Session,
                                                  [](ProviderContainer&) { return std::make_shared<PerUserThing>(); }};

// One status per emitted state, with what it carried.
struct Seen {
  AuthStatus status;
  bool submitting;
  bool hasUser;
  // Empty when there is no error, but also for an error without an HTTP status; hasError tells the
  // two apart.
  std::optional<int> errorStatus;
  bool hasError;
};

}  // namespace

// Lets AuthStatus be a column type in addColumn() and QFETCH. It has to stand outside the unnamed
// namespace and before the first use.
Q_DECLARE_METATYPE(AuthStatus)

class AuthControllerTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<LocalService> _service;
  // Shared with each container that start() makes, so a saved token survives when the container is
  // replaced.
  std::shared_ptr<test::FakeSecureStorage> _store;
  // Owns the controller, so a reference returned by start() is valid only until the next start()
  // or cleanup().
  std::unique_ptr<ProviderContainer> _container;
  QList<Seen> _seen;

  // A fresh run of the client over the same store, against baseUrl.
  AuthController& start(const QString& baseUrl = {}) {
    _container = std::make_unique<ProviderContainer>();
    _container->overrideValue<platform::SecureStorage>(secureStorageProvider, _store);
    const QString base = baseUrl.isEmpty() ? _service->baseUrl() : baseUrl;
    // base is captured by copy because the lambda belongs to the container and may run after
    // start() has returned.
    _container->overrideWith<ApiClient>(apiClientProvider, [base](ProviderContainer& c) {
      return std::make_shared<ApiClient>(c.readShared(tokenStorageProvider), base);
    });
    // Reading the provider builds the controller. Its status is still Unknown at this point, as
    // restore() checks, so the connection below is in time to record how the restore ends.
    AuthController& auth = _container->read(authControllerProvider);
    _seen.clear();
    // The connection ends with its sender, so the captured reference to auth cannot be used after
    // the controller is gone.
    connect(&auth, &AuthController::stateChanged, this, [this, &auth] {
      const AuthState& s = auth.state();
      _seen.append(Seen{s.status, s.isSubmitting, s.user.has_value(),
                        s.error ? s.error->statusCode() : std::nullopt, s.error.has_value()});
    });
    return auth;
  }

  // Waits in a loop because a change may leave the status at Unknown. When the deadline passes it
  // simply returns, and the caller's own comparison of the status reports the failure.
  static void settle(AuthController& auth) {
    QSignalSpy changed(&auth, &AuthController::stateChanged);
    while (auth.state().status == AuthStatus::Unknown) {
      if (!changed.wait(test::deadline(20000))) break;
    }
  }

  // Until the restore has ended.
  AuthController& started(const QString& baseUrl = {}) {
    AuthController& auth = start(baseUrl);
    settle(auth);
    return auth;
  }

  // Signs in by way of the restore: the token is put in the store before the start, so no login
  // request is made, but the service has already seen one /me request when the test goes on.
  AuthController& signedInAs(qint64 userId) {
    _store->values.insert(kTokenKey, _service->state().issueToken(userId));
    AuthController& auth = started();
    // QCOMPARE leaves its function with a plain return, which does not compile in one that returns
    // a reference, so it gets a lambda of its own. A mismatch is recorded as a failure, but the
    // caller still runs on.
    [&] { QCOMPARE(auth.state().status, AuthStatus::Authenticated); }();
    return auth;
  }

  QString storedToken() const { return _store->values.value(kTokenKey); }

 private slots:
  void init() {
    _service = std::make_unique<LocalService>();
    QVERIFY(_service->start());
    _store = std::make_shared<test::FakeSecureStorage>();
    // The counter is static, so without this a count left by one test would carry over into the
    // next.
    PerUserThing::alive = 0;
  }

  void cleanup() {
    // The client goes before the service it talks to.
    _container.reset();
    _service.reset();
  }

  // Only a rejected token is cleared. An unreachable service, a 500 or an unreadable reply says
  // nothing about the token, so it is kept though the user ends up signed out. The unreachable row
  // expects 0 requests because the client calls another port than the one the service counts on.
  void restore_data() {
    QTest::addColumn<QString>("token");  // "valid", "revoked" or none
    QTest::addColumn<QString>("fault");  // "", "unreachable", "500", "malformed", "bad user"
    QTest::addColumn<AuthStatus>("status");
    QTest::addColumn<bool>("tokenKept");
    QTest::addColumn<int>("meRequests");

    const auto A = AuthStatus::Authenticated, N = AuthStatus::Unauthenticated;
    QTest::newRow("no token: no request") << "" << "" << N << false << 0;
    QTest::newRow("valid token") << "valid" << "" << A << true << 1;
    QTest::newRow("revoked token: cleared") << "revoked" << "" << N << false << 1;
    QTest::newRow("service unreachable: kept") << "valid" << "unreachable" << N << true << 0;
    QTest::newRow("server error: kept") << "valid" << "500" << N << true << 1;
    QTest::newRow("not JSON: kept") << "valid" << "malformed" << N << true << 1;
    QTest::newRow("unreadable user: kept") << "valid" << "bad user" << N << true << 1;
  }

  void restore() {
    QFETCH(QString, token);
    QFETCH(QString, fault);
    QFETCH(AuthStatus, status);
    QFETCH(bool, tokenKept);
    QFETCH(int, meRequests);

    if (token == "valid") _store->values.insert(kTokenKey, _service->state().issueToken(1));
    // Not a token this service has issued, so /me turns it down.
    if (token == "revoked") _store->values.insert(kTokenKey, "1|revoked");
    const QString before = storedToken();
    QString base;
    if (fault == "unreachable") base = QStringLiteral("http://127.0.0.1:%1").arg(closedPort());
    if (fault == "500") _service->failNext(500, {}, "/api/v1/me");
    if (fault == "malformed") _service->malformedNext("/api/v1/me");
    // Valid JSON, but the id is the string "1" instead of a number, which makes the user
    // unreadable.
    if (fault == "bad user") _service->failNextRaw(200, R"({"data":{"id":"1","name":"x"}})", "application/json", "/api/v1/me");

    // start() instead of started(), so that the Unknown state before the outcome can be checked
    // too.
    AuthController& auth = start(base);
    QCOMPARE(auth.state().status, AuthStatus::Unknown);
    settle(auth);
    QCOMPARE(auth.state().status, status);
    QCOMPARE(auth.state().user.has_value(), status == AuthStatus::Authenticated);
    if (status == AuthStatus::Authenticated) QCOMPARE(auth.state().user->id, qint64(1));
    // A failed restore is silent: even the rows with a fault leave no error for the user.
    QVERIFY(!auth.state().error);
    QCOMPARE(_service->requestCount("/api/v1/me"), meRequests);
    QCOMPARE(_store->values.contains(kTokenKey), tokenKept);
    // Kept means unchanged, not replaced by another token.
    if (tokenKept) QCOMPARE(storedToken(), before);
    QCOMPARE(_seen.last().status, status);
  }

  void tokenKeptOfflineRestoresOnTheNextStart() {
    _store->values.insert(kTokenKey, _service->state().issueToken(2));
    AuthController& offline = started(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
    QCOMPARE(offline.state().status, AuthStatus::Unauthenticated);

    // Runs the client again over the same store, now with the service's real address. This
    // destroys the first container, so the offline reference must not be used from here on.
    AuthController& online = started();
    QCOMPARE(online.state().status, AuthStatus::Authenticated);
    QCOMPARE(online.state().user->id, qint64(2));
  }

  void loginSendsTrimmedEmailAndPasswordAsTyped() {
    AuthController& auth = started();
    awaitTask(auth.login("  anna@zelvo.local \t", " demo12345 "));
    const auto request = _service->lastRequest("/api/v1/auth/login");
    QVERIFY(request);
    const QJsonObject body = request->json();
    QCOMPARE(body.value("email").toString(), QString(kDemoEmail));
    QCOMPARE(body.value("password").toString(), QString(" demo12345 "));
    QCOMPARE(body.value("device_name").toString(), QString("linux (zelvo)"));
    // Nothing was stored, so the sign-in request must go out without a token.
    QVERIFY(request->header("authorization").isEmpty());
    // Blanks are part of the password: the demo one has none.
    QCOMPARE(auth.state().status, AuthStatus::Unauthenticated);
    QCOMPARE(auth.state().error->statusCode(), 422);
  }

  void loginSucceeds() {
    AuthController& auth = started();
    awaitTask(auth.login(kDemoEmail, local_service::State::kDemoPassword));
    const AuthState& s = auth.state();
    QCOMPARE(s.status, AuthStatus::Authenticated);
    QCOMPARE(s.user->id, qint64(1));
    QVERIFY(!s.isSubmitting);
    QVERIFY(!s.error);
    // The service maps tokens to user ids, so this shows that the stored token is one it issued,
    // and for user 1.
    QCOMPARE(_service->state().tokens.value(storedToken()), qint64(1));
    // The next request carries the new token.
    awaitTask(_container->read(apiClientProvider).get("/me"));
    QCOMPARE(_service->lastRequest("/api/v1/me")->bearerToken(), storedToken());
  }

  void loginFieldErrors() {
    AuthController& auth = started();
    awaitTask(auth.login(kDemoEmail, "wrong-password"));
    const AuthState& s = auth.state();
    QCOMPARE(s.status, AuthStatus::Unauthenticated);
    QVERIFY(!s.isSubmitting);
    QVERIFY(!s.user);
    QCOMPARE(s.error->statusCode(), 422);
    // The service reports a wrong password under the email field, so the password field must have
    // no error of its own.
    QCOMPARE(s.error->errorFor("email").value_or(QString()), QString("Неверный email или пароль."));
    QVERIFY(!s.error->errorFor("password"));
    QVERIFY(!_store->values.contains(kTokenKey));
  }

  void secondAttemptDropsTheErrorAtOnce() {
    AuthController& auth = started();
    awaitTask(auth.login(kDemoEmail, "wrong"));
    QVERIFY(auth.state().error);
    // Drops the states of the restore and of the failed attempt, leaving just those of the second
    // attempt to be counted.
    _seen.clear();
    awaitTask(auth.login(kDemoEmail, local_service::State::kDemoPassword));
    // Exactly two states: submitting with the old error already gone, then signed in.
    QCOMPARE(_seen.size(), 2);
    QVERIFY(_seen[0].submitting);
    QVERIFY(!_seen[0].hasError);
    QCOMPARE(_seen[1].status, AuthStatus::Authenticated);
  }

  void unauthorizedLoginStates_data() {
    QTest::addColumn<bool>("staleToken");
    QTest::newRow("no token stored") << false;
    // The restore failed offline and kept the token; the sign-in carries it.
    QTest::newRow("stale token stored") << true;
  }

  void unauthorizedLoginStates() {
    QFETCH(bool, staleToken);
    // The 500 makes the restore fail without clearing the token, so the token is still there when
    // the sign-in is sent.
    if (staleToken) {
      _store->values.insert(kTokenKey, "1|stale");
      _service->failNext(500, {}, "/api/v1/me");
    }
    AuthController& auth = started();
    QCOMPARE(auth.state().status, AuthStatus::Unauthenticated);
    QCOMPARE(_store->values.contains(kTokenKey), staleToken);

    _service->failNext(401, {}, "/api/v1/auth/login");
    _seen.clear();
    awaitTask(auth.login(kDemoEmail, local_service::State::kDemoPassword));

    QList<Seen> expected;
    // The values follow the order of Seen: status, submitting, hasUser, errorStatus, hasError. Two
    // states are expected without a token and three with a stale one.
    expected.append({AuthStatus::Unauthenticated, true, false, std::nullopt, false});
    // A 401 to a request with the current token signs out before the
    // attempt's own failure arrives.
    if (staleToken) expected.append({AuthStatus::Unauthenticated, false, false, std::nullopt, false});
    expected.append({AuthStatus::Unauthenticated, false, false, 401, true});
    // Compared first, because a mismatch leaves the test here and the loop below cannot read past
    // the end of _seen.
    QCOMPARE(_seen.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
      QCOMPARE(_seen[i].status, expected[i].status);
      QCOMPARE(_seen[i].submitting, expected[i].submitting);
      QCOMPARE(_seen[i].hasUser, expected[i].hasUser);
      QCOMPARE(_seen[i].hasError, expected[i].hasError);
      QCOMPARE(_seen[i].errorStatus, expected[i].errorStatus);
    }
    QCOMPARE(auth.state().error->message(), QString("Требуется вход."));
    // Removing the token from the store may still be pending when login() ends, so the event loop
    // gets a turn before the check.
    QCoreApplication::processEvents();
    QVERIFY(!_store->values.contains(kTokenKey));
  }

  // All bodies arrive with a 200, so only their content can make the sign-in fail: a part is
  // missing, the id is a string, or the token is the number 7.
  void unusableReplyStoresNothing_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("token without user") << QByteArray(R"({"token":"1|abc"})");
    QTest::newRow("token with unreadable user") << QByteArray(R"({"token":"1|abc","user":{"id":"1","name":"A"}})");
    QTest::newRow("user without token") << QByteArray(R"({"user":{"id":1,"name":"A"}})");
    QTest::newRow("token of another type") << QByteArray(R"({"token":7,"user":{"id":1,"name":"A"}})");
    QTest::newRow("empty object") << QByteArray("{}");
  }

  void unusableReplyStoresNothing() {
    QFETCH(QByteArray, body);
    AuthController& auth = started();
    _service->failNextRaw(200, body, "application/json", "/api/v1/auth/login");
    awaitTask(auth.login(kDemoEmail, local_service::State::kDemoPassword));
    // Counting the writes also catches a token that was stored and then removed again, which a
    // look at the final contents would miss.
    QCOMPARE(_store->writes, 0);
    QVERIFY(!_container->read(tokenStorageProvider).cachedToken());
    const AuthState& s = auth.state();
    QCOMPARE(s.status, AuthStatus::Unauthenticated);
    QVERIFY(!s.isSubmitting);
    // Not a service error, but the user still learns that it failed.
    QVERIFY(s.error);
    QCOMPARE(s.error->message(), ApiException::genericText());
    // The HTTP reply itself was a success, so the error has no status code to give.
    QVERIFY(!s.error->statusCode());
  }

  // The service took the sign-in and the keychain did not take the token:
  // the session holds for this run, said to be not remembered, and the next
  // start finds no token.
  void failingStoreAtSignIn_data() {
    QTest::addColumn<bool>("registering");
    QTest::newRow("sign-in") << false;
    QTest::newRow("registration") << true;
  }
  void failingStoreAtSignIn() {
    QFETCH(bool, registering);
    AuthController& auth = started();
    // Switched on after the start, so that only the write of the new token meets the failure.
    _store->failWrites = true;
    // The arguments are email, name, password and username, in that order.
    if (registering) awaitTask(auth.registerUser("disk@zelvo.local", "Полный Диск", "password1", "fulldisk"));
    else awaitTask(auth.login(kDemoEmail, local_service::State::kDemoPassword));
    const AuthState& s = auth.state();
    QCOMPARE(s.status, AuthStatus::Authenticated);
    QVERIFY(!s.error);
    QVERIFY(!s.remembered);
    QVERIFY(!_store->values.contains(kTokenKey));
    // The token lives only in the storage's cache now. The checks below show that the service
    // knows it as this user's and that requests are sent with it.
    const std::optional<QString> token = _container->read(tokenStorageProvider).cachedToken();
    QVERIFY(token);
    QCOMPARE(_service->state().tokens.value(*token), s.user->id);
    // Requests of this run carry it.
    QVERIFY(awaitTask(_container->read(apiClientProvider).get("/me")).ok());
    QCOMPARE(_service->lastRequest("/api/v1/me")->bearerToken(), *token);
    QVERIFY(AuthController::notRememberedText().contains(QStringLiteral("не будет запомнен")));
  }

  // The counterpart of failingStoreAtSignIn(): with a working store the same sign-in is marked as
  // remembered.
  void storedSignInIsRemembered() {
    AuthController& auth = started();
    awaitTask(auth.login(kDemoEmail, local_service::State::kDemoPassword));
    QCOMPARE(auth.state().status, AuthStatus::Authenticated);
    QVERIFY(auth.state().remembered);
    QVERIFY(_store->values.contains(kTokenKey));
  }

  void registerSucceeds() {
    AuthController& auth = started();
    // Each argument has blanks around it. They must be gone from email, name and username, but the
    // password must arrive exactly as typed.
    awaitTask(auth.registerUser("  new@zelvo.local ", " Новый Пользователь ", " pass word ", "  newbie "));
    const QJsonObject body = _service->lastRequest("/api/v1/auth/register")->json();
    QCOMPARE(body.value("name").toString(), QString("Новый Пользователь"));
    QCOMPARE(body.value("username").toString(), QString("newbie"));
    QCOMPARE(body.value("email").toString(), QString("new@zelvo.local"));
    QCOMPARE(body.value("password").toString(), QString(" pass word "));
    QCOMPARE(body.value("device_name").toString(), QString("linux (zelvo)"));
    // Compared as a JSON value, so the string "true" or the number 1 would not pass.
    QCOMPARE(body.value("accepted"), QJsonValue(true));

    const AuthState& s = auth.state();
    QCOMPARE(s.status, AuthStatus::Authenticated);
    QCOMPARE(s.user->name, QString("Новый Пользователь"));
    QCOMPARE(s.user->username.value_or(QString()), QString("newbie"));
    QCOMPARE(_service->state().tokens.value(storedToken()), s.user->id);
  }

  void registerFieldErrors() {
    AuthController& auth = started();
    // Three faults in one request: an address already in use, a password of five characters and a
    // username with a blank. Each must come back under its own field, and the valid name must have
    // no error.
    awaitTask(auth.registerUser("anna@zelvo.local", "Анна", "short", "a b"));
    const AuthState& s = auth.state();
    QCOMPARE(s.status, AuthStatus::Unauthenticated);
    QCOMPARE(s.error->statusCode(), 422);
    QVERIFY(s.error->errorFor("email"));
    QVERIFY(s.error->errorFor("username"));
    QVERIFY(s.error->errorFor("password"));
    QVERIFY(!s.error->errorFor("name"));
  }

  void logoutRevokesAndSignsOut() {
    AuthController& auth = signedInAs(1);
    // Read before the sign-out, which removes it from the store.
    const QString token = storedToken();
    awaitTask(auth.logout());
    QCOMPARE(_service->lastRequest("/api/v1/auth/logout")->bearerToken(), token);
    QVERIFY(!_service->state().tokens.contains(token));
    QCOMPARE(auth.state().status, AuthStatus::Unauthenticated);
    QVERIFY(!_store->values.contains(kTokenKey));
    QVERIFY(!_container->read(tokenStorageProvider).cachedToken());
  }

  void logoutWithTheServiceDown_data() {
    QTest::addColumn<QString>("fault");
    QTest::newRow("stopped") << "stopped";
    QTest::newRow("server error") << "500";
    QTest::newRow("token already revoked") << "401";
  }

  void logoutWithTheServiceDown() {
    QFETCH(QString, fault);
    AuthController& auth = signedInAs(1);
    if (fault == "stopped") _service->stop();
    if (fault == "500") _service->failNext(500, {}, "/api/v1/auth/logout");
    if (fault == "401") _service->failNext(401, {}, "/api/v1/auth/logout");
    const auto outcome = awaitTask(auth.logout());
    // Signing out succeeds here whatever the service answers; the local token goes even if the
    // service could not be told.
    QVERIFY(outcome.ok());
    QCOMPARE(auth.state().status, AuthStatus::Unauthenticated);
    QVERIFY(!_store->values.contains(kTokenKey));
  }

  // Here the sign-out must fail. If the controller signed out although the token could not be
  // removed, that token would sign the user in again on the next start.
  void logoutWithAFailingStoreStaysSignedIn() {
    AuthController& auth = signedInAs(1);
    _store->failWrites = true;
    const auto outcome = awaitTask(auth.logout());
    QVERIFY(!outcome.ok());
    QCOMPARE(auth.state().status, AuthStatus::Authenticated);
  }

  void anyUnauthorizedReplySignsOut() {
    AuthController& auth = signedInAs(1);
    // The service forgets its tokens, so the one the client holds is rejected from now on.
    _service->state().tokens.clear();
    // Sent through the API client, not the controller, to show that a 401 to an unrelated request
    // also ends the session.
    const auto outcome = awaitTask(_container->read(apiClientProvider).get("/me"));
    QCOMPARE(outcome.errorAs<ApiException>()->statusCode(), 401);
    QCOMPARE(auth.state().status, AuthStatus::Unauthenticated);
    QVERIFY(!_container->read(tokenStorageProvider).cachedToken());
    // The cached token is gone at once, but the removal from the store may finish later, hence the
    // waiting check.
    QTRY_VERIFY(!_store->values.contains(kTokenKey));
  }

  void sessionScopeGoesWithTheSession_data() {
    QTest::addColumn<QString>("end");
    QTest::newRow("sign-out") << "logout";
    QTest::newRow("401") << "401";
    QTest::newRow("account deleted") << "unauthorized";
  }

  void sessionScopeGoesWithTheSession() {
    QFETCH(QString, end);
    AuthController& auth = signedInAs(1);
    // Only the container holds the object, so the count falls to 0 as soon as the container drops
    // it.
    _container->read(perUserThingProvider);
    QCOMPARE(PerUserThing::alive, 1);
    if (end == "logout") awaitTask(auth.logout());
    if (end == "401") {
      _service->state().tokens.clear();
      awaitTask(_container->read(apiClientProvider).get("/me"));
    }
    if (end == "unauthorized") auth.onUnauthorized();
    QCOMPARE(auth.state().status, AuthStatus::Unauthenticated);
    // The session's objects may be dropped on a later turn of the event loop, so it runs once
    // before they are counted.
    QCoreApplication::processEvents();
    QCOMPARE(PerUserThing::alive, 0);
    QVERIFY(!_container->exists(perUserThingProvider));
    // The app-wide pieces stay.
    QVERIFY(_container->exists(apiClientProvider));
  }

  void anotherUserDropsTheLastOnesThingsFirst() {
    AuthController& auth = signedInAs(1);
    _container->read(perUserThingProvider);
    // Starts as false, so the test also fails if no state with user 2 is emitted.
    bool droppedBeforeTheNewUserShowed = false;
    connect(&auth, &AuthController::stateChanged, this, [&] {
      // Checked inside the signal, since a look after login() could not tell whether the old
      // user's object went before or after the new user showed.
      if (auth.state().user && auth.state().user->id == 2) droppedBeforeTheNewUserShowed = PerUserThing::alive == 0;
    });
    // Signs in as user 2 without signing out first, so the change of user alone has to end the old
    // session.
    awaitTask(auth.login("boris@zelvo.local", local_service::State::kDemoPassword));
    QCOMPARE(auth.state().user->id, qint64(2));
    QVERIFY(droppedBeforeTheNewUserShowed);
  }

  void sameUserKeepsTheSession() {
    AuthController& auth = signedInAs(1);
    _container->read(perUserThingProvider);
    User renamed = *auth.state().user;
    renamed.name = "Анна Иванова";
    // The id stays the same and only the name changes, so this is no new session.
    auth.updateUser(renamed);
    // Gives a delayed drop the chance to happen, so that the count of 1 means something.
    QCoreApplication::processEvents();
    QCOMPARE(PerUserThing::alive, 1);
  }

  void updateUserKeepsStatusAndDropsTheError() {
    AuthController& auth = signedInAs(1);
    AuthState withError = auth.state();
    withError.error = ApiException("old");
    withError.isSubmitting = true;
    // Plants an error and the submitting flag by hand, to show that updateUser() clears the first
    // and leaves the second.
    auth.setState(withError);
    User renamed = *auth.state().user;
    renamed.name = "Анна Иванова";
    auth.updateUser(renamed);
    QCOMPARE(auth.state().status, AuthStatus::Authenticated);
    QCOMPARE(auth.state().user->name, QString("Анна Иванова"));
    QVERIFY(auth.state().isSubmitting);
    QVERIFY(!auth.state().error);
  }

  void updateUserAfterTheSessionEndedIsIgnored() {
    AuthController& auth = signedInAs(1);
    // Copied before the session ends, because the controller's state then holds no user.
    User user = *auth.state().user;
    auth.onUnauthorized();
    // Stands for an update that arrives late: it must not bring the user back into a signed-out
    // state.
    auth.updateUser(user);
    QCOMPARE(auth.state().status, AuthStatus::Unauthenticated);
    QVERIFY(!auth.state().user);
  }

  void forgotPasswordReachesTheService() {
    // Called only for the container it builds; the test then uses the repository directly.
    started();
    auto& repository = _container->read(authRepositoryProvider);
    QVERIFY(awaitTask(repository.forgotPassword("a@b.c")).ok());
    QCOMPARE(_service->lastRequest("/api/v1/auth/forgot-password")->json().value("email").toString(), QString("a@b.c"));
    _service->failNext(500, {}, "/api/v1/auth/forgot-password");
    // The failure comes back as an ApiException in the outcome, so the caller can tell it from
    // success.
    QVERIFY(awaitTask(repository.forgotPassword("a@b.c")).errorAs<ApiException>());
  }
};

// No window is needed here, only an event loop for the network, so the test runs without a GUI
// application.
QTEST_GUILESS_MAIN(AuthControllerTest)
#include "tst_auth_controller.moc"
