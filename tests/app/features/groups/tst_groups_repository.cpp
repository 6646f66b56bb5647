/*
 * Calls the groups repository without any page and compares three things: the request body, the
 * reply as the client reads it, and what the local service holds afterwards. Each test gets a new
 * service and a client signed in as user 1, and reaches directly into the service's state to find
 * conversations by name or prepare a case. Those lookups send no request, so the last logged
 * request remains the one made by the repository call under test. Refusals from the service must
 * arrive as ApiException and unreadable replies as MalformedReplyError.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include "core/network/api_client.h"
#include "core/storage/token_storage.h"
#include "features/chats/data/chats_repository.h"
#include "features/groups/data/groups_repository.h"
#include "features/conversation/presentation/settings/conversation_settings_state.h"
#include "local_service/state/conversation_store.h"
#include "local_service/local_service.h"
#include "support/await_task.h"
#include "support/fake_secure_storage.h"

using namespace zelvo;
using local_service::LocalService;
using test::awaitTask;

namespace {

// Text that does not parse gives an empty object and no error, so a slip in an expected body shows
// up only as a failed comparison.
QJsonObject json(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

}  // namespace

// Creation, settings and photo requests against the local service: what is
// sent, and what the service does with it.
class GroupsRepositoryTest : public QObject {
  Q_OBJECT

  std::unique_ptr<LocalService> _service;
  // Shared with the repository, which is why cleanup() lets go of both before the service.
  std::shared_ptr<ApiClient> _api;
  std::unique_ptr<GroupsRepository> _groups;

  // Signs a user in without a login request: the service issues a token, and it is placed in a
  // fake storage under the key TokenStorage reads. The service must be running, as its base URL is
  // needed. It serves user 1 in init() and user 3 where a member's own list is read.
  std::shared_ptr<ApiClient> apiAs(qint64 userId) {
    auto store = std::make_shared<test::FakeSecureStorage>();
    store->values.insert(TokenStorage::kKey, _service->state().issueToken(userId));
    return std::make_shared<ApiClient>(std::make_shared<TokenStorage>(store), _service->baseUrl());
  }
  // Returns the first conversation with that name, or 0 when there is none, so 0 can be checked as
  // a failed lookup.
  qint64 byName(const QString& name) {
    auto& store = _service->state().conversations;
    for (qint64 id : store.conversationIds())
      if (store.conversation(id)->name == name) return id;
    return 0;
  }
  QJsonObject lastBody() { return QJsonDocument::fromJson(_service->lastRequest()->body).object(); }
  // Turns the service's record into the client's type by way of its JSON, as a reply would. The id
  // must exist and the JSON must be readable, since both results are dereferenced unchecked.
  Conversation record(qint64 id) {
    return *Conversation::fromJson(_service->state().conversations.conversationJson(*_service->state().conversations.conversation(id), 1));
  }

 private slots:
  void init() {
    _service = std::make_unique<LocalService>();
    QVERIFY(_service->start());
    _api = apiAs(1);
    _groups = std::make_unique<GroupsRepository>(_api);
  }
  // Undoes init() in reverse: the repository uses the client, and the client talks to the service.
  void cleanup() {
    _groups.reset();
    _api.reset();
    _service.reset();
  }

  // What each page sends for what was typed, and how the service answers it.
  void bodies_data() {
    // For "group" and "groupRaw" the second and third typed values are member ids, not description
    // and address. Expected bodies are compared as JSON objects, so key order does not matter, but
    // an extra or absent key fails the row.
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("target");  // the conversation edited
    QTest::addColumn<QStringList>("typed");  // name, description, address
    QTest::addColumn<QJsonObject>("body");
    QTest::addColumn<int>("status");  // 0: accepted
    QTest::addColumn<QString>("errorField");

    QTest::newRow("group, nobody picked") << "group" << "" << QStringList{" Бег ", "", ""}
                                          << json(R"({"name":"Бег","member_ids":[]})") << 0 << "";
    QTest::newRow("group, two picked in order") << "group" << "" << QStringList{"Бег", "10", "3"}
                                                << json(R"({"name":"Бег","member_ids":[10,3]})") << 0 << "";
    // "groupRaw" skips the trimming, so the blank name reaches the service and its own refusal is
    // tested.
    QTest::newRow("group, blank") << "groupRaw" << "" << QStringList{"  ", "", ""}
                                  << json(R"({"name":"  ","member_ids":[]})") << 422 << "name";
    // An empty address leaves the slug key out altogether; it is not sent as an empty string.
    QTest::newRow("channel, no address") << "channel" << "" << QStringList{"Канал", "", ""}
                                         << json(R"({"name":"Канал","is_public":false})") << 0 << "";
    // The capitals go out as typed, and the service still refuses the address as taken.
    QTest::newRow("channel, taken address") << "channel" << "" << QStringList{"Канал", "", "Zelvo_News"}
                                            << json(R"({"name":"Канал","slug":"Zelvo_News","is_public":false})")
                                            << 422 << "slug";
    QTest::newRow("channel, a user's handle") << "channel" << "" << QStringList{"Канал", "", "anna"}
                                              << json(R"({"name":"Канал","slug":"anna","is_public":false})")
                                              << 422 << "slug";
    QTest::newRow("channel, typed @ kept") << "channel" << "" << QStringList{"Канал", "", "@my_channel"}
                                           << json(R"({"name":"Канал","slug":"@my_channel","is_public":false})")
                                           << 422 << "slug";
    QTest::newRow("group settings kept")
        << "settings" << "Клуб бегунов"
        << QStringList{"Клуб бегунов", "Пробежки по субботам в парке, 8:00", "runners_club"}
        << json(R"({"name":"Клуб бегунов","description":"Пробежки по субботам в парке, 8:00","slug":"runners_club",
                    "is_public":true,"slow_mode_seconds":120,"auto_delete_seconds":0,"is_forum":false})")
        << 0 << "";
    // A description of two spaces is trimmed to "", and both empty fields are sent as "", which
    // tells the service to remove what it holds. The settings not typed here, such as the slow
    // mode of 120 seconds, are sent with their current values.
    QTest::newRow("group settings cleared")
        << "settings" << "Клуб бегунов" << QStringList{"Клуб бегунов", "  ", ""}
        << json(R"({"name":"Клуб бегунов","description":"","slug":"","is_public":true,"slow_mode_seconds":120,
                    "auto_delete_seconds":0,"is_forum":false})")
        << 0 << "";
    QTest::newRow("group settings, @ address")
        << "settings" << "Клуб бегунов" << QStringList{"Клуб бегунов", "", "@runners"}
        << json(R"({"name":"Клуб бегунов","description":"","slug":"@runners","is_public":true,
                    "slow_mode_seconds":120,"auto_delete_seconds":0,"is_forum":false})")
        << 422 << "slug";
    // Here the empty address sends no slug key, unlike in the rows for "Клуб бегунов", where the
    // same input sends "".
    QTest::newRow("group settings, empty name")
        << "settings" << "Фотокружок" << QStringList{"", "Снимаем город по выходным", ""}
        << json(R"({"name":"","description":"Снимаем город по выходным","is_public":false,"slow_mode_seconds":0,
                    "auto_delete_seconds":0,"is_forum":false})")
        << 422 << "name";
    // A channel's change carries neither is_public nor is_forum, which a group's does.
    QTest::newRow("channel settings, new description")
        << "settings" << "Блог Анны" << QStringList{"Блог", " Про бег ", "anna_blog"}
        << json(R"({"name":"Блог","description":"Про бег","slug":"anna_blog","slow_mode_seconds":0,
                    "auto_delete_seconds":0})")
        << 0 << "";
    // An empty description is left out for a channel, so the service keeps the old one, while the
    // group rows send it as "".
    QTest::newRow("channel settings, empty stays unsent")
        << "settings" << "Блог Анны" << QStringList{"Блог Анны", "", "new_blog"}
        << json(R"({"name":"Блог Анны","slug":"new_blog","slow_mode_seconds":0,"auto_delete_seconds":0})") << 0
        << "";
  }
  // Makes the one call that the row names, then checks the sent body before the outcome, so
  // refused rows are held to their exact body too.
  void bodies() {
    QFETCH(QString, op);
    QFETCH(QString, target);
    QFETCH(QStringList, typed);
    QFETCH(QJsonObject, body);
    QFETCH(int, status);
    QFETCH(QString, errorField);

    test::Outcome<Conversation> outcome;
    qint64 id = 0;
    if (op == "group" || op == "groupRaw") {
      QList<qint64> ids;
      // Empty entries stand for nobody picked: "10", "3" become [10, 3], and two empty strings
      // become [].
      for (const QString& s : typed.mid(1))
        if (!s.isEmpty()) ids.append(s.toLongLong());
      outcome = awaitTask(_groups->createGroup(op == "group" ? typed[0].trimmed() : typed[0], ids));
    } else if (op == "channel") {
      const QString slug = typed[2].trimmed();
      // std::nullopt is what keeps the slug key out of the body.
      outcome = awaitTask(_groups->createChannel(typed[0], false, slug.isEmpty() ? std::nullopt : std::optional(slug)));
    } else {
      id = byName(target);
      QVERIFY(id);
      // The settings page's own state object works out the change from the stored record and the
      // typed text. Only changeFor() is called on it, so empty Deps are enough.
      ConversationSettingsState page(ConversationSettingsState::Deps{}, record(id));
      outcome = awaitTask(_groups->updateConversation(id, page.changeFor(typed[0], typed[1], typed[2])));
    }
    QCOMPARE(lastBody(), body);
    if (status == 0) {
      QVERIFY(outcome.ok());
      if (op == "settings") {
        // "" removed what was held; no key left it alone.
        const auto* held = _service->state().conversations.conversation(id);
        QCOMPARE(held->description, body.contains("description") ? body["description"].toString()
                                                                   : held->description);
        // The reply may lack a slug where the service holds an empty string; value_or() makes the
        // two compare equal.
        QCOMPARE(outcome.value->slug.value_or(QString()), held->slug);
        QCOMPARE(outcome.value->description.value_or(QString()), held->description);
      } else {
        QCOMPARE(outcome.value->myRole, std::optional<QString>("owner"));
      }
    } else {
      const auto e = outcome.errorAs<ApiException>();
      // Checked first, because the exception pointer is dereferenced in the lines after it.
      QVERIFY(e);
      QCOMPARE(e->statusCode(), std::optional<int>(status));
      QVERIFY(e->errorFor(errorField));
    }
  }

  // A reply without a readable conversation fails, but not as an ApiException.
  void malformedReplies_data() {
    QTest::addColumn<QString>("op");
    QTest::addColumn<bool>("notJson");
    // Five operations with two kinds of bad reply give ten rows. One kind is not JSON at all, the
    // other is valid JSON whose data is a list of numbers and not a conversation.
    for (const char* op : {"group", "channel", "update", "upload", "remove"}) {
      QTest::newRow(QByteArray(op) + ", not JSON") << QString(op) << true;
      QTest::newRow(QByteArray(op) + ", no data") << QString(op) << false;
    }
  }
  void malformedReplies() {
    QFETCH(QString, op);
    QFETCH(bool, notJson);
    const qint64 id = byName("Клуб бегунов");
    // The fault is set on the parent path, so one line serves the five operations, whose own paths
    // lie below it.
    if (notJson) _service->malformedNext("/api/v1/conversations");
    else _service->failNextRaw(200, R"({"data":[1,2]})", "application/json", "/api/v1/conversations");
    test::Outcome<Conversation> outcome;
    if (op == "group") outcome = awaitTask(_groups->createGroup("Бег", {}));
    if (op == "channel") outcome = awaitTask(_groups->createChannel("Канал", true, std::nullopt));
    if (op == "update") outcome = awaitTask(_groups->updateConversation(id, ConversationSettingsChange{"Бег"}));
    if (op == "upload") outcome = awaitTask(_groups->uploadAvatar(id, local_service::ConversationStore::demoPng(0x3366cc, 64), "a.png"));
    if (op == "remove") outcome = awaitTask(_groups->removeAvatar(id));
    QVERIFY(!outcome.ok());
    // The service did not refuse anything, so callers must be able to tell this case from an
    // ApiException, which carries a status code and field errors.
    QVERIFY(!outcome.errorAs<ApiException>());
    QVERIFY(outcome.errorAs<MalformedReplyError>());
  }

  // The creator owns it; the picked members have it in their lists, heard of
  // through the creation message; someone who blocked the creator is left out.
  void createdGroupReachesMembers() {
    // Blocks are kept under the user who blocks: user 5 has blocked user 1, the creator.
    _service->state().blocks[5].insert(1);
    const auto created = awaitTask(_groups->createGroup("Пробежка", {3, 5, 1, 999}));
    QVERIFY(created.ok());
    const auto* c = _service->state().conversations.conversation(created.value->id);
    // Of the picked 3, 5, 1 and 999 only 3 is added: 5 has blocked the creator, 1 is already in as
    // owner, and 999 is dropped without failing the request. That leaves 1 and 3.
    QCOMPARE(c->members.size(), 2);
    QCOMPARE(c->member(1)->role, QString("owner"));
    QVERIFY(c->isMember(3) && !c->isMember(5));
    QCOMPARE(c->messages.last()->event, QString("group_created"));
    // Asks the service again as user 3, so the group is seen through the member's own list. The
    // temporary repository lives to the end of the statement, by which time the task has been
    // awaited.
    const auto theirs = awaitTask(ChatsRepository(apiAs(3)).list());
    QVERIFY(theirs.ok());
    QVERIFY(std::any_of(theirs.value->begin(), theirs.value->end(),
                        [&](const Conversation& x) { return x.id == created.value->id; }));
  }

  // Plain members may not edit; owners and admins may, and the changes of
  // slow mode and auto-deletion are logged.
  void settingsRights() {
    // User 1 is a plain member here, so both the settings and the photo are refused with 403.
    const auto member = awaitTask(_groups->updateConversation(byName("Книжный клуб"), {"Книги"}));
    QCOMPARE(member.errorAs<ApiException>()->statusCode(), std::optional<int>(403));
    QCOMPARE(awaitTask(_groups->uploadAvatar(byName("Книжный клуб"), local_service::ConversationStore::demoPng(0x3366cc, 64), "a.png"))
                 .errorAs<ApiException>()
                 ->statusCode(),
             std::optional<int>(403));
    const qint64 photo = byName("Фотокружок");  // the user is an admin there
    // The two std::nullopt values leave description and address unsent, which is why the old
    // description is still there in the reply. 30 is the slow mode and 3600 the auto-deletion,
    // both in seconds.
    ConversationSettingsChange change{"Фото", std::nullopt, std::nullopt, true, 30, 3600, true};
    const auto saved = awaitTask(_groups->updateConversation(photo, change));
    QVERIFY(saved.ok());
    QCOMPARE(saved.value->slowModeSeconds, std::optional<qint64>(30));
    QCOMPARE(saved.value->autoDeleteSeconds, std::optional<qint64>(3600));
    QVERIFY(saved.value->isForum && saved.value->isPublic);
    QCOMPARE(saved.value->description, std::optional<QString>("Снимаем город по выходным"));
    QStringList log;
    for (const auto& e : _service->state().conversations.conversation(photo)->adminLog) log << e.action;
    // The log is compared whole and in order, so the new name, the public flag and the forum flag
    // must add no entries of their own.
    QCOMPARE(log, (QStringList{"slow_mode_set", "auto_delete_set"}));
  }

  // The photo is served from the service's own origin; removing it clears it.
  void photoUploadAndRemoval() {
    const qint64 id = byName("Клуб бегунов");
    const QByteArray png = local_service::ConversationStore::demoPng(0x3366cc, 64);
    const auto uploaded = awaitTask(_groups->uploadAvatar(id, png, "photo.png"));
    QVERIFY(uploaded.ok());
    QVERIFY(uploaded.value->avatarUrl);
    const QUrl url(*uploaded.value->avatarUrl);
    QVERIFY(_api->isServiceOrigin(url));
    // The upload is a multipart form with a single part named "avatar". The bytes must arrive
    // unchanged, under the file name that was given.
    const auto part = _service->lastRequest()->multipart();
    QCOMPARE(part.size(), 1);
    QCOMPARE(part[0].name, QString("avatar"));
    QCOMPARE(part[0].fileName, QString("photo.png"));
    QCOMPARE(part[0].data, png);
    // The service files the photo under the last segment of its URL path: for a path ending in
    // "/x.png" the key is "x.png".
    QCOMPARE(_service->state().conversations.files.value(url.path().section('/', -1)).data, png);

    // The name still ends in .png but the content is plain text, so the 422 shows that the service
    // judges the bytes and not the name.
    const auto notImage = awaitTask(_groups->uploadAvatar(id, "hello", "photo.png"));
    QCOMPARE(notImage.errorAs<ApiException>()->statusCode(), std::optional<int>(422));

    const auto removed = awaitTask(_groups->removeAvatar(id));
    QVERIFY(removed.ok());
    // After removal the reply carries no URL at all, so the client has no old address left to
    // load.
    QVERIFY(!removed.value->avatarUrl);
  }
};

// No window is involved, so a core application without a GUI is enough for the event loop that the
// requests need.
QTEST_GUILESS_MAIN(GroupsRepositoryTest)
#include "tst_groups_repository.moc"
