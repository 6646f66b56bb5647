/*
 * Runs the conversation repository, its cached header record and the attachment picker against a
 * local service, and checks both what comes back and what the service logged of the request.
 * init() starts the service, makes a group of 40 messages and clears the log before the test
 * function runs, so what a test finds in the log is its own traffic. Calls to the repository are
 * coroutines; awaitTask() runs one to its end and hands back an outcome with a value or an error.
 * The builders of queries, forms, times and patches are static and are checked by their return
 * value. A table in a _data() function feeds the function of the same name, one row at a time.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

#include "features/conversation/data/attachment_picker.h"
#include "core/network/reply_format_error.h"
#include "app/features/conversation/feed_fixture.h"
#include "support/fake_file_dialogs.h"

using namespace zelvo;
using test::awaitTask;
using Query = QList<QPair<QString, QString>>;

// Lets the list of pairs travel through a QtTest column. The alias is needed because the comma
// inside QPair would split the macro's argument in two.
Q_DECLARE_METATYPE(Query)

class TestConversationRepository : public QObject {
  Q_OBJECT

  test::FeedFixture _f;
  // The group init() made for the running test; 0 until then.
  qint64 _cid = 0;

  // Reads the ids from the service's own store, newest first, so a test can compare a reply with
  // what the service really holds.
  QList<qint64> someIds() { return _f.visibleIds(_cid); }

 private slots:
  // The order matters: the group needs a running service, and the log is cleared last so that
  // set-up leaves no trace in it. When the QVERIFY fails, QtTest skips the test function.
  void init() {
    QVERIFY(_f.start());
    _cid = _f.makeGroup(40);
    _f.service->clearLog();
  }
  // QtTest calls this after a failed row too, so the next init() finds the fixture stopped.
  void cleanup() { _f.stop(); }

  // In the three id columns 0 means "not given", and messagesQuery() turns it into an empty
  // optional. The expected pairs are listed in the order the parameters come out: limit, before,
  // around, topic_id.
  void messagesQuery_data() {
    QTest::addColumn<int>("topic");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("around");
    QTest::addColumn<Query>("expected");
    QTest::newRow("newest") << 0 << 0 << 0 << Query{{"limit", "30"}};
    QTest::newRow("topic") << 7 << 0 << 0 << Query{{"limit", "30"}, {"topic_id", "7"}};
    QTest::newRow("before") << 0 << 1234 << 0 << Query{{"limit", "30"}, {"before", "1234"}};
    QTest::newRow("around and topic") << 7 << 0 << 99 << Query{{"limit", "30"}, {"around", "99"}, {"topic_id", "7"}};
    // The builder does not choose between the cursors: given 5 and 6 it passes on both.
    QTest::newRow("both cursors") << 0 << 5 << 6 << Query{{"limit", "30"}, {"before", "5"}, {"around", "6"}};
  }
  // Copies the parameters into a list of pairs, values as text, so the comparison covers order as
  // well as content and a numeric 30 equals "30".
  void messagesQuery() {
    QFETCH(int, topic);
    QFETCH(int, before);
    QFETCH(int, around);
    QFETCH(Query, expected);
    auto opt = [](int v) { return v ? std::optional<qint64>(v) : std::nullopt; };
    const QueryParams q = ConversationRepository::messagesQuery(opt(topic), opt(before), opt(around));
    Query got;
    for (auto it = q.begin(); it != q.end(); ++it) got << qMakePair(it.key(), it.value().toString());
    QCOMPARE(got, expected);
  }

  // With 40 messages and a limit of 30 the pages hold 30 and 10. The cursor is the id of the
  // oldest message on the first page and is exclusive: were it inclusive, the second page would
  // hold 11.
  void pagesFromTheService() {
    const QList<qint64> all = someIds();
    auto first = awaitTask(_f.repository->messages(_cid));
    QVERIFY(first.ok());
    QCOMPARE(first.value->messages.size(), 30);
    QCOMPARE(first.value->messages.first().id, all.first());
    QVERIFY(first.value->hasMore);
    QCOMPARE(first.value->nextBefore, std::optional<qint64>(first.value->messages.last().id));
    auto request = _f.service->lastRequest(_f.messagesPath(_cid));
    QVERIFY(request);
    // Comparing the whole query string also proves that an absent topic or cursor is left out
    // rather than sent empty.
    QCOMPARE(request->query.toString(), QString("limit=30"));

    auto older = awaitTask(_f.repository->messages(_cid, std::nullopt, first.value->nextBefore));
    QVERIFY(older.ok());
    QCOMPARE(older.value->messages.size(), 10);
    QVERIFY(!older.value->hasMore);
    QCOMPARE(older.value->messages.last().id, all.last());
  }

  // The last two columns count only in rows where ok is true, since pageParsing() stops at a
  // rejected page.
  void pageParsing_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("hasMore");
    QTest::addColumn<qint64>("nextBefore");  // 0: none
    QTest::newRow("bare") << QByteArray(R"({"data":[]})") << true << false << qint64(0);
    QTest::newRow("nulls") << QByteArray(R"({"data":[],"has_more":null,"next_before":null})") << true << false << qint64(0);
    QTest::newRow("cursor") << QByteArray(R"({"data":[],"has_more":true,"next_before":77})") << true << true << qint64(77);
    // The parser keeps has_more as it came, even with no cursor to go on with. It is the messages
    // controller that ends paging in that case.
    QTest::newRow("more without cursor") << QByteArray(R"({"data":[],"has_more":true})") << true << true << qint64(0);
    QTest::newRow("data object") << QByteArray(R"({"data":{}})") << false << false << qint64(0);
    QTest::newRow("no data") << QByteArray(R"({"has_more":false})") << false << false << qint64(0);
    // Only a "data" that is no list fails a page; the rest takes its default.
    QTest::newRow("bad item") << QByteArray(R"({"data":[{"id":"x"}]})") << true << false << qint64(0);
    // A cursor sent as text is not converted: "5" reads as no cursor, not as 5.
    QTest::newRow("cursor text") << QByteArray(R"({"data":[],"next_before":"5"})") << true << false << qint64(0);
    // Likewise the number 1 does not pass for true.
    QTest::newRow("more as number") << QByteArray(R"({"data":[],"has_more":1})") << true << false << qint64(0);
  }
  void pageParsing() {
    QFETCH(QByteArray, json);
    QFETCH(bool, ok);
    QFETCH(bool, hasMore);
    QFETCH(qint64, nextBefore);
    const auto page = MessagePage::fromJson(QJsonDocument::fromJson(json).object());
    QCOMPARE(page.has_value(), ok);
    // A rejected page has no fields to compare, and reading through the empty optional would be
    // undefined.
    if (!page) return;
    QCOMPARE(page->hasMore, hasMore);
    QCOMPARE(page->nextBefore, nextBefore ? std::optional<qint64>(nextBefore) : std::nullopt);
  }

  // What goes over the wire for each operation.
  void bodies_data() {
    // Ids exist only once the fixture runs, so the rows carry placeholders that bodies() fills in:
    // {c} the conversation, {m} its newest message, {s} a sticker, {o} a poll option. In a body
    // they stand without quotes, so the ids are expected as JSON numbers.
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");  // compact JSON, or "" for none
    QTest::newRow("send plain") << "send" << QByteArray("POST") << "/conversations/{c}/messages"
                                << QByteArray(R"({"body":"Привет"})");
    QTest::newRow("send reply in topic") << "sendReply" << QByteArray("POST") << "/conversations/{c}/messages"
                                         << QByteArray(R"({"body":"Да","parent_id":{m},"quote":"Цитата","topic_id":3})");
    QTest::newRow("contact") << "contact" << QByteArray("POST") << "/conversations/{c}/messages"
                             << QByteArray(R"({"contact_user_id":3})");
    QTest::newRow("poll") << "poll" << QByteArray("POST") << "/conversations/{c}/poll"
                          << QByteArray(R"({"allows_multiple":false,"correct_option":1,"is_quiz":true,"options":["А","Б"],"question":"Вопрос?"})");
    // Without a correct option the key is missing altogether, not sent as null.
    QTest::newRow("poll without correct") << "pollPlain" << QByteArray("POST") << "/conversations/{c}/poll"
                                          << QByteArray(R"({"allows_multiple":true,"is_quiz":false,"options":["А","Б"],"question":"В"})");
    QTest::newRow("edit") << "edit" << QByteArray("PATCH") << "/messages/{m}" << QByteArray(R"({"body":"Новое"})");
    QTest::newRow("delete") << "delete" << QByteArray("DELETE") << "/messages/{m}" << QByteArray("");
    QTest::newRow("pin") << "pin" << QByteArray("POST") << "/messages/{m}/pin" << QByteArray("");
    QTest::newRow("react add") << "reactAdd" << QByteArray("POST") << "/messages/{m}/reactions"
                               << QByteArray(R"({"emoji":"👍"})");
    // The path names just the message, so the emoji to take away has to go in the body, even for a
    // DELETE.
    QTest::newRow("react remove carries a body") << "reactRemove" << QByteArray("DELETE") << "/messages/{m}/reactions"
                                                 << QByteArray(R"({"emoji":"👍"})");
    QTest::newRow("read") << "read" << QByteArray("POST") << "/conversations/{c}/read"
                          << QByteArray(R"({"last_read_message_id":{m}})");
    QTest::newRow("typing") << "typing" << QByteArray("POST") << "/conversations/{c}/typing" << QByteArray("");
    // Clearing a draft is a PUT with an empty text, which differs from a request with no body.
    QTest::newRow("draft") << "draft" << QByteArray("PUT") << "/conversations/{c}/draft" << QByteArray(R"({"text":""})");
    QTest::newRow("forward") << "forward" << QByteArray("POST") << "/messages/{m}/forward"
                             << QByteArray(R"({"conversation_id":{c}})");
    QTest::newRow("sticker") << "sticker" << QByteArray("POST") << "/conversations/{c}/stickers"
                             << QByteArray(R"({"sticker_id":{s}})");
    QTest::newRow("vote") << "vote" << QByteArray("POST") << "/poll-options/{o}/vote" << QByteArray("");
  }
  // Goes in four steps: make what the operation needs, clear the log, run the one operation,
  // compare the first logged request with the row. A new row needs a branch in the chain below, or
  // nothing is sent.
  void bodies() {
    QFETCH(QString, operation);
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    ConversationRepository& r = *_f.repository;
    const qint64 m = someIds().first();
    qint64 stickerId = 0, optionId = 0;
    // The sticker id is looked up in the service's own packs, here the first sticker of the first
    // pack.
    if (operation == "sticker") {
      auto packs = awaitTask(_f.api->get("/stickers"));
      QVERIFY(packs.ok());
      stickerId = qint64(packs.value->value("data").toArray().at(0)["stickers"].toArray().at(0)["id"].toDouble());
    }
    // A vote needs an existing option, so a poll is created first and its first option taken.
    if (operation == "vote") {
      auto poll = awaitTask(r.createPoll(_cid, "Вопрос", {"А", "Б"}, false, false));
      QVERIFY(poll.ok() && poll.value->poll);
      optionId = poll.value->poll->options.first().id;
    }
    // Must come after the look-ups above: the check below reads the first request in the log,
    // which would otherwise be the sticker list or the new poll.
    _f.service->clearLog();
    // Stays true for "sendReply", whose outcome is not looked at: the service refuses the topic,
    // but the request has gone out by then and can still be compared.
    bool ok = true;
    if (operation == "send") ok = awaitTask(r.send(_cid, "Привет")).ok();
    else if (operation == "sendReply") awaitTask(r.send(_cid, "Да", m, QString("Цитата"), 3));  // topic refused: no forum
    else if (operation == "contact") ok = awaitTask(r.sendContact(_cid, 3)).ok();
    else if (operation == "poll") ok = awaitTask(r.createPoll(_cid, "Вопрос?", {"А", "Б"}, false, true, 1)).ok();
    else if (operation == "pollPlain") ok = awaitTask(r.createPoll(_cid, "В", {"А", "Б"}, true, false)).ok();
    else if (operation == "edit") ok = awaitTask(r.edit(m, "Новое")).ok();  // the newest is the user's own
    else if (operation == "delete") ok = awaitTask(r.deleteMessage(m)).ok();
    else if (operation == "pin") ok = awaitTask(r.togglePinMessage(m)).ok();
    else if (operation == "reactAdd") ok = awaitTask(r.react(m, "👍", true)).ok();
    else if (operation == "reactRemove") ok = awaitTask(r.react(m, "👍", false)).ok();
    else if (operation == "read") ok = awaitTask(r.markRead(_cid, m)).ok();
    else if (operation == "typing") ok = awaitTask(r.typing(_cid)).ok();
    else if (operation == "draft") ok = awaitTask(r.saveDraft(_cid, "")).ok();
    else if (operation == "forward") ok = awaitTask(r.forward(m, _cid)).ok();
    else if (operation == "sticker") ok = awaitTask(_f.stickers->send(_cid, stickerId)).ok();
    else if (operation == "vote") ok = awaitTask(r.votePoll(optionId)).ok();
    QVERIFY(ok);
    // The inserted values are plain numbers without braces, so the order of the replacements does
    // not matter.
    path.replace("{c}", QString::number(_cid)).replace("{o}", QString::number(optionId)).replace("{m}", QString::number(m));
    body.replace("{m}", QByteArray::number(m)).replace("{c}", QByteArray::number(_cid)).replace("{s}", QByteArray::number(stickerId));
    const auto request = _f.service->requests().first();
    QCOMPARE(request.method, method);
    // The rows leave out the "/api/v1" prefix, which the client puts before every path compared
    // here.
    QCOMPARE(request.path, "/api/v1" + path);
    if (body.isEmpty()) {
      QVERIFY(request.body.isEmpty());
    } else {
      QCOMPARE(request.header("content-type"), QByteArray("application/json"));
      // Both sides are parsed and written again in compact form, so spacing and key order do not
      // count, while values and their types do.
      QCOMPARE(QJsonDocument::fromJson(request.body).toJson(QJsonDocument::Compact),
               QJsonDocument::fromJson(body).toJson(QJsonDocument::Compact));
    }
  }

  // The type "all" means no filter and is left out, so an empty text with "all" gives an empty
  // query.
  void searchQuery_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("expected");
    QTest::newRow("nothing") << "" << "all" << "";
    // Text is percent-encoded as UTF-8: the first letter is the two bytes D0 BF and becomes
    // %D0%BF.
    QTest::newRow("text") << "привет" << "all" << "q=%D0%BF%D1%80%D0%B8%D0%B2%D0%B5%D1%82";
    QTest::newRow("type only") << "" << "photo" << "type=photo";
    // A bare plus in a query is commonly read as a space, so it has to go out as %2B.
    QTest::newRow("both, plus escaped") << "a+b" << "link" << "q=a%2Bb&type=link";
  }
  void searchQuery() {
    QFETCH(QString, query);
    QFETCH(QString, type);
    QFETCH(QString, expected);
    QCOMPARE(ApiClient::encodeQuery(ConversationRepository::searchQuery(query, type)), expected);
  }

  void scheduledAtIsUtcWithMilliseconds() {
    // POSIX counts offsets west of UTC as positive, hence the minus for a zone in the east.
    // tzset() makes the C library read the variable again.
    qputenv("TZ", "UTC-3");  // three hours east of UTC
    tzset();
    // Built without a zone, the value is in local time, so it must be created after the zone is
    // set. 20:30 less three hours gives 17:30 UTC.
    const QDateTime local(QDate(2026, 12, 14), QTime(20, 30));
    QCOMPARE(ConversationRepository::utcIso(local), QString("2026-12-14T17:30:00.000Z"));
    // The zone belongs to the whole process, so it is put aside again for the tests that follow.
    qunsetenv("TZ");
    tzset();
  }

  // An absent optional leaves its key out of the patch, while an empty string is a value and is
  // sent: the second case carries an empty emoji. The extra parentheses keep the commas of the
  // initializer list from splitting the macro's arguments.
  void topicBodies() {
    QCOMPARE(ConversationRepository::topicPatch(std::nullopt, std::nullopt, std::nullopt, true),
             (QJsonObject{{"is_closed", true}}));
    QCOMPARE(ConversationRepository::topicPatch(QString("Имя"), QString(""), 3, std::nullopt),
             (QJsonObject{{"name", "Имя"}, {"emoji", ""}, {"color", 3}}));
  }

  void attachmentsStreamFromDisk_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("hasBody");
    QTest::newRow("caption trimmed") << "  подпись " << true;
    QTest::newRow("blank caption") << "   " << false;
    QTest::newRow("empty caption") << "" << false;
  }
  // Sends two files with a caption and reads the parts back as the service got them. A caption
  // with text after trimming becomes a part of its own before the files, so there are three parts;
  // a blank one adds none and leaves two.
  void attachmentsStreamFromDisk() {
    QFETCH(QString, caption);
    QFETCH(bool, hasBody);
    QTemporaryDir dir;
    // One name has letters outside ASCII and a known extension. The other has quotes, a backslash
    // and an extension with no known type, which falls back to application/octet-stream.
    const QString a = dir.filePath("отчёт.pdf"), b = dir.filePath("say \"hi\" \\ ok.unknownext");
    for (const QString& p : {a, b}) {
      QFile f(p);
      QVERIFY(f.open(QIODevice::WriteOnly));
      // The content is the file's own path, so the data of a part shows which file it came from.
      // The QFile closes at the end of the loop body, which flushes the text before anything reads
      // it.
      f.write(p.toUtf8());
    }
    QList<PickedAttachment> files{*AttachmentPicker::fromPath(a), *AttachmentPicker::fromPath(b)};
    // Picking by path loads nothing into memory; the content is read from disk for the upload.
    QVERIFY(files[0].bytes.isEmpty());
    const MultipartForm form = ConversationRepository::attachmentsForm(caption, files);
    QCOMPARE(form.parts().first().isFile(), !hasBody);
    auto sent = awaitTask(_f.repository->sendAttachments(_cid, caption, files));
    QVERIFY(sent.ok());
    QCOMPARE(sent.value->attachments.size(), 2);
    const auto parts = _f.service->lastRequest(_f.messagesPath(_cid))->multipart();
    QCOMPARE(parts.size(), hasBody ? 3 : 2);
    if (hasBody) QCOMPARE(parts[0].data, QByteArray("подпись"));
    // The files follow the caption part, so the first one is at index 1 when there is a caption
    // and at 0 otherwise.
    const auto& pdf = parts[hasBody ? 1 : 0];
    QCOMPARE(pdf.name, QString("attachments[]"));
    QCOMPARE(pdf.fileName, QString("отчёт.pdf"));
    QCOMPARE(pdf.contentType, QByteArray("application/pdf"));
    QCOMPARE(pdf.data, a.toUtf8());
    QCOMPARE(parts.last().contentType, QByteArray("application/octet-stream"));
    // Quotes and backslashes in a name arrive as they were.
    QCOMPARE(parts.last().fileName, QString("say \"hi\" \\ ok.unknownext"));
  }

  // The four operations want an object or a list under "data"; the text the test replies with is
  // neither.
  void malformedReplyIsNotAnApiException_data() {
    QTest::addColumn<QString>("operation");
    QTest::newRow("show") << "show";
    QTest::newRow("messages") << "messages";
    QTest::newRow("send") << "send";
    QTest::newRow("pins") << "pins";
  }
  // A 200 reply of the wrong shape ends in a ReplyFormatError, so callers can tell it from a
  // refusal by the service. Its what() still gives the generic text, which can be shown to the
  // user as it is.
  void malformedReplyIsNotAnApiException() {
    QFETCH(QString, operation);
    _f.service->failNextRaw(200, R"({"data":"nope"})", "application/json");
    test::Outcome<bool> outcome;
    // The operations return different value types, so this generic lambda awaits any of them and
    // keeps just the error. The bool in the outcome's type is a filler.
    auto run = [&](auto task) {
      auto o = awaitTask(std::move(task));
      outcome.error = o.error;
    };
    if (operation == "show") run(_f.repository->show(_cid));
    else if (operation == "messages") run(_f.repository->messages(_cid));
    else if (operation == "send") run(_f.repository->send(_cid, "x"));
    else run(_f.repository->pins(_cid));
    QVERIFY(outcome.error);
    QVERIFY(!outcome.errorAs<ApiException>());
    const auto e = outcome.errorAs<ReplyFormatError>();
    QVERIFY(e);
    QCOMPARE(QString::fromStdString(e->what()), ApiException::genericText());
  }

  // The message in the service's error body is what the exception carries to the caller.
  void failuresAreApiExceptions() {
    _f.service->failNext(403, {{"message", "Нельзя"}});
    auto o = awaitTask(_f.repository->send(_cid, "x"));
    QCOMPARE(o.errorAs<ApiException>()->message(), QString("Нельзя"));
  }

  // The save is started but not awaited, and its request is held back. refresh() has to wait for
  // it: a read that overtook the save would bring back a record without the new draft.
  void draftSavesSettleBeforeAHeaderRead() {
    ConversationHeader header(_f.repository, _cid);
    _f.service->delayNext(300, QStringLiteral("/api/v1/conversations/%1/draft").arg(_cid));
    _f.repository->saveDraft(_cid, "черновик");
    header.refresh();
    QTRY_VERIFY(header.isLoaded());
    QCOMPARE(header.value()->draft, std::optional<QString>("черновик"));
  }

  // A read still waiting for the record when its header goes ends with a
  // failure the caller catches, rather than leave its frame (and whatever
  // the caller's frame holds) suspended for ever.
  void headerGoesWhileAReadWaits() {
    // Held by pointer so that the header can be destroyed in the middle of the test.
    auto header = std::make_unique<ConversationHeader>(_f.repository, _cid);
    _f.service->delayNext(300, QStringLiteral("/api/v1/conversations/%1").arg(_cid));
    std::optional<test::Outcome<Conversation>> outcome;
    // The coroutine takes what it needs as parameters, which are copied into its frame, instead of
    // capturing it. The pointer is filled in whichever way the read ends.
    auto read = [](QCoro::Task<Conversation> task, std::optional<test::Outcome<Conversation>>* out) -> QCoro::Task<> {
      out->emplace(co_await test::detail::capture<Conversation>(std::move(task)));
    };
    QCoro::Task<> reading = read(header->get(), &outcome);
    header.reset();
    QTRY_VERIFY(outcome);
    QVERIFY(outcome->errorAs<ApiException>());
    // Destroying the header causes no second request for the record.
    QTRY_COMPARE(_f.service->requestCount(QStringLiteral("/api/v1/conversations/%1").arg(_cid)), 1);
  }

  // The name is changed in the service's store behind the header's back. get() goes on returning
  // the held record without a request until refresh() succeeds.
  void headerIsCachedUntilRefreshed() {
    ConversationHeader header(_f.repository, _cid);
    auto first = awaitTask(header.get());
    QVERIFY(first.ok());
    QCOMPARE(first.value->name, QString("Тестовая группа"));
    QCOMPARE(header.value()->name, QString("Тестовая группа"));
    // The count so far, against which the second get() must add nothing.
    const int shows = _f.service->requestCount(QStringLiteral("/api/v1/conversations/%1").arg(_cid));
    _f.conversations().conversation(_cid)->name = "Другое имя";
    auto again = awaitTask(header.get());
    QCOMPARE(again.value->name, QString("Тестовая группа"));
    QCOMPARE(_f.service->requestCount(QStringLiteral("/api/v1/conversations/%1").arg(_cid)), shows);
    // A failing refresh keeps the record shown.
    _f.service->failNext(500);
    header.refresh();
    // Waits for the failing request to reach the service, so that the failure is used up by this
    // refresh and not by the next one.
    QTRY_VERIFY(_f.service->requestCount(QStringLiteral("/api/v1/conversations/%1").arg(_cid)) > shows);
    QTRY_COMPARE(header.value()->name, QString("Тестовая группа"));
    header.refresh();
    QTRY_COMPARE(header.value()->name, QString("Другое имя"));
  }

  void picker_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QStringList>("chosen");  // "!" prefix: unreadable
    QTest::addColumn<QStringList>("names");
    // The order of choice is kept, not sorted by name, and a file without an extension is
    // accepted.
    QTest::newRow("three files in order") << "files" << QStringList{"b.txt", "a.png", "c"} << QStringList{"b.txt", "a.png", "c"};
    QTest::newRow("cancel") << "files" << QStringList{} << QStringList{};
    // An unreadable file is dropped quietly and the readable ones still come through.
    QTest::newRow("unreadable left out") << "files" << QStringList{"a.txt", "!gone.txt"} << QStringList{"a.txt"};
    QTest::newRow("only unreadable") << "files" << QStringList{"!gone.txt"} << QStringList{};
    QTest::newRow("image") << "image" << QStringList{"фото.jpg"} << QStringList{"фото.jpg"};
    QTest::newRow("image cancelled") << "image" << QStringList{} << QStringList{};
    QTest::newRow("video") << "video" << QStringList{"clip.mp4"} << QStringList{"clip.mp4"};
  }
  // Creates the chosen files in a temporary directory, lets a fake dialog answer with their paths
  // and compares the picked names. Cancelling and finding nothing readable both succeed with an
  // empty list.
  void picker() {
    QFETCH(QString, operation);
    QFETCH(QStringList, chosen);
    QFETCH(QStringList, names);
    QTemporaryDir dir;
    auto dialogs = std::make_shared<test::FakeFileDialogs>();
    QStringList paths;
    for (QString name : chosen) {
      // A marked name loses its "!" and is still handed to the picker, but no file is written for
      // it. "!gone.txt" thus becomes a path that leads nowhere.
      const bool missing = name.startsWith('!');
      if (missing) name.remove(0, 1);
      const QString path = dir.filePath(name);
      if (!missing) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(name.toUtf8());
      }
      paths << path;
    }
    // Both answers are prepared: the list for pickFiles() and a single path for the image and
    // video pickers, where an empty optional means cancelled.
    dialogs->nextPaths = paths;
    dialogs->nextPath = paths.isEmpty() ? std::nullopt : std::optional<QString>(paths.first());
    AttachmentPicker picker(dialogs);
    test::Outcome<QList<PickedAttachment>> result;
    if (operation == "files") result = awaitTask(picker.pickFiles());
    else if (operation == "image") result = awaitTask(picker.pickImage());
    else result = awaitTask(picker.pickVideo());
    QVERIFY(result.ok());
    QStringList got;
    for (const auto& p : *result.value) {
      got << p.name;
      QVERIFY(p.isOnDisk());
      QVERIFY(p.bytes.isEmpty());  // streamed when sent
    }
    QCOMPARE(got, names);
    // The picker takes paths from the dialog and does not have it read the contents.
    QVERIFY(!dialogs->contentsRead);
    if (operation == "image") QVERIFY(dialogs->lastExtensions.contains("jpg"));
    if (operation == "video") QVERIFY(dialogs->lastExtensions.contains("mp4"));
  }

  // With no dialog at hand, picking behaves like a cancelled choice.
  void pickerWithoutDialogIsEmpty() {
    AttachmentPicker picker(nullptr);
    QVERIFY(awaitTask(picker.pickFiles()).value->isEmpty());
  }
};

// Gives the tests an event loop without a GUI. The moc output is included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestConversationRepository)
#include "tst_conversation_repository.moc"
