/*
 * Checks where a path leads for each sign-in state, first as plain tables for routes::redirect and
 * routes::match, then on a live router. Most router tests settle an AuthController, build the
 * router over it, change the state with setState and read location and stack straight away. No
 * event loop turn lies between, so the router has to react before setState returns. The container,
 * the controller and the router are declared in that order, so the router is destroyed first and
 * the container last.
 */
#include <QSignalSpy>
#include <QTest>

#include "app/routes.h"
#include "core/navigation/router.h"
#include "features/auth/application/auth_controller.h"

using namespace zelvo;

// Lets the data tables carry the enum, since addColumn and QFETCH need its type known to the
// meta-type system.
Q_DECLARE_METATYPE(zelvo::AuthStatus)

class RouterTest : public QObject {
  Q_OBJECT

 private:
  static AuthState stateWith(AuthStatus status) {
    AuthState s;
    s.status = status;
    // Only a signed-in state gets a user; for the other statuses the user stays as AuthState's
    // default leaves it.
    if (status == AuthStatus::Authenticated) s.user = User{7, "Анна"};
    return s;
  }

  // A session controller whose own restore has run, so tests set its state.
  std::unique_ptr<AuthController> settledAuth(ProviderContainer& c) {
    auto auth = std::make_unique<AuthController>(c);
    // Even a zero wait processes events once. Without these turns the restore could still be
    // pending and replace the state a test has just set.
    QTest::qWait(0);
    QCoreApplication::processEvents();
    return auth;
  }

 private slots:
  void redirectTable_data() {
    QTest::addColumn<AuthStatus>("status");
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("expected");  // empty: stay

    const auto U = AuthStatus::Unknown, A = AuthStatus::Authenticated, N = AuthStatus::Unauthenticated;
    QTest::newRow("unknown splash") << U << "/splash" << "";
    QTest::newRow("unknown login") << U << "/login" << "/splash";
    QTest::newRow("unknown chat") << U << "/chats/5" << "/splash";
    // The query plays no part in the decision: this stays just as a bare /splash does, and
    // /login?next=1 below stays for a signed-out user.
    QTest::newRow("unknown with query") << U << "/splash?x=1" << "";
    QTest::newRow("signed in login") << A << "/login" << "/chats";
    QTest::newRow("signed in register") << A << "/register" << "/chats";
    QTest::newRow("signed in splash") << A << "/splash" << "/chats";
    QTest::newRow("signed in chats") << A << "/chats" << "";
    QTest::newRow("signed in chat") << A << "/chats/12" << "";
    QTest::newRow("signed in profile") << A << "/profile" << "";
    // An unknown path is not redirected, so that the router can show its not-found page for it.
    QTest::newRow("signed in unknown path") << A << "/nowhere" << "";
    QTest::newRow("signed out login") << N << "/login" << "";
    QTest::newRow("signed out register") << N << "/register" << "";
    QTest::newRow("signed out splash") << N << "/splash" << "/login";
    QTest::newRow("signed out chats") << N << "/chats" << "/login";
    QTest::newRow("signed out search") << N << "/search" << "/login";
    QTest::newRow("signed out login with query") << N << "/login?next=1" << "";
  }

  void redirectTable() {
    QFETCH(AuthStatus, status);
    QFETCH(QString, location);
    QFETCH(QString, expected);
    const auto result = routes::redirect(status, location);
    // No redirect is an empty optional; value_or turns it into the empty string that means "stay"
    // in the table. QString compares null and empty as equal.
    QCOMPARE(result.value_or(QString()), expected);
  }

  void matching_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("page");
    QTest::addColumn<qint64>("id");
    QTest::newRow("splash") << "/splash" << "SplashScreen" << qint64(0);
    QTest::newRow("login") << "/login" << "LoginScreen" << qint64(0);
    QTest::newRow("register") << "/register" << "RegisterScreen" << qint64(0);
    QTest::newRow("chats") << "/chats" << "HomeScreen" << qint64(0);
    QTest::newRow("search") << "/search" << "SearchScreen" << qint64(0);
    QTest::newRow("profile") << "/profile" << "ProfileScreen" << qint64(0);
    QTest::newRow("conversation") << "/chats/42" << "ConversationScreen" << qint64(42);
    QTest::newRow("conversation with query") << "/chats/42?m=3" << "ConversationScreen" << qint64(42);
    QTest::newRow("non-numeric id") << "/chats/abc" << "NotFoundPage" << qint64(0);
    // Digits alone make an id, so a sign is refused although -1 would parse as a number.
    QTest::newRow("negative id") << "/chats/-1" << "NotFoundPage" << qint64(0);
    QTest::newRow("nested") << "/chats/1/2" << "NotFoundPage" << qint64(0);
    // Twenty digits exceed the largest qint64, 9223372036854775807. The path must end as not found
    // with id 0, not as a conversation with a wrapped id.
    QTest::newRow("overflowing id") << "/chats/99999999999999999999" << "NotFoundPage" << qint64(0);
    QTest::newRow("unknown") << "/settings" << "NotFoundPage" << qint64(0);
  }

  void matching() {
    QFETCH(QString, path);
    QFETCH(QString, page);
    QFETCH(qint64, id);
    const Location l = routes::match(path);
    QCOMPARE(l.page, page);
    QCOMPARE(l.id, id);
  }

  void startsOnSplashWhileUnknown() {
    auto router = routes::makeRouter(nullptr);
    QCOMPARE(router->location(), QStringLiteral("/splash"));
    // Without a controller the status counts as unknown, so the redirect table sends /chats back
    // to /splash.
    router->go("/chats");
    QCOMPARE(router->location(), QStringLiteral("/splash"));
  }

  void signOutWithPushedConversationLeavesLoginAlone() {
    ProviderContainer c;
    auto auth = settledAuth(c);
    auto router = routes::makeRouter(auth.get());
    auth->setState(stateWith(AuthStatus::Authenticated));
    router->go("/chats");
    router->push("/chats/5");
    QCOMPARE(router->stack().size(), 2);

    // The state change alone must clear both entries. If /chats/5 stayed on the stack, a
    // signed-out user would still have a conversation page there.
    auth->setState(stateWith(AuthStatus::Unauthenticated));
    QCOMPARE(router->stack().size(), 1);
    QCOMPARE(router->location(), QStringLiteral("/login"));
  }

  void signInFromRegisterLeavesChatsAlone() {
    ProviderContainer c;
    auto auth = settledAuth(c);
    auto router = routes::makeRouter(auth.get());
    // The settled controller is signed out, so a new router goes by the current state at once and
    // does not wait on /splash for a change.
    QCOMPARE(router->location(), QStringLiteral("/login"));
    router->push("/register");
    QCOMPARE(router->stack().size(), 2);

    auth->setState(stateWith(AuthStatus::Authenticated));
    QCOMPARE(router->stack().size(), 1);
    QCOMPARE(router->location(), QStringLiteral("/chats"));
  }

  void submittingOnlyChangeStaysAndCounts() {
    ProviderContainer c;
    auto auth = settledAuth(c);
    auto router = routes::makeRouter(auth.get());
    router->push("/register");
    QSignalSpy navigated(router.get(), &Router::navigated);
    // Taken after the push, so that only the state change below is counted.
    const int before = router->refreshCount();

    AuthState s = auth->state();
    s.isSubmitting = true;
    // The status is the same as before, so the router checks its redirect once more but has
    // nowhere to go: one more refresh, no navigated signal, and the pushed page stays.
    auth->setState(s);

    QCOMPARE(router->refreshCount(), before + 1);
    QCOMPARE(navigated.count(), 0);
    QCOMPARE(router->location(), QStringLiteral("/register"));
    QCOMPARE(router->stack().size(), 2);
  }

  void signedInUserSentFromLoginAtOnce() {
    ProviderContainer c;
    auto auth = settledAuth(c);
    auto router = routes::makeRouter(auth.get());
    auth->setState(stateWith(AuthStatus::Authenticated));
    router->push("/chats/3");
    // go replaces the whole stack, and the redirect applies to its target: /chats/3 is dropped and
    // /login becomes /chats, which leaves one entry.
    router->go("/login");
    QCOMPARE(router->location(), QStringLiteral("/chats"));
    QCOMPARE(router->stack().size(), 1);
  }

  void popKeepsTheLastPage() {
    ProviderContainer c;
    auto auth = settledAuth(c);
    auto router = routes::makeRouter(auth.get());
    auth->setState(stateWith(AuthStatus::Authenticated));
    router->go("/chats");
    router->push("/chats/1");
    router->pop();
    QCOMPARE(router->location(), QStringLiteral("/chats"));
    // One page is left by now, so this pop changes nothing; the stack must not become empty.
    router->pop();
    QCOMPARE(router->location(), QStringLiteral("/chats"));
  }

  void notFoundPageForUnknownPaths() {
    ProviderContainer c;
    auto auth = settledAuth(c);
    auto router = routes::makeRouter(auth.get());
    auth->setState(stateWith(AuthStatus::Authenticated));
    router->push("/chats/abc");
    // The failed match is still pushed as an entry of its own, with the not-found page in place of
    // a conversation.
    QCOMPARE(router->stack().last().page, QStringLiteral("NotFoundPage"));
    QVERIFY(routes::pageSource("NotFoundPage").endsWith("app/NotFoundPage.qml"));
  }
};

QTEST_MAIN(RouterTest)
#include "tst_router.moc"
