// The sign-in, registration and splash pages against a service that
// misbehaves: markup in its texts, texts of megabytes, replies that trickle,
// redirects to another origin.
#include <QJsonArray>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtTest>
#include <chrono>
#include <tuple>

#include "app/app_context.h"
#include "core/navigation/router.h"
#include "core/storage/token_storage.h"
#include "core/theme/app_fonts.h"
#include "core/widgets/overlays/overlays.h"
#include "local_service/local_service.h"
#include "support/client_window.h"
#include "support/fake_secure_storage.h"
#include "support/plain_text.h"
#include "support/quick_find.h"
#include "support/resident_memory.h"

using namespace zelvo;
using namespace std::chrono_literals;
using local_service::LocalService;

namespace {

// The faults are bound to these paths, so that other requests of the client do not use them up.
constexpr const char* kLogin = "/api/v1/auth/login";
constexpr const char* kRegister = "/api/v1/auth/register";
constexpr const char* kEmail = "anna@zelvo.local";

// Markup that would draw a heading, colour a word, make a link and fetch a
// picture from pixelBase, were it taken for rich text.
QString markup(const QString& pixelBase) {
  return QStringLiteral("<h1>Ошибка</h1><font color=\"red\">красным</font> <a href=\"http://example.org\">ссылка</a>"
                        "<img src=\"%1/pixel.png\">")
      .arg(pixelBase);
}

}  // namespace

// A test arms a fault on _service, opens the client and works the pages by object name. Faults
// that concern the start itself, and a saved token, have to be in place before open(), because the
// session restore runs from there.
class AuthHostileServiceTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<LocalService> _service;
  std::unique_ptr<LocalService> _other;  // another origin; records what reaches it
  std::shared_ptr<test::FakeSecureStorage> _store;
  std::unique_ptr<test::ClientWindow> _client;

  // The receive limit is passed on to the client's provider setup; the tests with trickling
  // replies shorten it so that they end soon. _store is handed over as it stands, so a token put
  // there beforehand is found at the start.
  test::ClientWindow& open(std::chrono::milliseconds receive = 30s) {
    _client = std::make_unique<test::ClientWindow>(
        *_service, QSize(1100, 1000), _store,
        [this, receive](ProviderContainer& c) { local_client::useLocalService(c, *_service, receive); });
    // QVERIFY leaves its function with a bare return, which does not compile where a value is
    // returned, hence the lambda. A failed check is recorded, but open() itself goes on.
    [&] {
      QVERIFY(_client->started);
      QVERIFY(_client->exposed);
    }();
    return *_client;
  }

  QQuickItem* item(const QString& name) { return _client->find(name); }
  QQuickItem* shown(const QString& name) {
    QQuickItem* found = nullptr;
    // The lookup is repeated on each try because the page may not exist yet. After 10 seconds the
    // result of the last lookup is returned, which is null if nothing had that name.
    [&] { QTRY_VERIFY_WITH_TIMEOUT((found = item(name)) && found->isVisible(), 10000); }();
    return found;
  }
  // A page still sliding in would move away from under a click, so this waits until the navigator
  // is no longer busy. Without a navigator there is nothing to wait for.
  void settle() {
    QQuickItem* nav = item("navigator");
    if (nav) QTRY_VERIFY(!nav->property("busy").toBool());
  }
  void page(const QString& location, const QString& name) {
    shown(name);
    QTRY_COMPARE(_client->router().location(), location);
    settle();
  }
  void type(const QString& field, const QString& text) { shown(field)->setProperty("text", text); }
  void click(const QString& name) {
    QQuickItem* target = shown(name);
    QVERIFY(target);
    // The centre is mapped to scene coordinates, which are those of the window that receives the
    // click.
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(&_client->window, Qt::LeftButton, {}, centre.toPoint());
  }
  static AuthController* auth() { return AppContext::instance()->auth(); }
  void waitIdle() { QTRY_VERIFY_WITH_TIMEOUT(!auth()->state().isSubmitting, 20000); }

  void signIn(const QString& password = QString::fromLatin1(local_service::State::kDemoPassword)) {
    type("loginEmail", kEmail);
    type("loginPassword", password);
    click("loginSubmit");
    // The idle state also holds before the request starts. Waiting for its start first keeps
    // waitIdle() from passing too early.
    QTRY_VERIFY(auth()->state().isSubmitting);
    waitIdle();
  }

  // Gives an empty string for a banner that is missing or hidden, so comparing with a text also
  // proves that the banner is on screen.
  QString bannerText(const QString& banner) {
    QQuickItem* b = item(banner);
    if (!b || !b->isVisible()) return {};
    // Searched inside this banner, so that the text of a banner on another page is not taken for
    // it.
    QQuickItem* text = test::findItem(b, "errorBannerText");
    return text ? text->property("text").toString() : QString();
  }
  QString messageOf(const QString& field) {
    QQuickItem* message = item(field + "Message");
    return message && message->isVisible() ? message->property("text").toString() : QString();
  }

  // Draws a frame, so that whatever the texts would load or lay out has been.
  void render() {
    // Pending changes are delivered before the grab, which draws the window at once; the second
    // round runs what the drawing itself has posted.
    QCoreApplication::processEvents();
    const QImage frame = _client->window.grabWindow();
    QVERIFY(!frame.isNull());
    QCoreApplication::processEvents();
  }

 private slots:
  void initTestCase() {
    // The style has to be chosen before the first QML that imports Qt Quick Controls is loaded, so
    // it is set once ahead of the tests.
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    AppFonts::install();
  }

  void init() {
    _service = std::make_unique<LocalService>();
    _other = std::make_unique<LocalService>();
    QVERIFY(_service->start());
    QVERIFY(_other->start());
    // The address is read once the service has started, and set anew for each test because each
    // has its own service.
    qputenv("ZELVO_API_BASE_URL", _service->baseUrl().toUtf8());
    _store = std::make_shared<test::FakeSecureStorage>();
  }

  void cleanup() {
    // The window goes first: it was built on *_service and must not outlive it.
    _client.reset();
    _service.reset();
    _other.reset();
  }

  // Every text of the pages (and the snack bar) shows markup from the
  // service as it is, and nothing of it is fetched.
  void markupShowsAsText_data() {
    QTest::addColumn<QString>("where");
    QTest::newRow("sign-in banner") << "login banner";
    QTest::newRow("sign-in fields") << "login fields";
    QTest::newRow("registration banner") << "register banner";
    QTest::newRow("registration fields") << "register fields";
  }

  void markupShowsAsText() {
    QFETCH(QString, where);
    const QString text = markup(_other->baseUrl());
    const bool registration = where.startsWith("register");
    const QString path = registration ? kRegister : kLogin;
    if (where.endsWith("banner")) {
      // A 500 names no field, so its message has the banner as its place.
      _service->failNext(500, {{"message", text}}, path);
    } else {
      const QJsonArray list{text};
      // The 422 names the fields of both forms. Sign-in has just email and password, and these two
      // are enough to move the messages from the banner to the fields.
      _service->failNext(422, {{"message", text}, {"errors", QJsonObject{{"email", list}, {"password", list},
                                                                         {"name", list}, {"username", list}}}},
                         path);
    }
    open();
    page("/login", "LoginScreen");
    if (registration) {
      click("loginToRegister");
      page("/register", "RegisterScreen");
      click("consentBox");
      type("registerName", "Новый");
      type("registerUsername", "newbie");
      type("registerEmail", "new@zelvo.local");
      type("registerPassword", "long enough");
      // The button depends on the consent given above; a click before it is enabled would send
      // nothing.
      QTRY_VERIFY(item("registerSubmit")->isEnabled());
      click("registerSubmit");
      QTRY_VERIFY(auth()->state().error);
    } else {
      signIn();
    }
    // The test itself puts the text into the snack bar, so the checks below cover that place along
    // with the banner or the fields.
    Overlays::instance()->showSnackBar(text);
    render();

    const QString prefix = registration ? "register" : "login";
    if (where.endsWith("banner")) {
      QCOMPARE(bannerText(prefix + "Banner"), text);
    } else {
      QCOMPARE(messageOf(prefix + "Email"), text);
      QCOMPARE(messageOf(prefix + "Password"), text);
    }
    QCOMPARE(item("snackText")->property("text").toString(), text);
    // Starts from the content item, so it reaches beyond the texts compared above.
    test::assertPlainTextEverywhere(_client->window.contentItem());
    QTest::qWait(200);  // a picture load would have started by now
    // The picture's address is built on the base URL of _other, so a load would be recorded there
    // as a request.
    QCOMPARE(_other->requests().size(), 0);
  }

  // A message of megabytes is shown cut, and the page stays within a few
  // MiB of its normal memory.
  void longMessageIsCut_data() {
    QTest::addColumn<qint64>("bytes");
    QTest::newRow("1 MB") << qint64(1000000);
    QTest::newRow("5 MB") << qint64(5000000);
  }

  void longMessageIsCut() {
    QFETCH(qint64, bytes);
    open();
    page("/login", "LoginScreen");
    // The first frame is drawn before the measuring starts, so that the cost of building the page
    // does not count as part of the message.
    render();
    const qint64 before = test::heldBytes();
    const qint64 residentBefore = test::residentBytes();
    // The peak cannot be reset everywhere; where that fails the log prints 0.0 for it. It is
    // logged for information, while the limit at the end applies to the held bytes.
    const bool peakKnown = test::resetPeakResident();
    _service->failNextWithMessage(500, bytes, kLogin);
    signIn();
    render();
    const qint64 after = test::heldBytes();
    const qint64 peak = test::peakResidentBytes();
    qInfo("message of %lld bytes: held %+.1f MiB after, resident peak %+.1f MiB", bytes,
          (after - before) / 1048576.0, peakKnown ? (peak - residentBefore) / 1048576.0 : 0.0);
    const QString shownText = bannerText("loginBanner");
    // 300 characters of the message and the ellipsis U+2026 make 301.
    QCOMPARE(shownText.size(), 301);
    QVERIFY(shownText.endsWith(QChar(0x2026)));
    QVERIFY(shownText.startsWith("Server error. "));
    QVERIFY2(after - before < 16 * 1024 * 1024, qPrintable(QString::number((after - before) >> 20) + " MiB"));
  }

  // A reply that trickles ends at the receive limit, and the form takes a
  // new attempt.
  void tricklingSignInEnds() {
    open(500ms);
    page("/login", "LoginScreen");
    // Armed after the page is open, with the path of the sign-in, so the 500 ms limit runs out on
    // that reply.
    _service->trickleNext(1000, kLogin);
    signIn();
    QCOMPARE(bannerText("loginBanner"), ApiException::genericText());
    QVERIFY(item("loginSubmit")->isEnabled());
    // The fields still hold what signIn() typed and the fault is used up, so a bare click is a
    // complete second attempt and reaches the chats.
    click("loginSubmit");
    QTRY_COMPARE_WITH_TIMEOUT(_client->router().location(), QString("/chats"), 10000);
  }

  void tricklingRestoreFallsBackToSignIn() {
    // The token is issued by the service that will be asked, so the slow reply is what stops the
    // restore, not a bad token.
    _store->values.insert(TokenStorage::kKey, _service->state().issueToken(1));
    _service->trickleNext(1000, "/api/v1/me");
    open(500ms);
    page("/login", "LoginScreen");
    // A reply that did not arrive in time says nothing about the token, so it must not be deleted
    // as a refused one would be.
    QVERIFY(_store->values.contains(TokenStorage::kKey));
  }

  // A redirect to another origin neither takes the password there nor signs
  // anyone in; the user sees the generic text.
  void redirectedSignInGoesNowhere_data() {
    QTest::addColumn<int>("status");
    // By HTTP, 307 and 308 repeat the request with its method and body, so following them would
    // hand over the password; 301, 302 and 303 are commonly followed with a GET. The rows cover
    // both kinds.
    for (int status : {301, 302, 303, 307, 308}) QTest::addRow("%d", status) << status;
  }

  void redirectedSignInGoesNowhere() {
    QFETCH(int, status);
    open();
    page("/login", "LoginScreen");
    // The target is the sign-in path of a second running service, so a client that followed the
    // redirect would find someone there to answer and record it.
    _service->redirectNext(status, _other->baseUrl() + kLogin, kLogin);
    signIn();
    QCOMPARE(bannerText("loginBanner"), ApiException::genericText());
    // Zero requests also rules out a follow-up without a body, which would not have carried the
    // password.
    QCOMPARE(_other->requests().size(), 0);
    QCOMPARE(auth()->state().status, AuthStatus::Unauthenticated);
    QVERIFY(!_store->values.contains(TokenStorage::kKey));
    QCOMPARE(_client->router().location(), QString("/login"));
  }

  // An odd field in the user's own record, at sign-in and when a saved
  // session comes back: an optional one takes its default and the user gets
  // in; only a record without a readable id keeps them out.
  void oddOwnRecord_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<bool>("restore");
    QTest::addColumn<bool>("signsIn");
    // The flag at the end of a row tells whether the user gets in. An id is not converted: the
    // text "1" is refused although it spells the right number, and 1.5 is not rounded.
    const QList<std::tuple<const char*, const char*, QJsonValue, bool>> rows{
        {"privacy_bio a number", "privacy_bio", QJsonValue(0), true},
        {"privacy_last_seen a list", "privacy_last_seen", QJsonArray{"nobody"}, true},
        {"privacy_messages an object", "privacy_messages", QJsonObject{{"level", "contacts"}}, true},
        {"privacy_discovery a bool", "privacy_discovery", QJsonValue(false), true},
        {"is_online text", "is_online", QJsonValue("yes"), true},
        {"last_active_at a number", "last_active_at", QJsonValue(1710408413), true},
        {"username a number", "username", QJsonValue(7), true},
        {"avatar_url a list", "avatar_url", QJsonArray{}, true},
        {"name a number", "name", QJsonValue(5), true},
        {"id as text", "id", QJsonValue("1"), false},
        {"id with a fraction", "id", QJsonValue(1.5), false},
    };
    // Each record is tried by both ways in, so the 11 records make 22 rows.
    for (const auto& [name, key, value, signsIn] : rows) {
      QTest::addRow("sign-in, %s", name) << QString(key) << value << false << signsIn;
      QTest::addRow("restore, %s", name) << QString(key) << value << true << signsIn;
    }
  }

  void oddOwnRecord() {
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QFETCH(bool, restore);
    QFETCH(bool, signsIn);
    // The own record lays these keys over its own.
    _service->state().user(1)->privacy.insert(key, value);
    // With a saved token the client starts by restoring the session, and the odd record reaches it
    // without the form being used.
    if (restore) _store->values.insert(TokenStorage::kKey, _service->state().issueToken(1));
    open();
    if (!restore) {
      page("/login", "LoginScreen");
      signIn();
    }
    if (signsIn) {
      // Both ways end on the chats; for a restore no page is touched before this wait.
      QTRY_COMPARE_WITH_TIMEOUT(_client->router().location(), QString("/chats"), 10000);
      QCOMPARE(auth()->state().status, AuthStatus::Authenticated);
      QVERIFY(auth()->state().user);
      QCOMPARE(auth()->state().user->id, 1);
      // The fields beside the odd one stand.
      if (key != "username") QCOMPARE(auth()->state().user->username, std::optional<QString>("anna"));
      // The name and the username are skipped in their own rows, where the odd value has been
      // replaced by a default.
      if (key != "name") QCOMPARE(auth()->state().user->name, QString("Анна Смирнова"));
    } else {
      page("/login", "LoginScreen");
      QVERIFY(auth()->state().status != AuthStatus::Authenticated);
      // The banner is expected after an attempt on the form; on a restore the user has not
      // submitted anything yet.
      if (!restore) QCOMPARE(bannerText("loginBanner"), ApiException::genericText());
    }
  }

  // A body that is not JSON fails the sign-in with the generic text.
  void malformedSignInReply() {
    open();
    page("/login", "LoginScreen");
    // Unlike the odd records above, this body cannot be parsed at all, so neither a user nor a
    // token can be taken from it.
    _service->malformedNext(kLogin);
    signIn();
    QCOMPARE(bannerText("loginBanner"), ApiException::genericText());
    QCOMPARE(auth()->state().status, AuthStatus::Unauthenticated);
    QVERIFY(!_store->values.contains(TokenStorage::kKey));
  }
};

// The tests draw real windows, which needs a GUI application object rather than the core one.
QTEST_MAIN(AuthHostileServiceTest)
#include "tst_auth_hostile_service.moc"
