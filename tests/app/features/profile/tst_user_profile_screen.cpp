// Another user's profile against the local service: the status, the rows,
// the common groups, blocking, the calls, and the screen itself (with its
// report entry); pictures of it when asked.
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQuickItem>
#include <QtTest>

#include "core/settings/settings_notifiers.h"
#include "core/theme/theme_controller.h"
#include "core/widgets/overlays/overlays.h"
#include "features/auth/application/auth_controller.h"
#include "features/profile/presentation/user/user_profile_screen.h"
#include "local_service/local_service.h"
#include "support/await_task.h"
#include "support/client_window.h"
#include "support/popover_checks.h"
#include "support/signed_in_test.h"

using namespace zelvo;
using local_service::LocalService;

namespace {

// A user with id 5 made by hand, for checks that need no service data. An absent user name or bio
// is nullopt, which the tests keep apart from an empty string.
User someone(bool online, std::optional<QDateTime> lastActive, std::optional<QString> username = {},
             std::optional<QString> bio = {}) {
  User u;
  u.id = 5;
  u.name = "Дарья Морозова";
  u.isOnline = online;
  u.lastActiveAt = lastActive;
  u.username = username;
  u.bio = bio;
  return u;
}

// Adds the visible items of that name in tree order, so with the menu's rows out[0] is the first
// entry. Invisible matches are left out, but their children are still walked.
void collect(QQuickItem* root, const QString& name, QList<QQuickItem*>& out) {
  if (!root) return;
  if (root->objectName() == name && root->isVisible()) out.append(root);
  for (QQuickItem* child : root->childItems()) collect(child, name, out);
}

// A request to the service as someone else would send it: another user, or
// the same user on another device.
QJsonObject rest(LocalService& service, qint64 asUser, const QByteArray& method, const QString& path,
                 const QJsonObject& body = {}) {
  QNetworkAccessManager network;
  QNetworkRequest request(QUrl(service.baseUrl() + "/api/v1" + path));
  request.setRawHeader("Authorization", "Bearer " + service.state().issueToken(asUser).toUtf8());
  request.setRawHeader("Accept", "application/json");
  request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
  // An empty object is sent as no body at all, not as {}.
  QNetworkReply* reply =
      network.sendCustomRequest(request, method, body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson());
  QSignalSpy done(reply, &QNetworkReply::finished);
  // A reply that has already finished does not emit the signal again, so waiting for it would only
  // run into the timeout.
  if (!reply->isFinished()) done.wait(test::deadline(10000));
  // The HTTP status is not looked at: a timeout or a body that is not JSON gives an empty object,
  // and the callers' checks on its fields then fail.
  const QJsonObject out = QJsonDocument::fromJson(reply->readAll()).object();
  reply->deleteLater();
  return out;
}

// The count and the list are set apart from each other, so a reply can claim more groups than it
// names.
QJsonObject card(qint64 count, const QJsonArray& groups) {
  return QJsonObject{{"data", QJsonObject{{"id", 5}, {"name", "Дарья Морозова"}, {"common_groups_count", count},
                                          {"common_groups", groups}}}};
}

}  // namespace

// Two kinds of tests share this class. Those of the model call signIn() and then profile(), and
// read what the model's callbacks left in _snacks, _calls and _opened. Those of the screen build a
// ClientWindow of their own and log in through it, with the real overlays.
class TestUserProfileScreen : public QObject, test::SignedInTest {
  Q_OBJECT

  QStringList _snacks;
  QList<QPair<User, bool>> _calls;
  QList<qint64> _opened;

  // Wires a model to the signed-in client's card query and repository, but records calls, opened
  // conversations and snacks instead of carrying them out. signIn() must come first, since _client
  // is read here. setUser() comes last, once the dependencies are in place, and leads to the card
  // request. The model has to be dropped before cleanup() takes the client away; as a local of the
  // test it is.
  std::unique_ptr<UserProfileModel> profile(const User& user) {
    UserProfileModel::Deps d;
    ProviderContainer* c = _client->container.get();
    d.card = [c](qint64 id) { return c->readShared(userCardProvider, id); };
    d.repository = c->readShared(profileRepositoryProvider);
    d.startCall = [this](const User& u, bool video) { _calls.append({u, video}); };
    d.openConversation = [this](qint64 id, double) { _opened << id; };
    d.snack = [this](const QString& text) { _snacks << text; };
    auto model = std::make_unique<UserProfileModel>(d);
    model->setUser(user);
    return model;
  }
  // Reads the user from the JSON the service makes of it. The result is dereferenced at once, so
  // id must be one the service knows.
  User demo(qint64 id) {
    const QJsonObject json = _service->state().conversations.userJson(id);
    return *User::fromJson(json);
  }
  void waitForCard(UserProfileModel& model) {
    QTRY_VERIFY(model.card().has_value());
  }

 private slots:
  void init() {
    QVERIFY(startService());
    // One test object serves all slots and data rows, so what the last one recorded has to go.
    _snacks.clear();
    _calls.clear();
    _opened.clear();
  }
  void cleanup() {
    if (Overlays* overlays = Overlays::instance()) overlays->dismissAll();
    stopAll();
  }

  void status_data() {
    // A fixed moment handed to statusFor(), so the rows do not depend on the day they run.
    const QDateTime now(QDate(2026, 12, 16), QTime(15, 0));
    QTest::addColumn<User>("user");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("status");
    QTest::newRow("online, seen long ago") << someone(true, now.addDays(-30)) << now << "в сети";
    QTest::newRow("offline without a time") << someone(false, std::nullopt) << now << "не в сети";
    // 16 December 15:00 minus one day is the 15th at 15:00: the day before gives the word without
    // a time, while the same day gives the padded time, 09:05.
    QTest::newRow("yesterday") << someone(false, now.addDays(-1)) << now << "был(а) в сети Вчера";
    QTest::newRow("today") << someone(false, QDateTime(QDate(2026, 12, 16), QTime(9, 5))) << now
                           << "был(а) в сети 09:05";
  }
  void status() {
    QFETCH(User, user);
    QFETCH(QDateTime, now);
    QTEST(UserProfileModel::statusFor(user, now), "status");
  }

  void groupLetter_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("letter");
    QTest::newRow("lower case") << "книжный клуб" << "К";
    QTest::newRow("empty") << "" << "?";
    // This emoji takes two UTF-16 units, so cutting off the first QChar would give half a
    // character; the letter must be the whole one.
    QTest::newRow("emoji first") << "🎉 Вечеринка" << "🎉";
    QTest::newRow("latin") << "team" << "T";
  }
  void groupLetter() {
    QFETCH(QString, name);
    QTEST(UserProfileModel::groupLetter(name), "letter");
  }

  // Rows only for a user name and a non-empty bio.
  void infoRows() {
    QVERIFY(signIn(1));
    // Here the user name is missing and the bio is there but empty; neither may give a row.
    auto bare = profile(someone(false, std::nullopt, std::nullopt, QString("")));
    QVERIFY(bare->infoRows().isEmpty());
    auto full = profile(someone(false, std::nullopt, QString("dasha"), QString("Дизайн")));
    const QVariantList rows = full->infoRows();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].toMap().value("value").toString(), QString("@dasha"));
    QCOMPARE(rows[0].toMap().value("caption").toString(), QString("Имя пользователя"));
    QCOMPARE(rows[1].toMap().value("value").toString(), QString("Дизайн"));
    QCOMPARE(rows[1].toMap().value("icon").toString(), QString("info"));
  }

  // The heading counts what the card says, and only over a non-empty list.
  void commonGroups_data() {
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("letters");
    QTest::newRow("3, none listed") << card(3, {}) << "" << QStringList() << QStringList();
    // The second group has no name in the reply: it stays in the list with an empty name and gets
    // "?" as its letter.
    QTest::newRow("lower case and no name")
        << card(2, QJsonArray{QJsonObject{{"id", 31}, {"name", "книжный клуб"}}, QJsonObject{{"id", 32}}})
        << "Общие группы (2)" << QStringList{"книжный клуб", ""} << QStringList{"К", "?"};
    QTest::newRow("emoji") << card(1, QJsonArray{QJsonObject{{"id", 33}, {"name", "🎉 Вечеринка"}}})
                           << "Общие группы (1)" << QStringList{"🎉 Вечеринка"} << QStringList{"🎉"};
  }
  void commonGroups() {
    QFETCH(QJsonObject, reply);
    QVERIFY(signIn(1));
    // failNext() with status 200 is used to plant a reply of the test's own. It has to be set
    // before profile(), because the card request that setUser() brings about is the one to take
    // it.
    _service->failNext(200, reply, "/api/v1/users/5");
    auto model = profile(demo(5));
    waitForCard(*model);
    QTEST(model->groupsHeading(), "heading");
    QStringList names, letters;
    for (const QVariant& g : model->commonGroups()) {
      names << g.toMap().value("name").toString();
      letters << g.toMap().value("letter").toString();
    }
    QTEST(names, "names");
    QTEST(letters, "letters");
  }

  // The demo card that counts seven and lists two; a group opens by its id.
  void sevenCountedTwoListed() {
    QVERIFY(signIn(1));
    qint64 id = 0;
    // Found by what it must have, not by a fixed id. If no user has unlisted groups, id stays 0
    // and the check below stops the test.
    for (const auto& u : _service->state().users)
      if (u.unlistedCommonGroups > 0) id = u.id;
    QVERIFY(id > 0);
    auto model = profile(demo(id));
    waitForCard(*model);
    QCOMPARE(model->groupsHeading(), QString("Общие группы (7)"));
    const QVariantList groups = model->commonGroups();
    QCOMPARE(groups.size(), 2);
    // The id travels as a double and is turned back into a qint64 for the comparison. The second
    // group is opened because a model that took the first one regardless would otherwise pass.
    model->openGroup(groups[1].toMap().value("id").toDouble(), 1100);
    QCOMPARE(_opened, QList<qint64>{qint64(groups[1].toMap().value("id").toDouble())});
  }

  // Blocking shows the notice and "Разблокировать" once the card is back;
  // unblocking takes both away; a failure says so and fetches nothing.
  void blockAndUnblock() {
    QVERIFY(signIn(1));
    auto model = profile(demo(5));
    waitForCard(*model);
    auto label = [&] { return model->menuItems().first().toMap().value("label").toString(); };
    QVERIFY(!model->blocked());
    QCOMPARE(label(), QString("Заблокировать"));
    model->toggleBlock();
    QTRY_VERIFY(model->blocked());
    QCOMPARE(label(), QString("Разблокировать"));
    QCOMPARE(_snacks, QStringList{"Дарья Морозова заблокирован(а)"});
    model->toggleBlock();
    QTRY_VERIFY(!model->blocked());
    QCOMPARE(label(), QString("Заблокировать"));
    QCOMPARE(_snacks.last(), QString("Дарья Морозова разблокирован(а)"));
    // The count for a user's path also takes in the longer /block path, so the block requests are
    // taken off. With three card requests and two block requests that is 5 - 2 = 3; the failing
    // third block request makes it 6 - 3 = 3, and one more card request would show as 4.
    const int cards = _service->requestCount("/api/v1/users/5") - _service->requestCount("/api/v1/users/5/block");
    _service->failNext(500, {}, "/api/v1/users/5/block");
    model->toggleBlock();
    QTRY_COMPARE(_snacks.size(), 3);
    QCOMPARE(_snacks.last(), QString("Не удалось изменить блокировку"));
    QTest::qWait(50);
    QCOMPARE(_service->requestCount("/api/v1/users/5") - _service->requestCount("/api/v1/users/5/block"), cards);
    QVERIFY(!model->blocked());
  }

  // Every opening fetches the card again: a group made with that person and
  // a block from another device since the last opening show at once, and
  // the menu does what its label says.
  void freshCardOnEveryOpening() {
    test::ClientWindow client(*_service, QSize(1100, 760));
    QVERIFY(client.started);
    AuthController& auth = client.container.read(authControllerProvider);
    QTRY_VERIFY(auth.state().status != AuthStatus::Unknown);
    auth.login("anna@zelvo.local", QString::fromLatin1(local_service::State::kDemoPassword));
    QTRY_COMPARE_WITH_TIMEOUT(client.router().location(), QString("/chats"), 10000);
    const qint64 anna = auth.state().user->id;
    const User dasha = demo(5);
    // Opens the screen and returns the model of that very opening. Values needed later, such as
    // the group count, are copied out before close(), so that the old model is not read once its
    // screen is dismissed.
    auto openProfile = [&]() -> UserProfileModel* {
      Overlays::instance()->showAppModal(QStringLiteral("UserProfileScreen"),
                                         QVariantMap{{"properties", QVariantMap{{"user", QVariant::fromValue(dasha)}}},
                                                     {"maxWidth", 520}});
      // Waited for with qWaitFor because a QTRY macro's bare return does not fit a lambda that
      // returns a pointer.
      QQuickItem* screen = nullptr;
      // A screen that never shows gives no model, which the caller checks.
      if (!QTest::qWaitFor([&] { return (screen = client.find("UserProfileScreen")) && screen->isVisible(); }, test::deadline(5000)))
        return nullptr;
      return screen->property("model").value<UserProfileModel*>();
    };
    // Waits until no overlay is left, so that the next lookup by name cannot find the old screen.
    auto close = [&] {
      Overlays::instance()->dismissAll();
      QTRY_COMPARE(Overlays::instance()->count(), 0);
    };
    auto menuLabel = [](UserProfileModel* m) { return m->menuItems().first().toMap().value("label").toString(); };

    UserProfileModel* first = openProfile();
    QVERIFY(first);
    QTRY_VERIFY(first->card().has_value());
    const qint64 before = first->card()->commonGroupsCount;
    QVERIFY(!first->blocked());
    close();

    // Dasha makes a group with Anna; Anna blocks Dasha from another device.
    const QJsonObject made =
        rest(*_service, 5, "POST", "/conversations/group", {{"name", "Походы"}, {"member_ids", QJsonArray{anna}}});
    QVERIFY(made.value("data").toObject().value("id").toInteger() > 0);
    QCOMPARE(rest(*_service, anna, "POST", "/users/5/block").value("blocked").toBool(), true);

    // Taken after the block request above and right before opening: the next opening must add
    // exactly one card request, neither showing a kept card nor asking twice.
    const int fetches = _service->requestCount("/api/v1/users/5") - _service->requestCount("/api/v1/users/5/block");
    UserProfileModel* second = openProfile();
    QVERIFY(second);
    // The block arrives with the new card, so once this holds the group count and the heading can
    // be compared without waiting.
    QTRY_VERIFY(second->blocked());
    QCOMPARE(second->card()->commonGroupsCount, before + 1);
    QCOMPARE(second->groupsHeading(), QString("Общие группы (%1)").arg(before + 1));
    QTRY_VERIFY(client.find("userProfileBlocked") && client.find("userProfileBlocked")->isVisible());
    QCOMPARE(_service->requestCount("/api/v1/users/5") - _service->requestCount("/api/v1/users/5/block"),
             fetches + 1);
    QCOMPARE(menuLabel(second), QString("Разблокировать"));

    // Through the menu: it opens at its button, inside the window.
    QTest::qWait(350);
    QQuickItem* menu = client.find("userProfileMenu");
    QTest::mouseClick(&client.window, Qt::LeftButton, {},
                      menu->mapToScene(QPointF(menu->width() / 2, menu->height() / 2)).toPoint());
    QTRY_VERIFY(client.find("popoverCard"));
    // The position is checked and a row clicked next, so the popover's opening has to be over.
    QTest::qWait(250);
    test::checkPopoverAt(client.window, menu, test::PopoverEdge::End);
    QList<QQuickItem*> rows;
    collect(client.window.contentItem(), "popoverRow", rows);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0]->property("row").toMap().value("label").toString(), QString("Разблокировать"));
    QTest::mouseClick(&client.window, Qt::LeftButton, {},
                      rows[0]->mapToScene(QPointF(rows[0]->width() / 2, rows[0]->height() / 2)).toPoint());
    QTRY_VERIFY(!second->blocked());
    QVERIFY(!_service->state().blocks.value(anna).contains(5));
    QTRY_COMPARE(Overlays::instance()->snackText(), QString("Дарья Морозова разблокирован(а)"));
    close();
  }

  // The label chosen is what happens, also when the card had not come yet
  // (or failed) and the service's state is not what the label assumed.
  void menuDoesWhatItsLabelSays_data() {
    QTest::addColumn<bool>("wanted");
    QTest::addColumn<bool>("already");
    QTest::addColumn<int>("toggles");
    // toggles is how many block requests must go out: one if the wish and the service's state
    // differ, none if they agree.
    QTest::newRow("block, not blocked") << true << false << 1;
    QTest::newRow("block, blocked elsewhere meanwhile") << true << true << 0;
    QTest::newRow("unblock, blocked") << false << true << 1;
    QTest::newRow("unblock, unblocked elsewhere meanwhile") << false << false << 0;
  }
  void menuDoesWhatItsLabelSays() {
    QFETCH(bool, wanted);
    QFETCH(bool, already);
    QFETCH(int, toggles);
    QVERIFY(signIn(1));
    if (already) _service->state().blocks[1].insert(5);
    // The opening's card fails: the state is not known when the label is chosen.
    _service->failNext(500, {}, "/api/v1/users/5");
    auto model = profile(demo(5));
    // The query of the same provider and id that the model uses. Waiting until it has failed and
    // stopped loading keeps the card's answer from arriving between the choice and its outcome.
    std::shared_ptr<UserCardQuery> query = _client->container->readShared(userCardProvider, qint64(5));
    QTRY_VERIFY(!query->isLoading() && query->hasError());
    QVERIFY(!model->card().has_value());
    // Passes the state wanted, not a flip. In the second row the user wants a block that already
    // exists: a blind toggle would send one request and lift it, whereas here no request goes out,
    // the state stays blocked and the message still says so.
    model->setBlocked(wanted);
    QTRY_COMPARE(_snacks.size(), 1);
    QCOMPARE(_service->requestCount("/api/v1/users/5/block"), toggles);
    QCOMPARE(_service->state().blocks.value(1).contains(5), wanted);
    QCOMPARE(_snacks.first(), QString("Дарья Морозова ") + (wanted ? "заблокирован(а)" : "разблокирован(а)"));
    QTRY_COMPARE(model->blocked(), wanted);
  }

  // "Аудио" and "Видео" hand over the very user the screen was opened with.
  void callsTakeTheSameUser() {
    QVERIFY(signIn(1));
    // The optional fields compared below are filled, so one that got lost on the way to startCall
    // would show.
    User u = someone(false, QDateTime::currentDateTime().addSecs(-60), QString("dasha"), QString("о себе"));
    u.avatarUrl = "http://127.0.0.1:1/a.png";
    auto model = profile(u);
    model->call(false);
    model->call(true);
    QCOMPARE(_calls.size(), 2);
    for (const auto& [user, video] : _calls) {
      QCOMPARE(user.id, u.id);
      QCOMPARE(user.name, u.name);
      QCOMPARE(user.username, u.username);
      QCOMPARE(user.bio, u.bio);
      QCOMPARE(user.avatarUrl, u.avatarUrl);
      QCOMPARE(user.lastActiveAt, u.lastActiveAt);
    }
    QVERIFY(!_calls[0].second);
    QVERIFY(_calls[1].second);
  }

  // The screen in the running client: what it shows of a blocked user, the
  // report entry of its menu, and pictures when asked
  // (ZELVO_SHOT_DIR=<folder>).
  void screen_data() {
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QSize>("size");
    QTest::newRow("light wide") << "light" << QSize(1100, 760);
    QTest::newRow("dark narrow") << "dark" << QSize(420, 760);
    QTest::newRow("dark wide") << "dark" << QSize(1100, 760);
    QTest::newRow("light narrow") << "light" << QSize(420, 760);
  }
  void screen() {
    QFETCH(QString, theme);
    QFETCH(QSize, size);
    test::ClientWindow client(*_service, size);
    QVERIFY(client.started);
    AuthController& auth = client.container.read(authControllerProvider);
    QTRY_VERIFY(auth.state().status != AuthStatus::Unknown);
    auth.login("anna@zelvo.local", QString::fromLatin1(local_service::State::kDemoPassword));
    QTRY_COMPARE_WITH_TIMEOUT(client.router().location(), QString("/chats"), 10000);
    test::awaitTask(client.container.read(themeModeProvider).set(theme == "dark" ? ThemeMode::Dark : ThemeMode::Light));
    ThemeController::instance()->finishBlend();
    // User 7 is already blocked in the service's data, so the notice and "Разблокировать" are
    // expected without a block request.
    const User zhanna = demo(7);
    Overlays::instance()->showAppModal(QStringLiteral("UserProfileScreen"),
                                       QVariantMap{{"properties", QVariantMap{{"user", QVariant::fromValue(zhanna)}}},
                                                   {"maxWidth", 520}});
    QTRY_VERIFY(client.find("UserProfileScreen") && client.find("UserProfileScreen")->isVisible());
    QTRY_VERIFY(client.find("userProfileBlocked") && client.find("userProfileBlocked")->isVisible());
    QCOMPARE(client.find("userProfileName")->property("text").toString(), QString("Жанна Новикова"));
    // Only the start is compared, as the rest depends on the time of the run.
    QVERIFY(client.find("userProfileStatus")->property("text").toString().startsWith("был(а) в сети "));
    QVERIFY(client.find("userProfileInfo_0"));
    QTest::qWait(350);
    // Without the variable dir stays empty and no pictures are saved, while the checks below run
    // as usual.
    const QString dir = qEnvironmentVariable("ZELVO_SHOT_DIR");
    const QString tag = theme + (size.width() > 700 ? "-wide" : "-narrow");
    if (!dir.isEmpty()) {
      QDir().mkpath(dir);
      QVERIFY(client.window.grabWindow().save(dir + "/user-profile-" + tag + ".png"));
    }
    // The menu's second entry opens the report dialog without a message.
    QQuickItem* menu = client.find("userProfileMenu");
    const QPointF c = menu->mapToScene(QPointF(menu->width() / 2, menu->height() / 2));
    QTest::mouseClick(&client.window, Qt::LeftButton, {}, c.toPoint());
    QTRY_VERIFY(client.find("popoverCard"));
    QTest::qWait(250);
    QList<QQuickItem*> rows;
    collect(client.window.contentItem(), "popoverRow", rows);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0]->property("row").toMap().value("label").toString(), QString("Разблокировать"));
    if (!dir.isEmpty()) QVERIFY(client.window.grabWindow().save(dir + "/user-profile-menu-" + tag + ".png"));
    const QPointF r = rows[1]->mapToScene(QPointF(rows[1]->width() / 2, rows[1]->height() / 2));
    QTest::mouseClick(&client.window, Qt::LeftButton, {}, r.toPoint());
    QTRY_VERIFY(client.find("reportDialog") && client.find("reportDialog")->isVisible());
    QTRY_VERIFY(client.find("reportReason_spam") && client.find("reportReason_spam")->isVisible());
    QCOMPARE(client.find("reportHeadline")->property("text").toString(), QString("Жалоба на Жанна Новикова."));
    QTest::qWait(350);
    if (!dir.isEmpty()) QVERIFY(client.window.grabWindow().save(dir + "/report-" + tag + ".png"));
    // The local client is destroyed when the function returns, before cleanup(), so the overlays
    // are closed here.
    Overlays::instance()->dismissAll();
    QTRY_COMPARE(Overlays::instance()->count(), 0);
  }
};

QTEST_MAIN(TestUserProfileScreen)
#include "tst_user_profile_screen.moc"
