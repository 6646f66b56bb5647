// The settings list in the running client: its nineteen items, the profile
// entry, theme and notifications, the pages it opens, the legal links, the
// deletion dialog's cancel and signing out; pictures of the screens when asked.
#include <QDesktopServices>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QQuickItem>
#include <QtTest>

#include "core/settings/settings_notifiers.h"
#include "core/storage/token_storage.h"
#include "core/theme/theme_controller.h"
#include "core/widgets/overlays/overlays.h"
#include "features/auth/application/auth_controller.h"
#include "features/chats/application/chats_controller.h"
#include "features/profile/presentation/settings/settings_screen.h"
#include "local_service/local_service.h"
#include "local_service/state/contacts_store.h"
#include "support/await_task.h"
#include "support/client_window.h"
#include "support/fake_file_dialogs.h"
#include "support/service_test.h"
#include "support/shots.h"

using namespace zelvo;
using local_service::LocalService;

namespace {

// QDesktopServices calls a handler by slot name on a QObject, which is why this needs Q_OBJECT and
// a public slot. URLs are kept in the order they were opened, so a test can compare the whole
// list.
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> urls;
 public slots:
  void handle(const QUrl& url) { urls.append(url); }
};

// Object names of the column's children from top to bottom. items() compares the whole list, so
// adding, removing or moving an item on the screen means changing it here too; dividers and titles
// count as items.
const QStringList kItems{
    "settingsProfileEntry",       "settingsPhoneSection",      "settingsDivider1",        "settingsAppearanceTitle",
    "settingsThemeSegments",      "settingsDivider2",          "settingsNotificationsTitle",
    "settingsNotificationsSwitch", "settingsNotificationPanel", "settingsPrivacy",         "settingsContacts",
    "settingsStickerPacks",       "settingsLegalTitle",        "settingsPrivacyPolicy",   "settingsTerms",
    "settingsDivider3",           "settingsLogout",            "settingsDeleteAccount",   "settingsFooter"};

}  // namespace

// ServiceTest supplies _service and _client. init() starts only the service; a test that needs the
// window calls openSettings(), which builds the client, signs in and opens the modal. A failed
// check inside a helper returns from that helper only, so the test goes on with its next line and
// is still reported as failed.
class TestSettingsScreen : public QObject, test::ServiceTest<test::ClientWindow> {
  Q_OBJECT


  Router& router() { return _client->container.read(routerProvider); }
  QQuickItem* item(const QString& name) { return _client->find(name); }
  // QTRY macros leave their function with a bare return, which would not compile here, so a void
  // lambda takes that return. After ten seconds without success the test is marked as failed and
  // the last lookup is returned: null, or an item that is still invisible.
  QQuickItem* shown(const QString& name) {
    QQuickItem* found = nullptr;
    [&] { QTRY_VERIFY2_WITH_TIMEOUT((found = item(name)) && found->isVisible(), qPrintable(name), 10000); }();
    return found;
  }
  void click(QQuickItem* target) {
    QVERIFY(target);
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(&_client->window, Qt::LeftButton, {}, centre.toPoint());
  }
  // Waits for the item, brings it into its list's viewport if it is cut off, and hands it to the
  // overload above, which maps its position anew. isVisible() says nothing about scrolling, so
  // without this step a row below the fold would be clicked outside the list.
  void click(const QString& name) {
    QQuickItem* target = shown(name);
    if (!target) return;
    // Rows below the fold: scroll them into view first.
    for (const char* listName : {"settingsList", "privacyList"}) {
      QQuickItem* list = item(listName);
      if (!list || !list->isAncestorOf(target)) continue;
      const QPointF inList = target->mapToItem(list, QPointF(0, 0));
      if (inList.y() < 0 || inList.y() + target->height() > list->height()) {
        // Puts the row 40 pixels under the list's top. With contentY at 100 and the row at 900 in
        // the list, the new contentY is 960 and the row ends at 40; qMax keeps a row near the
        // start from asking for a negative position.
        const qreal y = list->property("contentY").toReal() + inList.y() - 40;
        list->setProperty("contentY", qMax<qreal>(0, y));
        QTest::qWait(30);
      }
    }
    click(target);
  }
  QString text(const QString& name) { return shown(name)->property("text").toString(); }
  // The busy flag covers the navigator's page change. The fixed 350 ms after it also runs when
  // there is no navigator, and lets modals come to rest before something is clicked by position.
  void waitForTransitions() {
    if (QQuickItem* nav = item("navigator")) QTRY_VERIFY(!nav->property("busy").toBool());
    QTest::qWait(350);
  }

  // Leaves the client signed in at /chats with the settings as the one open overlay. configure is
  // passed on to ClientWindow; tests use it to put their own fakes into the container.
  void openSettings(QSize size = QSize(1100, 760), const QString& email = "anna@zelvo.local",
                    const std::function<void(ProviderContainer&)>& configure = {}) {
    _client = std::make_unique<test::ClientWindow>(*_service, size, std::make_shared<test::FakeSecureStorage>(),
                                                   configure);
    QVERIFY(_client->started);
    AuthController& auth = _client->container.read(authControllerProvider);
    // Login waits until the start-up check has settled the status, so that its outcome cannot
    // arrive over the login's.
    QTRY_VERIFY(auth.state().status != AuthStatus::Unknown);
    auth.login(email, QString::fromLatin1(local_service::State::kDemoPassword));
    QTRY_COMPARE_WITH_TIMEOUT(router().location(), QString("/chats"), 10000);
    shown("HomeScreen");
    // The settings are an overlay, not a route: the location stays /chats while they are open,
    // which later checks rely on.
    Overlays::instance()->showAppModal(QStringLiteral("SettingsScreen"));
    shown("SettingsScreen");
    waitForTransitions();
  }

 private slots:
  void init() { QVERIFY(startService()); }
  // The overlays are closed while the client still exists, and only then is everything stopped.
  // The instance is null-checked because a test may run without a window.
  void cleanup() {
    if (Overlays* overlays = Overlays::instance()) {
      overlays->dismissAll();
      QTRY_COMPARE(overlays->count(), 0);
    }
    stopAll();
  }

  // Exactly the nineteen items, in order.
  void items() {
    openSettings();
    QQuickItem* column = shown("settingsItems");
    QStringList names;
    for (QQuickItem* child : column->childItems())
      if (!child->objectName().isEmpty()) names << child->objectName();
    QCOMPARE(names, kItems);
    QCOMPARE(text("settingsProfileName"), QString("Анна Смирнова"));
    QCOMPARE(text("settingsProfileUsername"), QString("@anna"));
    // The demo user may link a number: the entry form, with its first hint.
    shown("phoneForm");
    QVERIFY(shown("phoneHint")->isVisible());
    QCOMPARE(item("settingsFooter")->property("text").toString(), QString("zelvo"));
  }

  // Without a user: "?" and "—", no user-name line; a user without a user
  // name has no "@" line.
  void profileEntryWithoutUser() {
    ProviderContainer container;
    local_client::useLocalService(container, *_service);
    container.overrideValue<platform::SecureStorage>(secureStorageProvider, std::make_shared<test::FakeSecureStorage>());
    // Declared after the container, so it is destroyed first and the container's address it was
    // given stays valid for its whole life.
    SettingsScreenModel model(&container, nullptr);
    QCOMPARE(model.initials(), QString("?"));
    QCOMPARE(model.displayName(), QString("—"));
    QCOMPARE(model.usernameLine(), QString());
    QCOMPARE(model.avatarId(), 0.0);
    AuthController& auth = container.read(authControllerProvider);
    User u;
    u.id = 3;
    u.name = "Вера";
    // Sets the signed-in state directly, without a login request. The model made before it must
    // follow: the same object now gives the name, and a one-word name gives a single initial.
    auth.setState(AuthState::signedIn(u));
    QCOMPARE(model.displayName(), QString("Вера"));
    QCOMPARE(model.usernameLine(), QString());
    QCOMPARE(model.initials(), QString("В"));
  }

  // Segments set the mode at once; one is always selected; the selected
  // one changes nothing. Notifications off dims the panel and makes it deaf.
  void themeAndNotifications() {
    openSettings();
    ThemeModeNotifier& theme = _client->container.read(themeModeProvider);
    QSignalSpy themeChanges(&theme, &ThemeModeNotifier::changed);
    click("themeSegment_dark");
    QTRY_COMPARE(theme.modeName(), QString("dark"));
    QTRY_VERIFY(ThemeController::instance()->property("isDark").toBool() ||
                ThemeController::instance()->property("mode").toString() == "dark");
    // The number of signals so far is the base, since only what the second click adds matters. The
    // 50 ms wait gives a late signal time to arrive before the comparison.
    const int changes = themeChanges.count();
    click("themeSegment_dark");
    QTest::qWait(50);
    QCOMPARE(themeChanges.count(), changes);
    click("themeSegment_light");
    QTRY_COMPARE(theme.modeName(), QString("light"));

    NotificationsNotifier& notifications = _client->container.read(notificationsEnabledProvider);
    shown("notificationSettings");
    QQuickItem* panel = shown("soundGrid")->parentItem();
    QVERIFY(notifications.state());
    QCOMPARE(panel->opacity(), 1.0);
    click("settingsNotificationsToggle");
    QTRY_VERIFY(!notifications.state());
    QVERIFY(panel->isVisible());
    QTRY_COMPARE(panel->opacity(), 0.5);
    QVERIFY(!panel->isEnabled());
    click("settingsNotificationsToggle");
    QTRY_VERIFY(notifications.state());
  }

  // The legal pages go to the system at the service's base URL.
  void legalLinks() {
    openSettings();
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("http", &catcher, "handle");
    click("settingsPrivacyPolicy");
    click("settingsTerms");
    // Comes before the comparison: a failed QCOMPARE returns at once, and the handler would keep
    // pointing to a catcher that no longer exists.
    QDesktopServices::unsetUrlHandler("http");
    QCOMPARE(catcher.urls, (QList<QUrl>{QUrl(_service->baseUrl() + "/privacy"), QUrl(_service->baseUrl() + "/terms")}));
  }

  // The entries open their pages in app modals; the contacts as a page whose
  // registered rows cannot be tapped.
  void entriesOpenPages_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("page");
    QTest::newRow("profile") << "settingsProfileEntry" << "ProfileScreen";
    QTest::newRow("privacy") << "settingsPrivacy" << "PrivacySettingsScreen";
    QTest::newRow("contacts") << "settingsContacts" << "ContactsScreen";
    QTest::newRow("sticker packs") << "settingsStickerPacks" << "stickerPacksScreen";
    QTest::newRow("deletion") << "settingsDeleteAccount" << "deleteAccountDialog";
  }
  void entriesOpenPages() {
    QFETCH(QString, entry);
    QFETCH(QString, page);
    openSettings();
    click(entry);
    QQuickItem* opened = shown(page);
    QVERIFY(opened);
    if (page == "ContactsScreen") {
      QVERIFY(!opened->property("embedded").toBool());
      QVERIFY(!item("contactsModeBar")->isVisible());
      QQuickItem* row = shown("contactRow_0");
      QVERIFY(!row->property("tappable").toBool());
      shown("contactInvite_5");
    }
    if (page == "deleteAccountDialog") {
      // A tap outside leaves it open; "Отмена" answers false: the settings stay open.
      QTest::mouseClick(&_client->window, Qt::LeftButton, {}, QPoint(8, 8));
      QTest::qWait(100);
      // The two overlays are the settings and the dialog. The pause before this gives a wrong
      // close time to happen, as the count would match at once otherwise.
      QCOMPARE(Overlays::instance()->count(), 2);
      click("deleteAccountCancel");
      QTRY_COMPARE(Overlays::instance()->count(), 1);
      QCOMPARE(router().location(), QString("/chats"));
      QVERIFY(_client->container.read(authControllerProvider).state().user.has_value());
    }
  }

  // Settings, the profile row, the camera, "Изменить фото": the sheet
  // closes and the dialog shows, however the dialog waits for its user (an
  // opened one, or one that runs its own event loop under the sheet's row);
  // a picked photo becomes the avatar, a cancelled dialog changes nothing.
  void ownPhotoThroughTheSheet_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("picks");
    using Answer = test::FakeFileDialogs::Answer;
    QTest::newRow("opened dialog, picked") << int(Answer::Later) << true;
    QTest::newRow("opened dialog, cancelled") << int(Answer::Later) << false;
    QTest::newRow("dialog with its own loop, picked") << int(Answer::InNestedLoop) << true;
    QTest::newRow("dialog with its own loop, cancelled") << int(Answer::InNestedLoop) << false;
  }
  void ownPhotoThroughTheSheet() {
    QFETCH(int, answer);
    QFETCH(bool, picks);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A real image on disk, since the upload needs a file at the path the dialog returns. The
    // temporary directory lives to the end of the test, so the file is still there while the
    // request runs.
    QImage photo(120, 90, QImage::Format_RGB32);
    photo.fill(QColor("#10B981"));
    QVERIFY(photo.save(dir.filePath("me.png")));
    auto dialogs = std::make_shared<test::FakeFileDialogs>();
    dialogs->answer = test::FakeFileDialogs::Answer(answer);
    if (picks) dialogs->nextPath = dir.filePath("me.png");
    openSettings(QSize(1100, 760), "anna@zelvo.local", [dialogs](ProviderContainer& c) {
      c.overrideValue<platform::FileDialogs>(fileDialogsProvider, dialogs);
    });
    click("settingsProfileEntry");
    shown("ProfileScreen");
    waitForTransitions();
    QQuickItem* avatar = shown("profileAvatar");
    const QString before = avatar->property("avatarUrl").toString();
    click("profileCameraButton");
    shown("profileAvatarSheet");
    waitForTransitions();
    // Settings, profile and sheet, one above the other; closing the sheet brings the count to 2.
    QCOMPARE(Overlays::instance()->count(), 3);
    click("profileAvatarChange");
    QTRY_COMPARE(dialogs->calls, 1);
    // The sheet goes, the profile stays.
    QTRY_COMPARE(Overlays::instance()->count(), 2);
    QTRY_COMPARE(dialogs->open, 0);
    if (picks) {
      QTRY_COMPARE_WITH_TIMEOUT(_service->requestCount("/api/v1/profile/avatar"), 1, 10000);
      // Both parts are needed: a changed URL alone would also be met by one that was cleared, and
      // a non-empty one alone by the old picture.
      QTRY_VERIFY_WITH_TIMEOUT(!avatar->property("avatarUrl").toString().isEmpty() &&
                                   avatar->property("avatarUrl").toString() != before,
                               10000);
      QVERIFY(_client->container.read(authControllerProvider).state().user->avatarUrl.has_value());
    } else {
      QCOMPARE(_service->requestCount("/api/v1/profile/avatar"), 0);
      QCOMPARE(avatar->property("avatarUrl").toString(), before);
      QVERIFY(Overlays::instance()->snackText() != QString("Не удалось обновить фото"));
    }
    // The client goes on: the profile answers its controls.
    QCOMPARE(shown("ProfileScreen"), item("ProfileScreen"));
    // Opening the sheet a second time shows that nothing invisible was left over the page: it
    // would have swallowed this click.
    click("profileCameraButton");
    shown("profileAvatarSheet");
    QTRY_COMPARE(Overlays::instance()->count(), 3);
  }

  // A value picked from a row's drop-down, saved, is there when the page
  // opens again.
  void privacySavedAndReopened() {
    openSettings();
    click("settingsPrivacy");
    shown("PrivacySettingsScreen");
    waitForTransitions();
    QCOMPARE(text("privacyChoiceLabel_privacy_photo"), QString("Все"));
    click("privacyChoice_privacy_photo");
    QTRY_VERIFY(item("popoverCard"));
    QTest::qWait(250);
    QQuickItem* contacts = nullptr;
    // The drop-down's rows share one object name, so the label tells them apart. A std::function
    // is used because the lambda has to call itself. If nothing matches, contacts stays null and
    // click() fails.
    std::function<void(QQuickItem*)> findRow = [&](QQuickItem* i) {
      if (i->objectName() == "popoverRow" && i->property("row").toMap().value("label").toString() == "Контакты")
        contacts = i;
      for (QQuickItem* c : i->childItems()) findRow(c);
    };
    findRow(_client->window.contentItem());
    click(contacts);
    QTRY_COMPARE(text("privacyChoiceLabel_privacy_photo"), QString("Контакты"));
    waitForTransitions();
    click("privacySaveButton");
    QTRY_COMPARE(Overlays::instance()->snackText(), QString("Настройки приватности сохранены"));
    QCOMPARE(_service->lastRequest("/api/v1/profile")->json().value("privacy_photo").toString(), QString("contacts"));
    Overlays::instance()->dismissAll();
    // The old page must be gone before the new one opens, or the label could be read from the page
    // that was just edited.
    QTRY_COMPARE(Overlays::instance()->count(), 0);
    Overlays::instance()->showAppModal(QStringLiteral("PrivacySettingsScreen"));
    QTRY_COMPARE(text("privacyChoiceLabel_privacy_photo"), QString("Контакты"));
  }

  // A wrong password first (the text stays), then the right one: the
  // account is gone and the sign-in page shows.
  void accountDeleted() {
    openSettings(QSize(1100, 760), "throwaway@zelvo.local");
    // An item gets active focus only in an active window, and the field is checked for it and
    // typed into below.
    QVERIFY(_client->activate());
    click("settingsDeleteAccount");
    QQuickItem* field = shown("deleteAccountPassword");
    waitForTransitions();
    QTRY_VERIFY(field->hasActiveFocus());
    // QByteArray leaves out the literal's closing null, which a loop over the literal itself would
    // send as a sixth key.
    for (char c : QByteArray("wrong")) QTest::keyClick(&_client->window, c);
    QTest::keyClick(&_client->window, Qt::Key_Return);
    QTRY_COMPARE(text("deleteAccountError"), QString("Неверный пароль."));
    QCOMPARE(field->property("text").toString(), QString("wrong"));
    // Replaces the text as a whole; typing would add to the wrong password that is still in the
    // field.
    field->setProperty("text", QString::fromLatin1(local_service::State::kDemoPassword));
    QTRY_VERIFY(shown("deleteAccountConfirm")->isEnabled());
    QTest::qWait(100);
    click("deleteAccountConfirm");
    QTRY_COMPARE_WITH_TIMEOUT(router().location(), QString("/login"), 10000);
    QTRY_COMPARE(Overlays::instance()->count(), 0);
    QVERIFY(!_service->state().userByEmail("throwaway@zelvo.local"));
  }

  // Signing out waits for the request, closes the modal and shows sign-in.
  void signOut() {
    openSettings();
    _service->delayNext(200, "/api/v1/auth/logout");
    click("settingsLogout");
    // 50 ms into a delay of 200: the answer is still out, and the modal must be there.
    QTest::qWait(50);
    QCOMPARE(Overlays::instance()->count(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(router().location(), QString("/login"), 10000);
    QTRY_COMPARE(Overlays::instance()->count(), 0);
    QVERIFY(!_client->container.read(authControllerProvider).state().user);
  }

  // The window closes while the sign-out request is on its way: the answer
  // that comes later still ends the sign-out (the token goes) and touches
  // nothing of the closed window's.
  void signOutAnsweredAfterTheWindowCloses() {
    auto store = std::make_shared<test::FakeSecureStorage>();
    openSettings(QSize(1100, 760), "anna@zelvo.local", [store](ProviderContainer& c) {
      c.overrideValue<platform::SecureStorage>(secureStorageProvider, store);
    });
    // Without a token here, the check at the end would pass for nothing.
    QVERIFY(store->values.contains(QString::fromLatin1(TokenStorage::kKey)));
    _service->delayNext(1500, "/api/v1/auth/logout");
    click("settingsLogout");
    // The service has the request before the window goes; otherwise the test could close it before
    // anything was sent.
    QTRY_COMPARE(_service->requestCount("/api/v1/auth/logout"), 1);
    Overlays::instance()->dismissAll();
    QTRY_COMPARE(Overlays::instance()->count(), 0);
    // Closing the overlays has not removed the token, so its removal later is the work of the
    // answer. The 1500 ms delay leaves room for these steps.
    QVERIFY(store->values.contains(QString::fromLatin1(TokenStorage::kKey)));
    _client.reset();
    QTRY_VERIFY_WITH_TIMEOUT(!store->values.contains(QString::fromLatin1(TokenStorage::kKey)), 5000);
    // Keeps the event loop running a little longer, so a late call into the destroyed client would
    // show up in this test and not in the next.
    QTest::qWait(50);
  }

  // The settings, privacy and delete-account screens draw in both themes,
  // wide and narrow (pictures of them when ZELVO_SHOT_DIR names a folder).
  void render_data() {
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QSize>("size");
    QTest::newRow("light wide") << "light" << QSize(1100, 760);
    QTest::newRow("dark wide") << "dark" << QSize(1100, 760);
    QTest::newRow("light narrow") << "light" << QSize(420, 760);
    QTest::newRow("dark narrow") << "dark" << QSize(420, 760);
  }
  void render() {
    QFETCH(QString, theme);
    QFETCH(QSize, size);
    openSettings(size);
    // The theme change is awaited and the colour blend ended before anything is drawn, so no
    // picture shows a mix of two themes.
    test::awaitTask(_client->container.read(themeModeProvider).set(theme == "dark" ? ThemeMode::Dark : ThemeMode::Light));
    ThemeController::instance()->finishBlend();
    const QString tag = theme + (size.width() > 700 ? "-wide" : "-narrow");
    // A failed picture returns from this lambda only, so the others are still made. For example,
    // "settings" in the dark theme at a width of 420 becomes settings-dark-narrow.
    auto grab = [&](const QString& name) {
      waitForTransitions();
      QVERIFY(test::look(_client->window, name + "-" + tag));
    };
    grab("settings");
    if (QQuickItem* list = item("settingsList")) {
      list->setProperty("contentY", list->property("contentHeight").toReal() - list->height());
      grab("settings-bottom");
      list->setProperty("contentY", 0);
    }
    click("settingsPrivacy");
    shown("PrivacySettingsScreen");
    grab("privacy");
    Overlays::instance()->dismissAll();
    QTRY_COMPARE(Overlays::instance()->count(), 0);
    waitForTransitions();
    Overlays::instance()->showAppModal(QStringLiteral("SettingsScreen"));
    shown("SettingsScreen");
    waitForTransitions();
    click("settingsDeleteAccount");
    shown("deleteAccountDialog");
    grab("delete-account");
    Overlays::instance()->dismissAll();
    QTRY_COMPARE(Overlays::instance()->count(), 0);
    waitForTransitions();
    // The phone block with a verified number.
    _service->state().user(1)->phone = "9001234567";
    // Changed in the service behind the client's back, while no settings are open; opening them
    // again is what must bring the verified row.
    _service->state().user(1)->phoneVerified = true;
    Overlays::instance()->showAppModal(QStringLiteral("SettingsScreen"));
    shown("phoneVerifiedRow");
    grab("settings-phone-verified");
    Overlays::instance()->dismissAll();
    QTRY_COMPARE(Overlays::instance()->count(), 0);
    waitForTransitions();
    Overlays::instance()->showAppModal(QStringLiteral("SettingsScreen"));
    shown("SettingsScreen");
    waitForTransitions();
    click("settingsProfileEntry");
    shown("ProfileScreen");
    grab("profile");
    Overlays::instance()->dismissAll();
    QTRY_COMPARE(Overlays::instance()->count(), 0);
    // The page the contacts entry opens (the entry itself is tested above).
    Overlays::instance()->showAppModal(QStringLiteral("ContactsScreen"));
    shown("contactRow_0");
    grab("contacts-page");
    Overlays::instance()->dismissAll();
    QTRY_COMPARE(Overlays::instance()->count(), 0);
  }
};

// Runs the private slots in the order of their declaration, with init() and cleanup() around each
// data row. The .moc include below is needed because the Q_OBJECT classes are defined in this
// .cpp.
QTEST_MAIN(TestSettingsScreen)
#include "tst_settings_screen.moc"
