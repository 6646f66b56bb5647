// The own profile: its checks, saving, and the avatar, against the local
// service; a new picture at the same address reaches the avatars showing it.
#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include "core/network/image_network_factory.h"
#include "core/widgets/kit/app_avatar.h"
#include "features/auth/data/auth_repository.h"
#include "features/profile/data/profile_repository.h"
#include "features/profile/presentation/own/profile_screen.h"
#include "local_service/local_service.h"
#include "support/await_task.h"
#include "support/signed_in_test.h"

using namespace zelvo;

namespace {

constexpr const char* kProfile = "/api/v1/profile";

// One plain colour, so a single pixel on screen is enough to tell which picture is shown.
QByteArray png(QColor colour) {
  QImage image(64, 64, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

}  // namespace

class TestProfileScreen : public QObject, test::SignedInTest {
  Q_OBJECT

  QStringList _snacks;
  std::optional<PickedAvatar> _picked;
  int _picks = 0;

  // A model as the screen builds it when opened; calling this again plays a reopening. It points
  // into the client and into this test, so it must be gone before cleanup().
  std::unique_ptr<ProfileScreenModel> screen() {
    ProfileScreenModel::Deps d;
    d.repository = _client->container->readShared(profileRepositoryProvider);
    AuthController* auth = &_client->auth();
    d.me = [auth] { return auth->state().user; };
    d.apply = &ProfileScreenModel::applyToApp;
    d.snack = [this](const QString& text) { _snacks << text; };
    // A coroutine lambda keeps its captures in the closure, not in the coroutine, so the closure
    // has to live until the task has finished.
    d.pick = [this](int quality, int width) -> QCoro::Task<std::optional<PickedAvatar>> {
      ++_picks;
      // The model must ask for quality 85 and width 800. Other values look like a cancelled
      // choice, and the upload checks would then fail.
      if (quality != 85 || width != 800) co_return std::nullopt;
      co_return _picked;
    };
    d.userSignal = auth;
    return std::make_unique<ProfileScreenModel>(d);
  }
  // Valid only while signed in, as the optional is not checked. The reference shows the session's
  // current user, so the tests call it again after each change.
  const User& me() { return *_client->auth().state().user; }

 private slots:
  void init() {
    QVERIFY(startSignedIn(1));
    _snacks.clear();
    _picked.reset();
    _picks = 0;
  }
  void cleanup() { stopAll(); }

  void checks_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("nameError");
    QTest::addColumn<QString>("usernameError");
    QTest::newRow("blank name") << "   " << "anna" << "Введите имя" << "";
    // Six characters as typed, but two once trimmed: the length is checked after trimming.
    QTest::newRow("two letters with blanks") << "Анна" << "  ab  " << "" << "Минимум 3 символа";
    QTest::newRow("empty user name") << "Анна" << "" << "" << "Минимум 3 символа";
    QTest::newRow("three letters") << "Анна" << " abc " << "" << "";
    // Both checks run, and the first failure does not hide the second.
    QTest::newRow("both") << "" << "a" << "Введите имя" << "Минимум 3 символа";
  }
  // A failing check shows under its field and sends nothing.
  void checks() {
    QFETCH(QString, name);
    QFETCH(QString, username);
    QFETCH(QString, nameError);
    QFETCH(QString, usernameError);
    auto s = screen();
    const bool sent = s->save(name, username, "");
    QCOMPARE(s->nameError(), nameError);
    QCOMPARE(s->usernameError(), usernameError);
    // save() returns true only when both checks pass and the request goes out.
    QCOMPARE(sent, nameError.isEmpty() && usernameError.isEmpty());
    if (!sent) QCOMPARE(_service->requestCount(kProfile), 0);
    // Lets a save that was sent finish before cleanup() stops the service.
    QTRY_VERIFY(!s->saving());
  }

  // The fields are filled once from the session.
  void filledFromTheSession() {
    auto s = screen();
    QCOMPARE(s->initialName(), QString("Анна Смирнова"));
    QCOMPARE(s->initialUsername(), QString("anna"));
    QCOMPARE(s->initialBio(), QString("Дизайнер"));
    QCOMPARE(s->initials(), QString("А"));
    // Without a photo there is nothing to remove, so only the change is offered.
    QCOMPARE(s->avatarActions(), QStringList{"change"});
  }

  // Saved trimmed, with the bio left out when emptied; the session takes the
  // returned user, and the emptied bio stays empty when the screen reopens.
  void saveTrimmedAndEmptiedBio() {
    auto s = screen();
    QSignalSpy saved(s.get(), &ProfileScreenModel::saved);
    // Three blanks count as an emptied bio.
    QVERIFY(s->save("  Анна С.  ", " anna_s ", "   "));
    QVERIFY(s->saving());
    QVERIFY(saved.wait(test::deadline(5000)));
    QVERIFY(!s->saving());
    const QJsonObject body = _service->lastRequest(kProfile)->json();
    // Comparing the whole object also proves that the bio key is absent, not merely empty.
    QCOMPARE(body, (QJsonObject{{"name", "Анна С."}, {"username", "anna_s"}}));
    QCOMPARE(_snacks, QStringList{"Профиль сохранён"});
    QCOMPARE(me().name, QString("Анна С."));
    QCOMPARE(me().username.value_or(""), QString("anna_s"));
    QVERIFY(!me().bio);
    // A new model reads the session again, so an old bio still kept there would show up here.
    auto reopened = screen();
    QCOMPARE(reopened->initialBio(), QString());
    QVERIFY(reopened->save("Анна", "anna", " Новое о себе "));
    QTRY_VERIFY(!reopened->saving());
    QCOMPARE(_service->lastRequest(kProfile)->json().value("bio").toString(), QString("Новое о себе"));
    QCOMPARE(me().bio.value_or(""), QString("Новое о себе"));
  }

  // The service's user-name error shows under the field without a snack bar;
  // any other failure shows the fixed text; the button comes back.
  void saveFailures_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("usernameError");
    QTest::addColumn<QStringList>("snacks");
    QTest::newRow("taken") << "taken" << "Это имя пользователя уже занято." << QStringList{};
    // Of several messages for the field, the first is shown.
    QTest::newRow("first of several") << "several" << "Первое" << QStringList{};
    // A refusal of the name has no place under the user-name field, so the fixed text appears
    // instead.
    QTest::newRow("name only") << "name" << "" << QStringList{"Не удалось сохранить"};
    QTest::newRow("no connection") << "down" << "" << QStringList{"Не удалось сохранить"};
    QTest::newRow("reply without a user") << "malformed" << "" << QStringList{"Не удалось сохранить"};
  }
  void saveFailures() {
    QFETCH(QString, fault);
    QString username = "anna";
    // This name belongs to another demo user, so the service refuses it by its own rules without a
    // fault set up.
    if (fault == "taken") username = "boris";
    if (fault == "several")
      _service->failNext(422, QJsonObject{{"message", "x"}, {"errors", QJsonObject{{"username", QJsonArray{"Первое", "Второе"}}}}},
                         kProfile);
    if (fault == "name")
      _service->failNext(422, QJsonObject{{"message", "x"}, {"errors", QJsonObject{{"name", QJsonArray{"Плохое имя"}}}}},
                         kProfile);
    // The status says success, but the body cannot be read as a user; that must count as a failure
    // and leave the session alone.
    if (fault == "malformed") _service->failNextRaw(200, R"({"data":{"id":"1"}})", "application/json", kProfile);
    if (fault == "down") _service->stop();
    auto s = screen();
    QVERIFY(s->save("Анна", username, ""));
    QTRY_VERIFY_WITH_TIMEOUT(!s->saving(), 20000);
    QTEST(s->usernameError(), "usernameError");
    QTEST(_snacks, "snacks");
    // None of the failures may change the session's user.
    QCOMPARE(me().name, QString("Анна Смирнова"));
  }

  // A second press while saving sends nothing.
  void doublePressSendsOnce() {
    auto s = screen();
    // Keeps the first save open so that the second press meets it; that press returns false.
    _service->delayNext(200, kProfile);
    QVERIFY(s->save("Анна", "anna", ""));
    QVERIFY(!s->save("Анна", "anna", ""));
    QTRY_VERIFY(!s->saving());
    QCOMPARE(_service->requestCount(kProfile), 1);
  }

  void avatarChangeAndRemove() {
    auto s = screen();
    // Cancelled: nothing at all.
    QVERIFY(test::awaitTask(s->runChangeAvatar()).ok());
    // The picker did open, so the missing upload comes from the cancelled choice.
    QCOMPARE(_picks, 1);
    QCOMPARE(_service->requestCount("/api/v1/profile/avatar"), 0);
    QVERIFY(_snacks.isEmpty());

    _picked = PickedAvatar{png(Qt::red), "me.png"};
    QVERIFY(test::awaitTask(s->runChangeAvatar()).ok());
    const auto upload = _service->lastRequest("/api/v1/profile/avatar");
    QVERIFY(upload);
    QCOMPARE(upload->multipart().size(), 1);
    QCOMPARE(upload->multipart().first().name, QString("avatar"));
    QCOMPARE(upload->multipart().first().fileName, QString("me.png"));
    const QString url = me().avatarUrl.value_or("");
    QVERIFY(url.startsWith(_service->baseUrl()));
    // The screen's own address follows the session's user, without the screen being reopened.
    QCOMPARE(s->avatarUrl(), url);
    QCOMPARE(s->avatarActions(), (QStringList{"change", "remove"}));
    // The next start reads the same photo back.
    const auto reread = test::awaitTask(_client->container->readShared(authRepositoryProvider)->currentUser());
    // Three things in turn: the call went well, it returned a value, and that value holds a user.
    QVERIFY(reread.ok() && reread.value && *reread.value);
    QCOMPARE((*reread.value)->avatarUrl.value_or(""), url);

    // The next picture goes to the same address.
    _picked = PickedAvatar{png(Qt::blue), "other.png"};
    QVERIFY(test::awaitTask(s->runChangeAvatar()).ok());
    QCOMPARE(me().avatarUrl.value_or(""), url);

    // Set after two good uploads. The exact list below also shows that those two gave no snack.
    _service->failNext(500, {}, "/api/v1/profile/avatar");
    QVERIFY(test::awaitTask(s->runChangeAvatar()).ok());
    QCOMPARE(_snacks, QStringList{"Не удалось обновить фото"});

    // A failed removal says nothing and keeps the photo.
    _service->failNext(500, {}, "/api/v1/profile/avatar");
    QVERIFY(test::awaitTask(s->runRemoveAvatar()).ok());
    QCOMPARE(me().avatarUrl.value_or(""), url);
    QVERIFY(test::awaitTask(s->runRemoveAvatar()).ok());
    QVERIFY(!me().avatarUrl);
    QCOMPARE(s->avatarActions(), QStringList{"change"});
    // Still the one message from the failed upload: neither removal added another.
    QCOMPARE(_snacks.size(), 1);
  }

  // An avatar on screen fetches its address again when a new picture was put
  // there, skipping the decoded and the disk copy.
  void newPictureAtTheSameAddress() {
    // The image loader sends the token to the service the session talks to,
    // which is not the built-in address here.
    QQmlEngine engine;
    engine.addImportPath("qrc:/qt/qml");
    // Installed before the avatar is created, so its very first fetch already uses this network
    // access.
    ImageNetworkFactory::install(&engine, *_client->container);
    QQuickWindow window;
    window.resize(200, 200);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Zelvo\nAppAvatar { width: 80; height: 80; radius: 40 }", QUrl());
    // Declared after the engine and the window, so it is destroyed before both of them.
    std::unique_ptr<QQuickItem> avatar(qobject_cast<QQuickItem*>(component.create()));
    QVERIFY2(avatar, qPrintable(component.errorString()));
    avatar->setParentItem(window.contentItem());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, test::deadline(5000)));

    auto s = screen();
    _picked = PickedAvatar{png(Qt::red), "red.png"};
    QVERIFY(test::awaitTask(s->runChangeAvatar()).ok());
    const QString url = me().avatarUrl.value_or("");
    const QString path = QUrl(url).path();
    avatar->setProperty("avatarUrl", url);
    QTRY_COMPARE(avatar->property("status").toInt(), int(AppAvatar::Ready));
    // The number of fetches so far; the check after the second upload counts from here.
    const int fetched = _service->requestCount(path);
    QCOMPARE(fetched, 1);
    auto centre = [&] {
      // Grabbing draws the scene afresh. The avatar is 80 by 80 in the window's corner, so (40,
      // 40) is its centre, well inside the rounded edge.
      const QImage shot = window.grabWindow();
      return shot.pixelColor(40, 40);
    };
    // A limit of 200 instead of exactly 255 leaves room for small colour changes in scaling and
    // drawing.
    QVERIFY(centre().red() > 200);

    _picked = PickedAvatar{png(Qt::blue), "blue.png"};
    QVERIFY(test::awaitTask(s->runChangeAvatar()).ok());
    // The address is the same and the avatar's property is not set again, so the new fetch can
    // only come from the upload itself.
    QCOMPARE(me().avatarUrl.value_or(""), url);
    QTRY_COMPARE(_service->requestCount(path), fetched + 1);
    // The service counts the request before the picture is decoded and drawn, so the colour is
    // polled for.
    QTRY_VERIFY(centre().blue() > 200);
  }
};

QTEST_MAIN(TestProfileScreen)
#include "tst_profile_screen.moc"
