/*
 * Drives the sign-in, registration and password reset pages in a real window and checks three
 * sides of each step: what is on screen, what the service received and where the router stands.
 * init() makes a fresh service, token store and URL launcher, and open() puts a client on top of
 * them; the helpers then find items by name, wait until they are visible and send clicks or keys.
 * Faults and delays are armed on the service before the step that should meet them. The service
 * and the store outlive the window, so opening a second client within a test acts as a restart.
 */
#include <QDir>
#include <QQuickStyle>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include "app/app_context.h"
#include "core/navigation/router.h"
#include "core/providers/platform_providers.h"
#include "core/settings/settings_notifiers.h"
#include "core/storage/token_storage.h"
#include "core/theme/app_fonts.h"
#include "core/theme/theme_controller.h"
#include "core/widgets/overlays/overlays.h"
#include "features/auth/application/auth_controller.h"
#include "features/auth/presentation/login_form.h"
#include "local_service/local_service.h"
#include "support/await_task.h"
#include "support/client_window.h"
#include "support/fake_secure_storage.h"
#include "support/quick_find.h"
#include "support/shots.h"

using namespace zelvo;
using local_service::LocalService;

namespace {

constexpr const char* kLogin = "/api/v1/auth/login";
constexpr const char* kRegister = "/api/v1/auth/register";
constexpr const char* kForgot = "/api/v1/auth/forgot-password";

// Keeps the addresses instead of opening a browser and reports success, so a test can compare what
// would have been opened.
class FakeUrlLauncher final : public platform::UrlLauncher {
 public:
  QList<QUrl> launched;
  bool launch(const QUrl& url) override {
    launched << url;
    return true;
  }
};

}  // namespace

class AuthScreensTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<LocalService> _service;
  std::shared_ptr<test::FakeSecureStorage> _store;
  std::shared_ptr<FakeUrlLauncher> _launcher;
  std::unique_ptr<test::ClientWindow> _client;

  test::ClientWindow& open(QSize size = QSize(1100, 1000)) {
    // The container and the test share one launcher, so the test can read the recorded addresses
    // from _launcher while the client runs.
    std::shared_ptr<FakeUrlLauncher> launcher = _launcher;
    _client = std::make_unique<test::ClientWindow>(*_service, size, _store, [launcher](ProviderContainer& c) {
      c.overrideValue<platform::UrlLauncher>(urlLauncherProvider, launcher);
    });
    [&] {
      QVERIFY(_client->started);
      // The window has to be active, not just exposed: key presses and active focus depend on it.
      QVERIFY(_client->activate());
    }();
    return *_client;
  }

  QQuickItem* item(const QString& name) { return _client->find(name); }
  // Gives false for a missing item too, so a check that a button is disabled should follow a step
  // that has shown the page.
  bool isEnabled(const QString& name) {
    QQuickItem* found = item(name);
    return found && found->isEnabled();
  }
  bool isShown(const QString& name) {
    QQuickItem* found = item(name);
    // isVisible() takes the parents into account, so an item on a hidden page does not count as
    // shown.
    return found && found->isVisible();
  }

  // Waits for an item to exist and be shown.
  QQuickItem* shown(const QString& name) {
    QQuickItem* found = nullptr;
    // The item is looked up again on each try, since pages and dialogs are created while the test
    // waits.
    [&] { QTRY_VERIFY_WITH_TIMEOUT((found = item(name)) && found->isVisible(), 10000); }();
    return found;
  }

  // The sign-in page, once the restore has led there.
  QQuickItem* loginPage() {
    QQuickItem* page = shown("LoginScreen");
    // The entering page settles before clicks land where they aim.
    [&] { QTRY_COMPARE(_client->router().location(), QString("/login")); }();
    waitForTransitions();
    return page;
  }

  // Returns at once when the navigator is missing or idle. After a change of page it has to come
  // before a click, whose position is computed from where the item is at that moment.
  void waitForTransitions() {
    QQuickItem* nav = item("navigator");
    if (nav) QTRY_VERIFY(!nav->property("busy").toBool());
  }

  // Waits for the target to be visible but not for it to be enabled; a test that needs an enabled
  // button checks that itself.
  void click(const QString& name) {
    QQuickItem* target = shown(name);
    QVERIFY2(target, qPrintable(name));
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(&_client->window, Qt::LeftButton, {}, centre.toPoint());
  }

  void type(const QString& field, const QString& text) {
    QQuickItem* input = shown(field);
    QVERIFY2(input, qPrintable(field));
    // Replaces the whole text in one step and keeps blanks as given, so what is trimmed later is
    // trimmed by the app.
    input->setProperty("text", text);
  }

  void pressEnterIn(const QString& field) {
    QQuickItem* input = shown(field);
    QVERIFY2(input, qPrintable(field));
    // The window sends keys to the item with active focus, so the field takes it first. Enter
    // reaches the form by another way than the button, and a disabled button alone does not block
    // it.
    input->forceActiveFocus();
    QTest::keyClick(&_client->window, Qt::Key_Return);
  }

  QString messageOf(const QString& field) {
    QQuickItem* message = item(field + "Message");
    if (!message || !message->isVisible()) return {};
    return message->property("text").toString();
  }

  bool submitting() { return App()->auth()->state().isSubmitting; }
  static AppContext* App() { return AppContext::instance(); }

  // Passes at once if nothing is in flight. Tests that look at the busy state wait for
  // submitting() first.
  void waitIdle() { QTRY_VERIFY_WITH_TIMEOUT(!App()->auth()->state().isSubmitting, 20000); }

  QString bannerText(const QString& banner) {
    QQuickItem* b = item(banner);
    if (!b || !b->isVisible()) return {};
    QQuickItem* text = test::findItem(b, "errorBannerText");
    return text ? text->property("text").toString() : QString();
  }

  // Reaches registration by the link on the sign-in page, as a user would, and returns once the
  // page has stopped moving.
  void openRegister() {
    loginPage();
    click("loginToRegister");
    shown("RegisterScreen");
    QTRY_COMPARE(_client->router().location(), QString("/register"));
    waitForTransitions();
  }

  // Leaves the consent box alone; a test that wants to submit has to click it as well.
  void fillRegister(const QString& name, const QString& username, const QString& email, const QString& password) {
    type("registerName", name);
    type("registerUsername", username);
    type("registerEmail", email);
    type("registerPassword", password);
  }

 private slots:
  void initTestCase() {
    // What the entry point sets up before the first page.
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    // Fixes the locale so that the results do not depend on the machine.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    AppFonts::install();
  }

  void init() {
    _service = std::make_unique<LocalService>();
    QVERIFY(_service->start());
    // The legal pages are built on the base URL of the build.
    qputenv("ZELVO_API_BASE_URL", _service->baseUrl().toUtf8());
    _store = std::make_shared<test::FakeSecureStorage>();
    _launcher = std::make_shared<FakeUrlLauncher>();
  }

  void cleanup() {
    // The window was built on the service, so it has to go before it.
    _client.reset();
    _service.reset();
  }

  void loginChecksBeforeSending() {
    open();
    loginPage();
    type("loginEmail", "   ");
    click("loginSubmit");
    // There is no wait here because the form checks its fields before sending. Both messages
    // appear at one press, and the email of three blanks counts as empty.
    QCOMPARE(messageOf("loginEmail"), QString("Введите email"));
    QCOMPARE(messageOf("loginPassword"), QString("Введите пароль"));
    QCOMPARE(_service->requestCount(kLogin), 0);
    QVERIFY(!isShown("loginBanner"));
  }

  void wrongPasswordShowsUnderTheField() {
    open();
    loginPage();
    type("loginEmail", "anna@zelvo.local");
    type("loginPassword", "wrong-password");
    click("loginSubmit");
    waitIdle();
    // The refusal is tied to the email field, so it appears there, and the banner stays hidden
    // because the message already has a place.
    QCOMPARE(messageOf("loginEmail"), QString("Неверный email или пароль."));
    QCOMPARE(messageOf("loginPassword"), QString());
    QVERIFY(!isShown("loginBanner"));
    // The texts stay for another try.
    QCOMPARE(shown("loginPassword")->property("text").toString(), QString("wrong-password"));
    QCOMPARE(_client->router().location(), QString("/login"));
  }

  void failureBanner_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("banner");
    // The reply carries no message, so the text comes from the app; in the next row the service's
    // own text is shown unchanged.
    QTest::newRow("401 without text") << "401" << "Требуется вход.";
    QTest::newRow("service text") << "403 text" << "Аккаунт заблокирован";
    QTest::newRow("no connection") << "stopped" << "Нет соединения с сервером.";
    // "throttle" is not a field of the form, so a 422 that names it would have nowhere to appear
    // but the banner.
    QTest::newRow("422 about another field") << "422 other" << "Слишком много попыток";
    QTest::newRow("unusable reply") << "no user" << "Что-то пошло не так. Попробуйте ещё раз.";
  }

  void failureBanner() {
    QFETCH(QString, fault);
    QFETCH(QString, banner);
    open();
    loginPage();
    // The fault is set once the sign-in page is open, so the start of the client runs undisturbed,
    // even in the row that stops the service.
    if (fault == "401") _service->failNext(401, {}, kLogin);
    if (fault == "403 text") _service->failNext(403, {{"message", "Аккаунт заблокирован"}}, kLogin);
    if (fault == "stopped") _service->stop();
    if (fault == "422 other")
      _service->failNext(422, {{"message", "Слишком много попыток"}, {"errors", QJsonObject{{"throttle", QJsonArray{"x"}}}}},
                         kLogin);
    // The body is valid JSON with status 200 and a token but no user, so it fails when it is read,
    // not in transport.
    if (fault == "no user") _service->failNextRaw(200, R"({"token":"1|x"})", "application/json", kLogin);
    type("loginEmail", "anna@zelvo.local");
    type("loginPassword", local_service::State::kDemoPassword);
    click("loginSubmit");
    waitIdle();
    QCOMPARE(bannerText("loginBanner"), banner);
    QCOMPARE(messageOf("loginEmail"), QString());
    QCOMPARE(messageOf("loginPassword"), QString());
    // After a failure the form has to accept another attempt.
    QVERIFY(isEnabled("loginSubmit"));
  }

  void signInLandsOnTheChats() {
    open();
    loginPage();
    // The blanks must be gone before the request is sent, or the service would not find this
    // account.
    type("loginEmail", "  anna@zelvo.local ");
    type("loginPassword", local_service::State::kDemoPassword);
    pressEnterIn("loginPassword");
    QTRY_COMPARE(_client->router().location(), QString("/chats"));
    shown("HomeScreen");
    QVERIFY(_store->values.contains(TokenStorage::kKey));
  }

  // A keychain that cannot take the token (a full disk): the user is in,
  // and told that the sign-in will not be remembered.
  void signInWithAFailingKeychainLandsAndSaysSo() {
    // Set before the client starts, so that the write after the sign-in fails. A sign-in must not
    // depend on it: the user still reaches the chats.
    _store->failWrites = true;
    open();
    loginPage();
    type("loginEmail", "anna@zelvo.local");
    type("loginPassword", local_service::State::kDemoPassword);
    pressEnterIn("loginPassword");
    QTRY_COMPARE(_client->router().location(), QString("/chats"));
    shown("HomeScreen");
    // Waited for separately, as the notice may come later than the change of page.
    QTRY_COMPARE(Overlays::instance()->snackText(), AuthController::notRememberedText());
    QVERIFY(!_store->values.contains(TokenStorage::kKey));
    QVERIFY(test::keepShot(_client->window, QStringLiteral("sign_in_not_remembered"), 300));
  }

  void enterDoesNotSendTwice() {
    open();
    loginPage();
    // Holding the reply back gives time to see the busy state and to press Enter again within it.
    // The wrong password keeps the user on this page, so the button can be checked afterwards.
    _service->delayNext(400, kLogin);
    type("loginEmail", "anna@zelvo.local");
    type("loginPassword", "wrong-password");
    pressEnterIn("loginPassword");
    QTRY_VERIFY(submitting());
    QVERIFY(!isEnabled("loginSubmit"));
    QVERIFY(shown("loginSubmitBusy"));
    // The button is disabled by now, but the field still takes Enter; the count of one request
    // shows that the form ignores it.
    pressEnterIn("loginPassword");
    waitIdle();
    QCOMPARE(_service->requestCount(kLogin), 1);
    QVERIFY(isEnabled("loginSubmit"));
    QVERIFY(!isShown("loginSubmitBusy"));
  }

  void newAttemptClearsTheLastMessages() {
    open();
    loginPage();
    type("loginEmail", "anna@zelvo.local");
    type("loginPassword", "wrong-password");
    click("loginSubmit");
    waitIdle();
    QVERIFY(!messageOf("loginEmail").isEmpty());
    // The second attempt is refused as well and brings the message back. The reply is delayed so
    // that the empty field can be seen while the request is under way.
    _service->delayNext(400, kLogin);
    click("loginSubmit");
    QTRY_VERIFY(submitting());
    QCOMPARE(messageOf("loginEmail"), QString());
    waitIdle();
  }

  void forgotPasswordWithAnEmptyFieldSendsNothing() {
    open();
    loginPage();
    // The serial is compared instead of the text, because a text left from an earlier notice would
    // not show whether a new one has come.
    const int snacks = Overlays::instance()->snackSerial();
    click("loginForgot");
    QQuickItem* field = shown("resetEmail");
    QCOMPARE(field->property("text").toString(), QString());
    QTRY_VERIFY(field->hasActiveFocus());
    type("resetEmail", "   ");
    click("resetSend");
    QTRY_VERIFY(!isShown("resetEmail"));
    // Lets work that was posted on closing the dialog run before the test concludes that nothing
    // was sent.
    QCoreApplication::processEvents();
    QCOMPARE(_service->requestCount(kForgot), 0);
    QCOMPARE(Overlays::instance()->snackSerial(), snacks);
  }

  void forgotPasswordCancelSendsNothing() {
    open();
    loginPage();
    // With a valid address in the dialog, only the cancel can explain that no request was made.
    type("loginEmail", "anna@zelvo.local");
    click("loginForgot");
    shown("resetEmail");
    click("resetCancel");
    QTRY_VERIFY(!isShown("resetEmail"));
    QCOMPARE(_service->requestCount(kForgot), 0);
  }

  // Both rows expect the same notice, so the user cannot tell from it whether the service accepted
  // the address.
  void forgotPasswordShowsOneNotice_data() {
    QTest::addColumn<bool>("fails");
    QTest::newRow("accepted") << false;
    QTest::newRow("refused") << true;
  }

  void forgotPasswordShowsOneNotice() {
    QFETCH(bool, fails);
    open();
    auto* page = loginPage();
    // The form object is taken from the page for its resetFinished signal; the notice reads the
    // same in both rows, so the signal is what marks the end.
    auto* form = page->property("form").value<LoginForm*>();
    QVERIFY(form);
    if (fails) _service->failNext(500, {}, kForgot);
    type("loginEmail", "  anna@zelvo.local ");
    click("loginForgot");
    // The dialog opens with the address from the sign-in form, already trimmed.
    QCOMPARE(shown("resetEmail")->property("text").toString(), QString("anna@zelvo.local"));
    // The spy has to exist before Enter is pressed, or the signal could be missed.
    QSignalSpy done(form, &LoginForm::resetFinished);
    pressEnterIn("resetEmail");
    QVERIFY(done.wait(test::deadline(10000)));
    QCOMPARE(_service->lastRequest(kForgot)->json().value("email").toString(), QString("anna@zelvo.local"));
    QCOMPARE(Overlays::instance()->snackText(), QString::fromUtf8(LoginForm::kResetNotice));
  }

  void registrationNeedsConsent() {
    open();
    openRegister();
    // The blanks are there for the check of the request body: the name and the username are sent
    // trimmed, while the password keeps its last blank, which is also its eighth character.
    fillRegister(" Новый ", "  newbie  ", "new@zelvo.local", "abcdefg ");
    QVERIFY(!isEnabled("registerSubmit"));
    // Without consent Enter must be blocked too, not just the button.
    pressEnterIn("registerPassword");
    QCoreApplication::processEvents();
    QCOMPARE(_service->requestCount(kRegister), 0);

    click("consentBox");
    QTRY_VERIFY(isEnabled("registerSubmit"));
    // The delay leaves time to see the button disabled during the request.
    _service->delayNext(400, kRegister);
    click("registerSubmit");
    QTRY_VERIFY(submitting());
    QVERIFY(!isEnabled("registerSubmit"));
    QTRY_COMPARE(_client->router().location(), QString("/chats"));
    const QJsonObject body = _service->lastRequest(kRegister)->json();
    QCOMPARE(body.value("username").toString(), QString("newbie"));
    QCOMPARE(body.value("name").toString(), QString("Новый"));
    QCOMPARE(body.value("password").toString(), QString("abcdefg "));
    // One request in total confirms that the Enter before the consent sent nothing, not even late.
    QCOMPARE(_service->requestCount(kRegister), 1);
  }

  void registrationChecks_data() {
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("usernameMessage");
    QTest::addColumn<QString>("passwordMessage");
    QTest::newRow("two letters") << "ab" << "abcdefgh" << "Минимум 3 символа" << "";
    QTest::newRow("seven letters") << "abc" << "abcdefg" << "" << "Минимум 8 символов";
    // "e" with a combining mark is one letter in two UTF-16 units, so this name has four units but
    // counts as two characters.
    QTest::newRow("two letters with marks") << "e\u0301e\u0301" << "abcdefgh" << "Минимум 3 символа" << "";
  }

  void registrationChecks() {
    QFETCH(QString, username);
    QFETCH(QString, password);
    QFETCH(QString, usernameMessage);
    QFETCH(QString, passwordMessage);
    open();
    openRegister();
    // Consent is given first, so that it is the field checks that hold the form back.
    click("consentBox");
    // The empty name and email make their messages appear together with the one under test, which
    // shows that the checks do not stop at the first failure.
    fillRegister("", username, "", password);
    pressEnterIn("registerPassword");
    QCOMPARE(messageOf("registerName"), QString("Введите имя"));
    QCOMPARE(messageOf("registerEmail"), QString("Введите email"));
    QCOMPARE(messageOf("registerUsername"), usernameMessage);
    QCOMPARE(messageOf("registerPassword"), passwordMessage);
    // A message takes the helper text's place.
    QCOMPARE(isShown("registerUsernameHelper"), usernameMessage.isEmpty());
    QCOMPARE(_service->requestCount(kRegister), 0);
  }

  void registrationServiceMessages() {
    open();
    openRegister();
    click("consentBox");
    // Three characters for the client; not a handle for the service.
    fillRegister("Анна", "😀😀😀", "anna@zelvo.local", "long enough");
    click("registerSubmit");
    waitIdle();
    // Only the presence of a message is checked here, as the username rule belongs to the service.
    // The taken email is reported in the same reply, so two fields show messages at once.
    QVERIFY(!messageOf("registerUsername").isEmpty());
    QCOMPARE(messageOf("registerEmail"), QString("Такой email уже зарегистрирован."));
    QCOMPARE(messageOf("registerName"), QString());
    QVERIFY(!isShown("registerBanner"));
    QCOMPARE(_client->router().location(), QString("/register"));
  }

  void consentLinksOpenTheLegalPages_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("path");
    QTest::newRow("terms") << "terms" << "/terms";
    QTest::newRow("privacy") << "privacy" << "/privacy";
  }

  void consentLinksOpenTheLegalPages() {
    QFETCH(QString, link);
    QFETCH(QString, path);
    open();
    openRegister();
    QQuickItem* text = shown("consentText");
    QVERIFY(text->property("text").toString().contains("href=\"" + link + "\""));
    // The signal is raised on the text item itself, since where the link ends up depends on the
    // layout of the text.
    QMetaObject::invokeMethod(text, "linkActivated", Q_ARG(QString, link));
    QCOMPARE(_launcher->launched.size(), 1);
    QCOMPARE(_launcher->launched.first(), QUrl(_service->baseUrl() + path));
    // Reading the terms is not agreeing to them, so opening a link must leave the box unticked.
    QVERIFY(!shown("consentBox")->property("checked").toBool());
  }

  void backToSignIn() {
    open();
    openRegister();
    click("registerToLogin");
    QTRY_COMPARE(_client->router().location(), QString("/login"));
    // The registration page has to be gone from the stack; a second sign-in page on top of it
    // would also give the right location.
    QCOMPARE(_client->router().stack().size(), 1);
  }

  void registeredUserIsBackAfterARestart() {
    open();
    openRegister();
    fillRegister("Новый", "newbie", "new@zelvo.local", "password1");
    click("consentBox");
    click("registerSubmit");
    QTRY_COMPARE(_client->router().location(), QString("/chats"));
    // Destroys the client but keeps the service with the new account and the store with its token,
    // which is what the next open() signs in from.
    _client.reset();

    open();
    QTRY_COMPARE(_client->router().location(), QString("/chats"));
    shown("HomeScreen");
    // A missing username turns into an empty string, so it fails the comparison instead of reading
    // an empty optional.
    QCOMPARE(App()->auth()->state().user->username.value_or(QString()), QString("newbie"));
  }

  // Every step of signing in and up draws, in both themes (pictures of
  // them when ZELVO_SHOT_DIR names a folder).
  void render_data() {
    QTest::addColumn<QString>("theme");
    QTest::newRow("light") << "light";
    QTest::newRow("dark") << "dark";
  }

  void render() {
    QFETCH(QString, theme);
    test::ClientWindow& client = open(QSize(1100, 760));
    // The mode is awaited and the blend finished before the first picture, so that the colours are
    // final and not halfway between the themes.
    test::awaitTask(client.container.read(themeModeProvider).set(themeModeFromName(theme)));
    ThemeController::instance()->finishBlend();
    // Joins step and theme, for example "login-dark", so the two rows do not overwrite each
    // other's pictures.
    auto grab = [&](const QString& name) { QVERIFY(test::look(client.window, name + "-" + theme, 50)); };

    loginPage();
    grab("login");
    type("loginEmail", "anna@zelvo.local");
    type("loginPassword", "wrong");
    click("loginSubmit");
    waitIdle();
    grab("login-field-error");
    // With the service stopped, the same input now fails on the connection, which moves the
    // message from the field to the banner.
    _service->stop();
    click("loginSubmit");
    waitIdle();
    grab("login-banner");
    click("loginForgot");
    shown("resetEmail");
    grab("login-reset-dialog");
    click("resetCancel");
    QTRY_VERIFY(!isShown("resetEmail"));

    // Pushed directly, so the sign-in page stays beneath and pop() can return to it for the last
    // picture.
    _client->router().push("/register");
    shown("RegisterScreen");
    waitForTransitions();
    grab("register");
    // The empty name, the two-letter username and the five-letter password fail in the form
    // itself, so the messages appear although the service is stopped.
    fillRegister("", "ab", "x@y.z", "short");
    click("consentBox");
    click("registerSubmit");
    grab("register-errors");
    // The messages are still on the page when the window shrinks, so the narrow picture includes
    // them; the size stays for the sign-in page after it.
    _client->window.resize(480, 700);
    grab("register-narrow");
    _client->router().pop();
    waitForTransitions();
    grab("login-narrow");
  }
};

QTEST_MAIN(AuthScreensTest)
#include "tst_auth_screens.moc"
