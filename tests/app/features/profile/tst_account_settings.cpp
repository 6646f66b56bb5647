// The account's own settings against the local service: the privacy values
// and their save, the phone number block, and deleting the account.
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QtTest>

#include "core/network/api_exception.h"
#include "features/chats/data/chats_repository.h"
#include "features/profile/data/profile_repository.h"
#include "features/profile/presentation/privacy/privacy_settings_screen.h"
#include "features/profile/presentation/settings/delete_account_dialog.h"
#include "features/profile/presentation/settings/phone_section.h"
#include "local_service/local_service.h"
#include "support/await_task.h"
#include "support/signed_in_test.h"

using namespace zelvo;

namespace {

constexpr const char* kProfile = "/api/v1/profile";
constexpr const char* kPhone = "/api/v1/phone";
constexpr const char* kVerify = "/api/v1/phone/verify";
const QStringList kPrivacyKeys{"privacy_last_seen", "privacy_photo",  "privacy_bio",
                               "privacy_messages",  "privacy_groups", "privacy_discovery"};

// A request that never came gives an empty object, so a later comparison fails instead of reading
// an empty optional.
QJsonObject bodyOf(const std::optional<local_service::HttpRequest>& request) {
  return request ? request->json() : QJsonObject();
}

}  // namespace

// Runs the privacy, phone and deletion models on the real repository and session, with callbacks
// in place of the snack bar and the browser. The models hold pointers into the client and into
// this object, so the tests keep them as locals, gone before cleanup() stops everything.
class TestAccountSettings : public QObject, test::SignedInTest {
  Q_OBJECT

  QStringList _snacks;
  // Links the phone model asked to open, in order; nothing is really opened.
  QList<QUrl> _opened;
  bool _openAnswer = true;

  std::shared_ptr<ProfileRepository> repository() { return _client->container->readShared(profileRepositoryProvider); }
  // The user is read through a callback, so a model built after a save sees what that save put
  // into the session. That is how the tests play closing and reopening the screen.
  std::unique_ptr<PrivacySettingsModel> privacy() {
    PrivacySettingsModel::Deps d;
    d.repository = repository();
    AuthController* auth = &_client->auth();
    d.me = [auth] { return auth->state().user; };
    d.apply = [auth](const User& u) { auth->updateUser(u); };
    d.snack = [this](const QString& text) { _snacks << text; };
    return std::make_unique<PrivacySettingsModel>(d);
  }
  // Returns a model whose first load has ended, whether it succeeded or failed. The spy is
  // connected before start(), so the signal cannot be missed.
  std::unique_ptr<PhoneSectionModel> phone() {
    PhoneSectionModel::Deps d;
    d.repository = repository();
    d.openUrl = [this](const QUrl& url) {
      _opened << url;
      return _openAnswer;
    };
    auto model = std::make_unique<PhoneSectionModel>(d);
    QSignalSpy loaded(model.get(), &PhoneSectionModel::loaded);
    model->start();
    // On failure QTRY_COMPARE runs a bare return, which does not compile in a function that
    // returns a value. The lambda takes that return; the failure is still recorded, and the model
    // is handed back all the same.
    [&] { QTRY_COMPARE(loaded.count(), 1); }();
    return model;
  }
  // A timeout returns from this helper only: the failure is recorded and the calling test goes on.
  void reloadAndWait(PhoneSectionModel& model) {
    QSignalSpy loaded(&model, &PhoneSectionModel::loaded);
    model.reload();
    QTRY_COMPARE(loaded.count(), 1);
  }
  // A reference into the service's live state, for changing data behind the client's back. The id
  // must exist, as the pointer is not checked here.
  local_service::DemoUser& demoUser(qint64 id) { return *_service->state().user(id); }

 private slots:
  // Starts the service without signing in. Several tests first change the demo user, and the
  // session has to pick those values up when it signs in.
  void init() {
    QVERIFY(startService());
    _snacks.clear();
    _opened.clear();
    _openAnswer = true;
  }
  void cleanup() { stopAll(); }

  void phoneStateFromJson_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("parses");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("formatted");
    QTest::addColumn<QString>("national");
    QTest::addColumn<bool>("verified");
    QTest::addColumn<bool>("available");
    QTest::newRow("full") << QByteArray(R"({"phone":"+79001234567","phone_formatted":"+7 900 123-45-67",)"
                                        R"("phone_national":"900 123-45-67","verified":true,"available":true})")
                          << true << "+79001234567" << "+7 900 123-45-67" << "900 123-45-67" << true << true;
    QTest::newRow("nothing") << QByteArray("{}") << true << "" << "" << "" << false << false;
    // An explicit null counts like a missing field: empty text and false.
    QTest::newRow("nulls") << QByteArray(R"({"phone":null,"verified":null,"available":null})") << true << "" << ""
                           << "" << false << false;
    // A field of another type takes its default; the rest stands.
    QTest::newRow("number as a number") << QByteArray(R"({"phone":79001234567,"phone_national":"900"})") << true << ""
                                        << "" << "900" << false << false;
    QTest::newRow("verified as text") << QByteArray(R"({"verified":"yes","available":true})") << true << "" << ""
                                      << "" << false << true;
  }
  void phoneStateFromJson() {
    QFETCH(QByteArray, json);
    QFETCH(bool, parses);
    const std::optional<PhoneState> s = PhoneState::fromJson(QJsonDocument::fromJson(json).object());
    QCOMPARE(s.has_value(), parses);
    if (!s) return;
    QFETCH(QString, phone);
    QFETCH(QString, formatted);
    QFETCH(QString, national);
    // An absent value and an empty text both compare as empty here, which lets the table use plain
    // strings.
    QCOMPARE(s->phone.value_or(QString()), phone);
    QCOMPARE(s->phoneFormatted.value_or(QString()), formatted);
    QCOMPARE(s->phoneNational.value_or(QString()), national);
    QTEST(s->verified, "verified");
    QTEST(s->available, "available");
  }

  // A verification reply without "link" is a parse failure, not a service error.
  void verificationWithoutLink() {
    QVERIFY(signIn(1));
    // failNext also serves for canned successes: status 200 with a chosen body replaces the
    // service's own reply.
    _service->failNext(200, QJsonObject{{"ok", true}}, kVerify);
    const auto outcome = test::awaitTask(repository()->startPhoneVerification());
    QVERIFY(outcome.errorAs<MalformedReplyError>().has_value());
    QVERIFY(!outcome.errorAs<ApiException>().has_value());
  }

  // A user without privacy fields shows "everyone" six times and sends it so;
  // the body carries only the six keys (a name changed elsewhere stays), and
  // the saved values come back in the session's user.
  void privacyDefaultsAndBody() {
    QVERIFY(signIn(1));
    auto model = privacy();
    for (const QString& key : kPrivacyKeys) QCOMPARE(model->value(key), QString("everyone"));
    // Rows follow the order of kPrivacyKeys, so row 0 is the last-seen setting with three choices,
    // and row 3 is privacy_messages with two.
    const QVariantMap first = model->rows().first().toMap();
    QCOMPARE(first.value("label").toString(), QString("Время захода"));
    QCOMPARE(first.value("options").toList().size(), 3);
    QCOMPARE(model->rows().at(3).toMap().value("options").toList().size(), 2);
    // Changed in the service only; the session still holds the old name and bio. If the save sent
    // those along, the checks at the end would find the new ones overwritten.
    demoUser(1).name = "Анна С.";
    demoUser(1).bio = "Новое о себе";
    model->pick("privacy_photo", "contacts");
    model->pick("privacy_discovery", "nobody");
    model->save();
    QTRY_VERIFY(!model->saving());
    QCOMPARE(_snacks, QStringList{"Настройки приватности сохранены"});
    const QJsonObject body = bodyOf(_service->lastRequest(kProfile));
    // Two values were picked, yet six are sent: the untouched ones go out as "everyone".
    QCOMPARE(body.keys().size(), 6);
    for (const QString& key : kPrivacyKeys) QVERIFY2(body.contains(key), qPrintable(key));
    QCOMPARE(body.value("privacy_photo").toString(), QString("contacts"));
    QCOMPARE(body.value("privacy_discovery").toString(), QString("nobody"));
    QCOMPARE(body.value("privacy_messages").toString(), QString("everyone"));
    QCOMPARE(demoUser(1).name, QString("Анна С."));
    QCOMPARE(demoUser(1).bio, QString("Новое о себе"));
    // Reopened: the values of the returned user.
    auto again = privacy();
    QCOMPARE(again->value("privacy_photo"), QString("contacts"));
    QCOMPARE(again->value("privacy_discovery"), QString("nobody"));
    QCOMPARE(again->value("privacy_last_seen"), QString("everyone"));
  }

  // A held value the row does not offer shows its own label and goes back
  // unchanged; once another is picked it is no longer offered.
  void privacyHeldNobody() {
    // Set before signing in, so that the session's user already carries it.
    demoUser(1).privacy["privacy_messages"] = "nobody";
    QVERIFY(signIn(1));
    auto model = privacy();
    QVariantMap row = model->rows().at(3).toMap();
    QCOMPARE(row.value("value").toString(), QString("nobody"));
    QVariantList options = row.value("options").toList();
    // The row's two usual choices plus the held one, placed last.
    QCOMPARE(options.size(), 3);
    QCOMPARE(options.last().toMap().value("label").toString(), QString("Никто"));
    model->pick("privacy_messages", "nobody");  // not one of the row's choices
    model->save();
    QTRY_VERIFY(!model->saving());
    QCOMPARE(bodyOf(_service->lastRequest(kProfile)).value("privacy_messages").toString(), QString("nobody"));
    model->pick("privacy_messages", "contacts");
    row = model->rows().at(3).toMap();
    QCOMPARE(row.value("value").toString(), QString("contacts"));
    QCOMPARE(row.value("options").toList().size(), 2);
  }

  // A second press while saving sends nothing; a failure keeps the picks;
  // picks without saving change nothing.
  void privacyPressesAndFailure() {
    QVERIFY(signIn(1));
    auto model = privacy();
    model->pick("privacy_bio", "nobody");
    // Holds the first save open long enough for the second press to fall inside it.
    _service->delayNext(300, kProfile);
    model->save();
    QVERIFY(model->saving());
    model->save();
    QTRY_VERIFY(!model->saving());
    QCOMPARE(_service->requestCount(kProfile), 1);
    // Set only after the first save has ended, so the fault meets the second one.
    _service->failNext(500, {}, kProfile);
    model->pick("privacy_bio", "contacts");
    model->save();
    QTRY_VERIFY(!model->saving());
    QCOMPARE(_snacks.last(), QString("Не удалось сохранить"));
    QCOMPARE(model->value("privacy_bio"), QString("contacts"));
    // The session keeps "nobody" from the save that succeeded, while the model still shows the
    // unsaved "contacts", ready for another try.
    QCOMPARE(*_client->auth().state().user->privacyBio, QString("nobody"));
    auto unsaved = privacy();
    unsaved->pick("privacy_groups", "contacts");
    // Dropping the model sends nothing: the count stays at two, one for the delayed save and one
    // for the failed one.
    unsaved.reset();
    QCOMPARE(_service->requestCount(kProfile), 2);
  }

  void phoneStates_data() {
    QTest::addColumn<qint64>("user");
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("verified");
    QTest::addColumn<bool>("failLoad");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("field");
    QTest::newRow("no number") << qint64(1) << "" << false << false << "form" << "";
    QTest::newRow("unverified") << qint64(1) << "9001234567" << false << false << "form" << "900 123-45-67";
    QTest::newRow("verified") << qint64(1) << "9001234567" << true << false << "verified" << "900 123-45-67";
    // A verified number does not bring the block back when the service does not offer it to the
    // user.
    QTest::newRow("not offered") << qint64(10) << "9001234567" << true << false << "hidden" << "";
    // The service has a verified number here too, but after a failed load the model shows neither
    // the block nor the number.
    QTest::newRow("failed load") << qint64(1) << "9001234567" << true << true << "hidden" << "";
  }
  void phoneStates() {
    QFETCH(qint64, user);
    QFETCH(QString, number);
    QFETCH(bool, verified);
    QFETCH(bool, failLoad);
    // The demo data keeps ten bare digits; the grouped forms expected in the table, such as 900
    // 123-45-67, are made from them later.
    demoUser(user).phone = number;
    demoUser(user).phoneVerified = verified;
    QVERIFY(signIn(user));
    // Set after signing in and before phone(), so the fault falls on the model's first load.
    if (failLoad) _service->failNext(500, {}, kPhone);
    auto model = phone();
    QTEST(model->mode(), "mode");
    QTEST(model->number(), "field");
    if (model->mode() == "verified") QCOMPARE(model->verifiedNumber(), QString("+7 900 123-45-67"));
  }

  // "phone_formatted" first, else "phone".
  void verifiedNumberFallsBack() {
    QVERIFY(signIn(1));
    // Built by hand, because phone() would load at once and the empty value before the first load
    // could not be checked. The opener may stay empty, as this test never calls verify().
    PhoneSectionModel model(PhoneSectionModel::Deps{repository(), {}});
    QCOMPARE(model.verifiedNumber(), QString());
    // The reply has no "phone_formatted", so the plain number is what remains to show.
    _service->failNext(200, QJsonObject{{"phone", "+79001234567"}, {"verified", true}, {"available", true}}, kPhone);
    QSignalSpy loaded(&model, &PhoneSectionModel::loaded);
    model.start();
    QTRY_COMPARE(loaded.count(), 1);
    QCOMPARE(model.mode(), QString("verified"));
    QCOMPARE(model.verifiedNumber(), QString("+79001234567"));
  }

  // What the user typed survives a reload; the service's number fills only an
  // empty field.
  void fieldAcrossReloads() {
    demoUser(1).phone = "9001234567";
    QVERIFY(signIn(1));
    auto model = phone();
    QCOMPARE(model->number(), QString("900 123-45-67"));
    // Three digits are not a full number, yet the reload must not replace them with the stored
    // one.
    model->edit("901");
    reloadAndWait(*model);
    QCOMPARE(model->number(), QString("901"));
    // Emptying the field gives it back to the service: the next load fills in the stored number.
    model->edit("");
    reloadAndWait(*model);
    QCOMPARE(model->number(), QString("900 123-45-67"));
  }

  // Eleven digits pasted with a leading 8: the ten others, grouped, are sent;
  // the link opens, the bot instruction shows, the page marks the number
  // verified and "Я подтвердил" shows the verified row.
  void pastedNumberVerified() {
    QVERIFY(signIn(1));
    auto model = phone();
    QCOMPARE(model->mode(), QString("form"));
    // 89001234567 loses its leading 8, leaving 9001234567, which is grouped as 900 123-45-67.
    model->edit("89001234567");
    QCOMPARE(model->number(), QString("900 123-45-67"));
    model->verify();
    // Busy is set before verify() returns, so the wait below cannot pass before the work has
    // begun.
    QVERIFY(model->busy());
    QTRY_VERIFY(!model->busy());
    QCOMPARE(model->error(), QString());
    QString sent;
    // The load and its reloads use the same path, so the PATCH is picked out by its method. The
    // exact path also keeps requests to /phone/verify out.
    for (const auto& r : _service->requests())
      if (r.method == "PATCH" && r.path == kPhone) sent = r.json().value("phone").toString();
    QCOMPARE(sent, QString("900 123-45-67"));
    QCOMPARE(_opened.size(), 1);
    QVERIFY(model->linkOpened());
    // The link leads to the local service itself, which lets the test visit it further down.
    QVERIFY(_opened.first().toString().startsWith(_service->baseUrl() + "/verify-phone?code="));
    // Before the bot: the form again, with the first hint.
    reloadAndWait(*model);
    QCOMPARE(model->mode(), QString("form"));
    QVERIFY(!model->linkOpened());
    // Visits the link as a browser would, outside the app's own network client. After this visit
    // the service counts the number as verified, and the next reload shows it.
    QNetworkAccessManager http;
    // Declared after the manager so that it is destroyed first. The manager is the reply's parent
    // and would otherwise delete it before the smart pointer does.
    std::unique_ptr<QNetworkReply> page(http.get(QNetworkRequest(_opened.first())));
    QTRY_VERIFY(page->isFinished());
    QCOMPARE(page->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    reloadAndWait(*model);
    QCOMPARE(model->mode(), QString("verified"));
    QCOMPARE(model->verifiedNumber(), QString("+7 900 123-45-67"));
  }

  void verificationErrors_data() {
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("fault");  // 0 none, 1: 422 without field errors, 2: no link, 3: link not opened
    QTest::addColumn<QString>("error");
    // Five digits instead of ten, with no fault set up.
    QTest::newRow("refused number") << "900 12" << 0 << "Введите номер из десяти цифр.";
    QTest::newRow("refusal without field errors") << "900 123-45-67" << 1 << "Номер занят.";
    QTest::newRow("no link") << "900 123-45-67" << 2 << "Не удалось начать подтверждение.";
    QTest::newRow("link not opened") << "900 123-45-67" << 3 << "Не удалось начать подтверждение.";
  }
  void verificationErrors() {
    QFETCH(QString, number);
    QFETCH(int, fault);
    QVERIFY(signIn(1));
    auto model = phone();
    // The faults are set after phone() has finished loading; a fault on kPhone set earlier would
    // be used up by that load. This one meets the PATCH, the next one the request for the link.
    if (fault == 1) _service->failNext(422, QJsonObject{{"message", "Номер занят."}}, kPhone);
    if (fault == 2) _service->failNext(200, QJsonObject{{"ok", true}}, kVerify);
    if (fault == 3) _openAnswer = false;
    model->edit(number);
    model->verify();
    QTRY_VERIFY(!model->busy());
    QTEST(model->error(), "error");
    QVERIFY(!model->linkOpened());
    // A new attempt clears the text first.
    _openAnswer = true;
    model->edit("9001234567");
    model->verify();
    // Checked before the event loop runs again, so it proves that verify() itself clears the text
    // and does not leave that to the reply.
    QCOMPARE(model->error(), QString());
    QTRY_VERIFY(!model->busy());
    QVERIFY(model->linkOpened());
  }

  // Unlinking empties the field and shows the form; a failure leaves all.
  void unlink() {
    demoUser(1).phone = "9001234567";
    demoUser(1).phoneVerified = true;
    QVERIFY(signIn(1));
    auto model = phone();
    QCOMPARE(model->mode(), QString("verified"));
    _service->failNext(500, {}, kPhone);
    model->unlink();
    // Two requests on this path: the first load and the refused unlinking.
    QTRY_COMPARE(_service->requestCount(kPhone), 2);
    // The service counts a request before the client has handled its reply. As a failed unlinking
    // changes nothing that could be waited for, a short fixed wait lets the reply arrive.
    QTest::qWait(50);
    QCOMPARE(model->mode(), QString("verified"));
    QCOMPARE(model->error(), QString());
    // Created after the first load, so its one signal comes from the unlinking that succeeds.
    QSignalSpy loaded(model.get(), &PhoneSectionModel::loaded);
    model->unlink();
    QTRY_COMPARE(loaded.count(), 1);
    QCOMPARE(model->mode(), QString("form"));
    QCOMPARE(model->number(), QString());
    QVERIFY(demoUser(1).phone.isEmpty());
  }

  void deletionErrors_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("status");  // 0: the service's own answer, -1: no service
    QTest::addColumn<QJsonObject>("body");
    QTest::addColumn<QString>("error");
    QTest::newRow("wrong password") << "wrong" << 0 << QJsonObject() << "Неверный пароль.";
    // An empty password is not stopped in the dialog: it is sent, and the service refuses it.
    QTest::newRow("empty password") << "" << 0 << QJsonObject() << "Неверный пароль.";
    // The right password between blanks is refused, because it is sent exactly as typed.
    QTest::newRow("untrimmed") << " demo12345 " << 0 << QJsonObject() << "Неверный пароль.";
    // A 422 shows the service's message as it stands; the other failures below put a fixed
    // beginning before the reason.
    QTest::newRow("422 without password errors")
        << "demo12345" << 422 << QJsonObject{{"message", "Проверьте поля."}} << "Проверьте поля.";
    QTest::newRow("other status") << "demo12345" << 500 << QJsonObject{{"message", "Сбой"}}
                                  << "Не удалось удалить аккаунт: Сбой";
    QTest::newRow("no connection") << "demo12345" << -1 << QJsonObject()
                                   << "Не удалось удалить аккаунт: Нет соединения с сервером.";
  }
  // The dialog stays with the reason under the field; the session stays.
  void deletionErrors() {
    QFETCH(QString, password);
    QFETCH(int, status);
    QFETCH(QJsonObject, body);
    QVERIFY(signIn(12));
    // The second member is the sign-out callback. Here it must not run, which the signedIn() check
    // below confirms.
    DeleteAccountModel model(DeleteAccountModel::Deps{repository(), [this] { _client->auth().onUnauthorized(); }});
    QSignalSpy deleted(&model, &DeleteAccountModel::deleted);
    if (status > 0) _service->failNext(status, body, kProfile);
    // Stopped only after signing in, so the session exists and just the deletion finds no service.
    if (status < 0) _service->stop();
    model.submit(password);
    // More than the default five seconds, to leave room for the case without a service.
    QTRY_VERIFY_WITH_TIMEOUT(!model.busy(), 20000);
    QTEST(model.error(), "error");
    QCOMPARE(deleted.count(), 0);
    QVERIFY(_client->signedIn());
    // Only the first three cases reach the service's own check; there the body must hold the typed
    // text, blanks included.
    if (status == 0) QCOMPARE(bodyOf(_service->lastRequest(kProfile)).value("password").toString(), password);
  }

  // Enter twice sends one request; success signs out, forgets the token and
  // the account is gone from the service.
  void deletionSucceeds() {
    QVERIFY(signIn(12));
    DeleteAccountModel model(DeleteAccountModel::Deps{repository(), [this] { _client->auth().onUnauthorized(); }});
    QSignalSpy deleted(&model, &DeleteAccountModel::deleted);
    // Keeps the first request open while the second submit comes.
    _service->delayNext(200, kProfile);
    model.submit("demo12345");
    model.submit("demo12345");
    QTRY_COMPARE(deleted.count(), 1);
    QCOMPARE(_service->requestCount(kProfile), 1);
    // Saving the profile uses the same path, so the method is what shows this was a deletion.
    QCOMPARE(_service->lastRequest(kProfile)->method, QByteArray("DELETE"));
    // Signing out and removing the stored token may end after the deleted signal, so both are
    // polled for.
    QTRY_VERIFY(!_client->signedIn());
    QTRY_VERIFY(!_client->store->values.contains(TokenStorage::kKey));
    // The service now has no such user, and none of its tokens leads to that id any more.
    QVERIFY(!_service->state().user(12));
    QVERIFY(!_service->state().tokens.values().contains(12));
  }
};

QTEST_MAIN(TestAccountSettings)
#include "tst_account_settings.moc"
