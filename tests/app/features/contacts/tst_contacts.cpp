// Contacts: the record, the repository, the screen's list, invitations and
// the address-book import, against the local service.
#include <QDesktopServices>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include "app/core/widgets/kit_window.h"
#include "core/network/api_client.h"
#include "core/settings/settings_notifiers.h"
#include "core/theme/theme_controller.h"
#include "core/widgets/overlays/overlays.h"
#include "features/contacts/application/contact_invite.h"
#include "features/contacts/data/address_book.h"
#include "features/contacts/data/contacts_repository.h"
#include "features/contacts/presentation/contacts_screen.h"
#include "local_service/state/contacts_store.h"
#include "support/await_task.h"
#include "support/shots.h"
#include "support/signed_in_test.h"

using namespace zelvo;
using local_service::ContactsStore;
using local_service::DemoContact;

namespace {

// The exact path of the list itself. listLoads compares against it whole, so requests to
// /contacts/import and /contacts/imported do not count as loads.
constexpr const char* kContacts = "/api/v1/contacts";

// An address book that answers as the test says.
class FakeAddressBook : public AddressBook {
 public:
  // The fields are set before the model runs. deps(_book) hands the model this same object through
  // a shared pointer, so what a test sets here is what the import meets.
  bool granted = true;
  bool throwOnRead = false;
  QList<AddressBookContact> contacts;
  int reads = 0;
  bool available() const override { return true; }
  QCoro::Task<bool> requestReadPermission() override { co_return granted; }
  QCoro::Task<QList<AddressBookContact>> readAll() override {
    ++reads;
    // Thrown inside a coroutine, the exception is kept in the returned task and comes out where
    // the caller awaits it, not at the call. The "read fails" row of the import relies on the
    // model catching it there.
    if (throwOnRead) throw std::runtime_error("address book failed");
    co_return contacts;
  }
};

// Catches the addresses handed to the system.
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> urls;
 public slots:
  // Has to be a slot with this exact name: QDesktopServices finds the handler's method by the
  // string "handle" at run time, so a rename would compile and then catch nothing.
  void handle(const QUrl& url) { urls.append(url); }
};

// Reads through the model's public roles in row order, the section heading included. The positions
// in the result are therefore the row numbers that invite() and the row checks use.
QStringList titles(const ContactsScreenModel& m) {
  QStringList out;
  for (int i = 0; i < m.rowCount(); ++i) out << m.data(m.index(i), ContactsScreenModel::TitleRole).toString();
  return out;
}
// Gives the row kinds "registered", "header" and "invite" in order, so one comparison checks both
// the sections and their sequence.
QStringList kinds(const ContactsScreenModel& m) {
  QStringList out;
  for (int i = 0; i < m.rowCount(); ++i) out << m.data(m.index(i), ContactsScreenModel::KindRole).toString();
  return out;
}

}  // namespace

// Qt Test calls init and cleanup around each data row as well as each plain test, so a case may
// alter the stored contacts or leave a prepared failure without reaching the next one. The class
// is the QObject that Qt Test drives, and takes the signed-in client and service from its second
// base.
class TestContacts : public QObject, test::SignedInTest {
  Q_OBJECT

  std::shared_ptr<FakeAddressBook> _book;
  QList<QUrl> _opened;
  // What the injected opener reports back. False plays a system in which nothing takes the
  // address, yet the address is still recorded in _opened.
  bool _openResult = true;

  // Builds the model's collaborators by hand. Without an argument the model gets NoAddressBook, so
  // importing is unavailable unless a test passes a book. The lambdas hold this and a raw pointer
  // to the session, so a model made from them must not outlive the test's client.
  ContactsScreenModel::Deps deps(std::shared_ptr<AddressBook> book = {}) {
    ContactsScreenModel::Deps d;
    d.repository = _client->container->readShared(contactsRepositoryProvider);
    d.addressBook = book ? book : std::make_shared<NoAddressBook>();
    d.baseUrl = QStringLiteral("https://zelvo.example");
    AuthController* auth = &_client->auth();
    // Asks the session at the moment of the call instead of copying the user now, so an invitation
    // names whoever is signed in when it is written.
    d.me = [auth] { return auth->state().user; };
    d.open = [this](const QUrl& url) {
      _opened << url;
      return _openResult;
    };
    return d;
  }
  // The list loads (not the import and forget beside them).
  int listLoads() const {
    int n = 0;
    for (const auto& r : _service->requests())
      if (r.method == "GET" && r.path == kContacts) ++n;
    return n;
  }
  // A reference into the service's own list for user 1, the one init signs in. Changing it changes
  // what the next load returns, but a model that has already loaded keeps its rows.
  QList<DemoContact>& stored() { return ContactsStore::of(*_service)->contactsOf(1); }

 private slots:
  void init() {
    QVERIFY(startSignedIn(1));
    _book = std::make_shared<FakeAddressBook>();
    _opened.clear();
    // Restored because inviteRows can leave it false, and the test object is the same one for all
    // the tests.
    _openResult = true;
  }
  void cleanup() { stopAll(); }

  void record_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("parses");
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("phone");  // "-" for none
    QTest::addColumn<qint64>("userId");  // 0: none
    QTest::newRow("defaults") << QByteArray(R"({"id":1})") << true << "" << "manual" << "-" << qint64(0);
    QTest::newRow("full") << QByteArray(R"({"id":2,"name":"x","display_name":"Мама","source":"import","phone":"+7 1",
        "user":{"id":5,"name":"Дарья"}})") << true << "Мама" << "import" << "+7 1" << qint64(5);
    QTest::newRow("nulls") << QByteArray(R"({"id":3,"name":null,"display_name":null,"source":null,"phone":null,"user":null})")
                           << true << "" << "manual" << "-" << qint64(0);
    QTest::newRow("user not an object") << QByteArray(R"({"id":4,"user":"boris"})") << true << "" << "manual" << "-"
                                        << qint64(0);
    // For rows that do not parse, the remaining columns are only fillers: record() returns before
    // it reads them.
    QTest::newRow("no id") << QByteArray(R"({"display_name":"a"})") << false << "" << "" << "" << qint64(0);
    QTest::newRow("id as text") << QByteArray(R"({"id":"1"})") << false << "" << "" << "" << qint64(0);
    // A JSON number is not enough for an id; it has to be whole, so 1.5 is turned down like the
    // text "1" above.
    QTest::newRow("id with fraction") << QByteArray(R"({"id":1.5})") << false << "" << "" << "" << qint64(0);
    // Only the id fails a contact; another odd field takes its default.
    QTest::newRow("name not text") << QByteArray(R"({"id":1,"name":7})") << true << "" << "manual" << "-" << qint64(0);
    // The number is not turned into text: the phone counts as absent, while the display name
    // beside it is still kept.
    QTest::newRow("phone not text") << QByteArray(R"({"id":1,"phone":79000000000,"display_name":"Мама"})") << true
                                    << "Мама" << "manual" << "-" << qint64(0);
    // An object without an id is no user, so the contact is kept as one that is not registered,
    // and its source survives.
    QTest::newRow("user object not a user") << QByteArray(R"({"id":1,"user":{"name":"no id"},"source":"import"})")
                                            << true << "" << "import" << "-" << qint64(0);
  }
  void record() {
    QFETCH(QByteArray, json);
    QFETCH(bool, parses);
    const std::optional<Contact> c = Contact::fromJson(QJsonDocument::fromJson(json).object());
    QCOMPARE(c.has_value(), parses);
    if (!parses) return;
    QTEST(c->displayName, "displayName");
    QTEST(c->source, "source");
    QTEST(c->phone.value_or(QStringLiteral("-")), "phone");
    QTEST(c->user ? c->user->id : qint64(0), "userId");
  }

  // The screen's body over what the service holds.
  void body_data() {
    QTest::addColumn<QString>("shape");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QStringList>("kinds");
    QTest::newRow("empty") << "empty" << "empty" << QStringList{};
    QTest::newRow("only registered") << "registered" << "list" << QStringList{"registered", "registered"};
    QTest::newRow("only unregistered") << "unregistered" << "list" << QStringList{"header", "invite", "invite"};
    QTest::newRow("demo") << "demo" << "list"
                          << QStringList{"registered", "registered", "registered", "registered", "header", "invite",
                                         "invite", "invite"};
    // The reply has two records and the second lacks an id. One invite row is left under its
    // heading, which makes two rows, and the load still ends in "list" and not in "error".
    QTest::newRow("a contact without an integer id is left out") << "bad id" << "list"
                                                                 << QStringList{"header", "invite"};
    QTest::newRow("service down") << "500" << "error" << QStringList{};
  }
  void body() {
    QFETCH(QString, shape);
    if (shape == "empty") stored().clear();
    // The comma keeps both steps under the one condition. Dropping the contacts without a user
    // leaves the four registered ones of the demo list, and resize(2) then cuts them to two. The
    // filter has to come first, or the cut could keep contacts of the wrong kind.
    if (shape == "registered") stored().removeIf([](const DemoContact& c) { return c.userId == 0; }), stored().resize(2);
    if (shape == "unregistered") stored().removeIf([](const DemoContact& c) { return c.userId != 0; }), stored().resize(2);
    if (shape == "bad id")
      _service->failNextRaw(200, R"({"data":[{"id":1,"display_name":"a"},{"display_name":"без id"}]})",
                            "application/json", kContacts);
    if (shape == "500") _service->failNext(500, {}, kContacts);
    // The store and the prepared replies are settled before this point, because load() sends its
    // request straight to the service and takes whatever it finds there.
    ContactsScreenModel model(deps());
    QCOMPARE(model.state(), QString("loading"));
    // The task succeeds even in the "500" row: a failed request ends up in state(), not as an
    // exception out of load(). The same holds for the other loads in this class.
    QVERIFY(test::awaitTask(model.load()).ok());
    QTEST(model.state(), "state");
    QTEST(kinds(model), "kinds");
    // The heading carries the number of contacts below it, here the two that resize left.
    if (shape == "unregistered")
      QCOMPARE(titles(model).first(), QString("Ещё не в zelvo — можно пригласить (2)"));
  }

  // Registered rows carry the contact's own name for the person, "@username"
  // when there is one, and are tappable only with an open-chat action.
  void registeredRows() {
    ContactsScreenModel model(deps());
    QVERIFY(test::awaitTask(model.load()).ok());
    // Registered people come first, then the heading at row 4, then those to invite at rows 5 to
    // 7. The row numbers in this test, inviteRows and embeddedScreen depend on this demo order.
    QCOMPARE(titles(model), (QStringList{"Боря (работа)", "Гриша", "Илья Волков", "Ксюша",
                                          "Ещё не в zelvo — можно пригласить (3)", "Мама", "Сосед Пётр", "Тётя Оля"}));
    auto cell = [&](int row, int role) { return model.data(model.index(row), role); };
    QCOMPARE(cell(0, ContactsScreenModel::SubtitleRole).toString(), QString("@boris"));
    // The row's title is the contact's own "Боря (работа)", while the account keeps its name
    // "Борис Петров" in the model; the one does not overwrite the other.
    QCOMPARE(model.contacts().at(0).user->name, QString("Борис Петров"));
    QCOMPARE(cell(2, ContactsScreenModel::SubtitleRole).toString(), QString());  // no user name
    QCOMPARE(cell(0, ContactsScreenModel::UserIdRole).toDouble(), 2.0);
    QCOMPARE(cell(5, ContactsScreenModel::SubtitleRole).toString(), QString("+7 (900) 123-45-67"));
    // This contact has no phone, so the subtitle falls back to a fixed text instead of staying
    // blank as it does for the registered row 2.
    QCOMPARE(cell(7, ContactsScreenModel::SubtitleRole).toString(), QString("Ещё не в zelvo"));
    QCOMPARE(cell(0, ContactsScreenModel::TappableRole).toBool(), false);
    model.setCanOpenChat(true);
    // Asked again on the same row without another load: the role follows the flag at once. The
    // invite row below stays untappable, since it has no user to open a chat with.
    QCOMPARE(cell(0, ContactsScreenModel::TappableRole).toBool(), true);
    QCOMPARE(cell(5, ContactsScreenModel::TappableRole).toBool(), false);
  }

  // A failed load shows the retry; the retry loads again, keeping the rows
  // in place when nothing changed.
  void retryAfterFailure() {
    _service->failNext(503, {}, kContacts);
    ContactsScreenModel model(deps());
    QVERIFY(test::awaitTask(model.load()).ok());
    QCOMPARE(model.state(), QString("error"));
    QVERIFY(test::awaitTask(model.load()).ok());
    QCOMPARE(model.state(), QString("list"));
    // The spies are made only after the list is back, because moving from the error to the rows
    // may well rebuild the model. Just the third load, whose reply is the same as the second, has
    // to leave the rows alone.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QVERIFY(test::awaitTask(model.load()).ok());
    QCOMPARE(resets.count() + removed.count(), 0);
    // The failed request counts too: one failure, the retry, and the repeat that changed nothing.
    QCOMPARE(_service->requestCount(kContacts), 3);
  }

  void numbers_data() {
    QTest::addColumn<QString>("phone");  // "-" for none
    QTest::addColumn<QString>("number");  // "-" for none
    QTest::newRow("formatted") << "+7 (900) 123-45-67" << "+79001234567";
    // Digits are gathered from the whole text and the marks dropped, so 8900 and the 1 after "x="
    // join into 89001. Without this the "?" would begin the query of the sms address too early.
    QTest::newRow("query marks") << "8900?x=1" << "89001";
    QTest::newRow("fragment and amp") << "+1#2&3" << "+123";
    QTest::newRow("plus after blanks") << "  +44 20" << "+4420";
    // A plus counts only when nothing but blanks stands before it. Here a 7 comes first, so the
    // plus is dropped and the digits stay.
    QTest::newRow("plus inside") << "7+900" << "7900";
    QTest::newRow("no digits") << "абв?" << "-";
    QTest::newRow("empty") << "" << "-";
    QTest::newRow("none") << "-" << "-";
  }
  void numbers() {
    QFETCH(QString, phone);
    // "-" stands for an absent value in both directions, which lets the table tell a missing phone
    // from an empty one. Both have to end without a number.
    const std::optional<QString> n =
        contact_invite::smsNumber(phone == "-" ? std::nullopt : std::optional<QString>(phone));
    QTEST(n.value_or("-"), "number");
  }

  // The text, the link and what is handed to the system, for a user with and
  // without a user name; the body is percent-encoded.
  void inviteTexts_data() {
    QTest::addColumn<QString>("username");  // "" for none
    QTest::addColumn<QString>("text");
    QTest::newRow("with user name") << "anna"
                                    << "Привет! Это Анна Смирнова — я в Zelvo. Пиши мне сюда: https://zelvo.example/@anna";
    // Without a user name there is no personal link to give, so the text leaves out the person's
    // name as well and points to the bare site address.
    QTest::newRow("without") << "" << "Привет! Я в Zelvo — заходи: https://zelvo.example";
  }
  void inviteTexts() {
    QFETCH(QString, username);
    QFETCH(QString, text);
    User me;
    me.id = 1;
    me.name = "Анна Смирнова";
    if (!username.isEmpty()) me.username = username;
    QCOMPARE(contact_invite::text("https://zelvo.example", me), text);
    const QUrl url = contact_invite::smsUrl("+79001234567", text);
    QCOMPARE(url.scheme(), QString("sms"));
    QCOMPARE(url.path(), QString("+79001234567"));
    const QByteArray encoded = url.toEncoded();
    // The plus of the number must stay as it is, while the body is UTF-8 in percent form: %D0%9F
    // is the letter П that opens the greeting.
    QVERIFY(encoded.startsWith("sms:+79001234567?body=%D0%9F"));
    QVERIFY(!encoded.contains(' '));
    // The link's own colon and slashes are encoded inside the body, so they cannot be taken for
    // parts of the sms address. Decoding in the next check has to give back the very same text.
    QVERIFY(encoded.contains("https%3A%2F%2Fzelvo.example"));
    QCOMPARE(QUrlQuery(url).queryItemValue("body", QUrl::FullyDecoded), text);
  }

  // A row's invitation: no number, a number the system takes, and one it
  // does not; a number with "?" keeps the address whole.
  void inviteRows_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("handled");
    QTest::addColumn<QString>("snack");
    QTest::addColumn<QString>("number");
    QTest::newRow("formatted number") << 5 << true << "" << "+79001234567";
    QTest::newRow("number with a query") << 6 << true << "" << "89001";
    // The address is built and handed over before the failure is known, so a number is expected
    // here together with the message.
    QTest::newRow("nothing handles sms") << 5 << false << "Не удалось открыть сообщения." << "+79001234567";
    // Nothing is handed to the opener in this case, and the empty number column makes inviteRows()
    // stop before it reads the first opened address.
    QTest::newRow("no phone") << 7 << true << "У контакта нет номера." << "";
  }
  void inviteRows() {
    QFETCH(int, row);
    QFETCH(bool, handled);
    QFETCH(QString, number);
    _openResult = handled;
    ContactsScreenModel model(deps());
    QVERIFY(test::awaitTask(model.load()).ok());
    QSignalSpy snacks(&model, &ContactsScreenModel::snack);
    model.invite(row);
    QFETCH(QString, snack);
    QCOMPARE(snacks.count(), snack.isEmpty() ? 0 : 1);
    if (!snack.isEmpty()) QCOMPARE(snacks.at(0).at(0).toString(), snack);
    QCOMPARE(_opened.size(), number.isEmpty() ? 0 : 1);
    if (number.isEmpty()) return;
    QCOMPARE(_opened.first().path(), number);
    // Exactly one query item, the body. A "?" left in the number would have shifted the boundary
    // between path and query.
    QCOMPARE(QUrlQuery(_opened.first()).queryItems().size(), 1);
    QVERIFY(QUrlQuery(_opened.first()).queryItemValue("body", QUrl::FullyDecoded).endsWith("/@anna"));
  }

  // Without injected openers the address goes to the system's handler.
  void inviteReachesTheSystem() {
    UrlCatcher catcher;
    // The application hands sms addresses to this object for the time of the test, so no real
    // messaging program is started by the invitation.
    QDesktopServices::setUrlHandler("sms", &catcher, "handle");
    // The screen's own wiring: the container's repository and session, the
    // system's opener.
    ContactsScreenModel app;
    QVERIFY(test::awaitTask(app.load()).ok());
    QSignalSpy snacks(&app, &ContactsScreenModel::snack);
    app.invite(5);
    // Taken off before the checks that follow, because a failed QCOMPARE returns from the function
    // at once and skips the rest.
    QDesktopServices::unsetUrlHandler("sms");
    QCOMPARE(snacks.count(), 0);
    QCOMPARE(catcher.urls.size(), 1);
    QCOMPARE(catcher.urls.first().path(), QString("+79001234567"));
    // The link starts with the service's own address here, since the screen's default wiring is
    // used and not the fixed base address from deps().
    QVERIFY(QUrlQuery(catcher.urls.first()).queryItemValue("body", QUrl::FullyDecoded).endsWith(_service->baseUrl() + "/@anna"));
  }

  // Flattens people into one entry per number: 2 + 1 + 0 + 1 gives four. A blank name becomes no
  // name but keeps its number, a person without numbers disappears, and other names keep their
  // blanks, as " Петя " shows.
  void entries() {
    const QList<AddressBookContact> book{{"Мама", {"+7 900 1", "8 900 2"}}, {"   ", {"+7 900 3"}}, {"Без номера", {}},
                                         {" Петя ", {"+7 900 4"}}};
    const QList<AddressBookEntry> expected{{QString("Мама"), "+7 900 1"},
                                           {QString("Мама"), "8 900 2"},
                                           {std::nullopt, "+7 900 3"},
                                           {QString(" Петя "), "+7 900 4"}};
    QCOMPARE(AddressBook::entriesOf(book), expected);
    const QJsonObject body = ContactsRepository::importBody(expected);
    const QJsonArray list = body.value("contacts").toArray();
    QCOMPARE(list.size(), 4);
    // A missing name is left out of the request altogether, not sent as null or as an empty text.
    QVERIFY(!list.at(2).toObject().contains("name"));
    QCOMPARE(list.at(3).toObject().value("name").toString(), QString(" Петя "));
  }

  // Each way an import ends: its message, and a reload only after a request.
  void import_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("snack");
    QTest::addColumn<bool>("reloads");
    QTest::newRow("refused") << "refused" << "Без доступа к контактам найти знакомых не выйдет." << false;
    QTest::newRow("no numbers") << "empty" << "В книжке нет номеров." << false;
    QTest::newRow("read fails") << "throw" << "Не удалось загрузить контакты." << false;
    // The request went out but was refused, so nothing can have changed and the list is not
    // fetched again. Only a successful reply leads to a reload, even one that matched nobody.
    QTest::newRow("request fails") << "500" << "Не удалось загрузить контакты." << false;
    QTest::newRow("nobody matched") << "nobody" << "Никого из книжки в zelvo пока нет." << true;
    // A reply that lacks the count is read as zero matches and not as a failure.
    QTest::newRow("reply without matched") << "no matched" << "Никого из книжки в zelvo пока нет." << true;
    QTest::newRow("two matched") << "two" << "Нашли знакомых: 2" << true;
  }
  void import() {
    QFETCH(QString, setup);
    _book->granted = setup != "refused";
    _book->throwOnRead = setup == "throw";
    if (setup == "nobody" || setup == "no matched" || setup == "500") _book->contacts = {{"Незнакомец", {"+7 999 0"}}};
    // Two people with three numbers between them: the request carries three entries, while the
    // message counts the two matches reported by the service. The blank name checks that such an
    // entry still goes out, without a name.
    if (setup == "two") _book->contacts = {{"Вера", {"+7 900 100-00-03", "+7 999 1"}}, {"  ", {"89001000006"}}};
    if (setup == "500") _service->failNext(500, {}, "/api/v1/contacts/import");
    if (setup == "no matched")
      _service->failNextRaw(200, R"({"ok":true})", "application/json", "/api/v1/contacts/import");
    ContactsScreenModel model(deps(_book));
    QVERIFY(model.importAvailable());
    QVERIFY(test::awaitTask(model.load()).ok());
    // Taken after the first load, so that the later comparison sees only the loads caused by the
    // import.
    const int loads = listLoads();
    QSignalSpy snacks(&model, &ContactsScreenModel::snack);
    QSignalSpy states(&model, &ContactsScreenModel::stateChanged);
    QVERIFY(test::awaitTask(model.runImport()).ok());
    // One message per import, whichever way it ends; a failed read or request must not add a
    // second one.
    QCOMPARE(snacks.count(), 1);
    QTEST(snacks.at(0).at(0).toString(), "snack");
    QVERIFY(states.count() >= 2);  // busy on, busy off
    QVERIFY(!model.busy());
    QFETCH(bool, reloads);
    // An exact count, so a reload too many fails the test just like a missing one.
    QCOMPARE(listLoads(), loads + (reloads ? 1 : 0));
    if (setup == "two") {
      const QJsonArray sent = _service->lastRequest("/api/v1/contacts/import")->json().value("contacts").toArray();
      QCOMPARE(sent.size(), 3);
      QCOMPARE(sent.at(1).toObject().value("name").toString(), QString("Вера"));
      QVERIFY(!sent.at(2).toObject().contains("name"));
      QVERIFY(titles(model).contains("Вера"));
    }
  }

  // Removing the imported contacts fails once and then succeeds. The failure is silent and keeps
  // the rows; the second run reports the removal and the list no longer has them.
  void forget() {
    ContactsScreenModel model(deps(_book));
    QVERIFY(test::awaitTask(model.load()).ok());
    QSignalSpy snacks(&model, &ContactsScreenModel::snack);
    // Holds for the next request to this path only, which is why the second runForget() below gets
    // through.
    _service->failNext(500, {}, "/api/v1/contacts/imported");
    QVERIFY(test::awaitTask(model.runForget()).ok());
    QCOMPARE(snacks.count(), 0);
    QVERIFY(titles(model).contains("Ксюша"));
    QVERIFY(test::awaitTask(model.runForget()).ok());
    QCOMPARE(snacks.count(), 1);
    QCOMPARE(snacks.at(0).at(0).toString(), QString("Импортированные контакты удалены."));
    // Imported contacts go from both sections: Ксюша was a registered row and Сосед Пётр an invite
    // row. Мама stays, so the removal does not sweep the whole list.
    QVERIFY(!titles(model).contains("Ксюша"));
    QVERIFY(!titles(model).contains("Сосед Пётр"));
    QVERIFY(titles(model).contains("Мама"));
  }

  // Where there is no address book, nothing of the import runs.
  void noAddressBook() {
    ContactsScreenModel model(deps());
    QVERIFY(!model.importAvailable());
    QVERIFY(test::awaitTask(model.runImport()).ok());
    QVERIFY(test::awaitTask(model.runForget()).ok());
    QCOMPARE(_service->requestCount("/api/v1/contacts/"), 0);
    QVERIFY(!_client->container->read(addressBookProvider).available());
  }

  // The chat list's form: its mode bar, a tap on a registered contact opens
  // the chat, "К чатам" goes back; "Пригласить" reports when nothing takes
  // the address.
  void embeddedScreen() {
    // Inside the two functions, parent is the root item that holds opened and backs. The test
    // reads both through window.root to see what the screen reported.
    test::KitWindow window(QSize(380, 700), R"(
        property var opened: []
        property int backs: 0
        ContactsScreen {
            objectName: "screen"
            anchors.fill: parent
            embedded: true
            openChatAction: function(userId) { parent.opened = parent.opened.concat([userId]) }
            backAction: function() { parent.backs += 1 }
        }
    )");
    // Waits until the item exists and is visible, then clicks its centre in scene coordinates. The
    // checking macro returns from this lambda only, so after a failed wait the test function
    // itself still goes on.
    auto click = [&](const char* name) {
      QQuickItem* target = nullptr;
      QTRY_VERIFY2((target = window.find(name)) && target->isVisible(), name);
      const QPointF c = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
      QTest::mouseClick(&window.window, Qt::LeftButton, {}, c.toPoint());
    };
    QTRY_VERIFY(window.find("contactRow_0"));
    QVERIFY(window.find("contactsModeBar")->isVisible());
    QCOMPARE(window.find("contactsBackButton")->property("tooltip").toString(), QString("К чатам"));
    QCOMPARE(window.find("contactsModeTitle")->property("text").toString(), QString("Контакты"));
    QVERIFY(!window.find("contactsMenuButton")->isVisible());
    QCOMPARE(window.find("contactTitle_0")->property("text").toString(), QString("Боря (работа)"));
    click("contactRow_1");
    QTRY_COMPARE(window.root->property("opened").toList().size(), 1);
    // Row 1 is the second registered contact, and what arrives is the id of the user, 4, not the
    // row number.
    QCOMPARE(window.root->property("opened").toList().first().toDouble(), 4.0);
    click("contactsBackButton");
    QCOMPARE(window.root->property("backs").toInt(), 1);
    // No handler for sms: here the system takes nothing.
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("sms", &catcher, "handle");
    click("contactInvite_5");
    QDesktopServices::unsetUrlHandler("sms");
    QCOMPARE(catcher.urls.size(), 1);
    // Still one: the invite button sits in a row, but pressing it must not open a chat as well.
    QCOMPARE(window.root->property("opened").toList().size(), 1);
  }

  // The list, its empty and failed states draw in both themes, wide and
  // narrow (pictures of them when ZELVO_SHOT_DIR names a folder).
  void render_data() {
    QTest::addColumn<QString>("theme");
    QTest::addColumn<int>("width");
    QTest::newRow("light wide") << "light" << 420;
    QTest::newRow("dark wide") << "dark" << 420;
    QTest::newRow("light narrow") << "light" << 300;
    QTest::newRow("dark narrow") << "dark" << 300;
  }
  void render() {
    QFETCH(QString, theme);
    QFETCH(int, width);
    const QString tag = theme + (width > 350 ? "-wide" : "-narrow");
    // The theme is set once the window exists, and finishBlend() ends the colour transition at
    // once, so the picture does not catch colours halfway between two themes.
    auto grab = [&](test::KitWindow& w, const QString& name) {
      if (ThemeController* t = ThemeController::instance()) {
        t->setModeName(theme);
        t->finishBlend();
      }
      QVERIFY(test::look(w.window, name + "-" + tag, 150));
    };
    const QByteArray embedded = R"(
        ContactsScreen { anchors.fill: parent; embedded: true; openChatAction: function(id) {}; backAction: function() {} }
    )";
    {
      // The braces close this window before the stored contacts change. Each state gets a new
      // window whose screen loads afresh, so the pictures do not depend on one another.
      test::KitWindow w(QSize(width, 640), embedded);
      QTRY_VERIFY(w.find("contactRow_0"));
      grab(w, "contacts-embedded");
      // The invitations' heading is read to its end, its count included, at any width.
      QList<QQuickItem*> headings;
      // A lambda cannot name itself, so it receives itself as the first argument to walk down the
      // tree. It follows childItems(), the visual children, and skips headings that are not
      // visible.
      auto collect = [&headings](auto&& self, QQuickItem* item) -> void {
        if (item->objectName() == QLatin1String("contactsSectionHeader") && item->isVisible()) headings.append(item);
        for (QQuickItem* child : item->childItems()) self(self, child);
      };
      collect(collect, w.window.contentItem());
      // Without this an empty list would let the loop below pass while checking nothing.
      QVERIFY(!headings.isEmpty());
      for (QQuickItem* h : headings) {
        QVERIFY2(!h->property("truncated").toBool(), qPrintable(h->property("text").toString()));
        // The heading's lower edge has to lie within its parent, so text that wraps at width 300
        // must make the row taller instead of running into the next one.
        QVERIFY(h->parentItem()->height() >= h->y() + h->height());
      }
    }
    stored().clear();
    {
      test::KitWindow w(QSize(width, 640), embedded);
      QTRY_VERIFY(w.find("contactsEmpty") && w.find("contactsEmpty")->isVisible());
      grab(w, "contacts-empty");
    }
    // Prepared after the earlier windows are gone, so the failure is spent on the load of the
    // window opened next.
    _service->failNext(500, {}, kContacts);
    {
      test::KitWindow w(QSize(width, 640), embedded);
      QTRY_VERIFY(w.find("contactsRetry") && w.find("contactsRetry")->isVisible());
      grab(w, "contacts-error");
    }
  }

  // A reply for a screen that is gone changes nothing.
  void screenGoneMidLoad() {
    auto model = std::make_unique<ContactsScreenModel>(deps());
    _service->delayNext(200, kContacts);
    // Only starts the load, without waiting for it, so that the model can be destroyed while its
    // request is still on the way.
    model->start();
    model.reset();
    QTRY_COMPARE(_service->requestCount(kContacts), 1);
    // Outlasts the delay of 200, so the late reply arrives while the test still runs. There is
    // nothing left to compare: the test passes if the reply does not touch the destroyed model.
    QTest::qWait(300);
  }
};

// Sets up an application with a GUI, which embeddedScreen and render need for their windows. The
// moc file is included below because the classes with Q_OBJECT are declared in this source and not
// in a header.
QTEST_MAIN(TestContacts)
#include "tst_contacts.moc"
