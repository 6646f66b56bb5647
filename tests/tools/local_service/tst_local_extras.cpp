// The local service's stickers, polls, topics, scheduled messages and
// stories, over HTTP, read back with the client's own record parsers.
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QWebSocket>
#include <QtTest>

#include "core/models/message.h"
#include "core/models/sticker.h"
#include "core/models/topic.h"
#include "core/models/user.h"
#include "features/stories/data/story.h"
#include "local_service/local_service.h"
#include "local_service/realtime/realtime_server.h"
#include "local_service/state/scheduled_poster.h"
#include "local_service/state/sticker_store.h"
#include "local_service/state/stories_store.h"

using namespace Qt::Literals::StringLiterals;
using local_service::LocalService;
using local_service::RealtimeServer;

namespace {

// Ids of users in the demo data the service starts with. kAnna is the default caller of call(),
// and pollMessage() renders messages from her point of view, so a test that names no user speaks
// for her.
constexpr qint64 kAnna = 1;   // the main demo user
constexpr qint64 kBoris = 2;
constexpr qint64 kEmptyStoriesAuthor = 5;  // the demo author without stories
constexpr qint64 kIlya = 8;   // a plain member of the forum

// What call() hands back, copied out of the network reply before that is released. A default Reply
// has status 0, which is what a timed-out request yields, so it fails a comparison with a real
// HTTP status.
struct Reply {
  int status = 0;
  QByteArray body;
  QByteArray contentType;
  // A body that is not a JSON object gives an empty object here, and list() and record() then come
  // back empty as well. Check status where an empty answer must be told from a failed one.
  QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
  // The service wraps its payload in "data": an array for collections, read here, and an object
  // for one record, read by record().
  QJsonArray list() const { return json().value(QLatin1String("data")).toArray(); }
  QJsonObject record() const { return json().value(QLatin1String("data")).toObject(); }
};

// Encodes text as a single path segment. toPercentEncoding leaves only letters, digits and -._~ as
// they are, so "cats & dogs/2" becomes "cats%20%26%20dogs%2F2" and its slash cannot split the
// path.
QString segment(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

// A private-user channel as the client holds it: every event name seen.
class ChannelListener {
 public:
  // Connects and subscribes without further calls: the server's greeting brings a socket id, the
  // handler answers with a signed subscribe frame, and the confirmation sets _subscribed. The
  // handler keeps a reference to the server, so the listener must go before the service does; as a
  // local of a test function it does, since cleanup() runs later.
  ChannelListener(RealtimeServer& server, qint64 userId) {
    QObject::connect(&_socket, &QWebSocket::textMessageReceived, [this, &server, userId](const QString& text) {
      const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
      const QString event = frame.value(QLatin1String("event")).toString();
      if (event == QLatin1String("pusher:connection_established")) {
        // "data" is itself a string of JSON inside the JSON frame, hence the second parse.
        const QJsonObject data =
            QJsonDocument::fromJson(frame.value(QLatin1String("data")).toString().toUtf8()).object();
        const QString channel = QStringLiteral("private-user.%1").arg(userId);
        // The signature covers both the socket id and the channel name, so the subscription cannot
        // be prepared before the greeting has arrived.
        const QString socketId = data.value(QLatin1String("socket_id")).toString();
        const QJsonObject subscribe{{"event", "pusher:subscribe"},
                                    {"data", QJsonObject{{"channel", channel},
                                                         {"auth", server.authFor(socketId, channel)}}}};
        _socket.sendTextMessage(QString::fromUtf8(QJsonDocument(subscribe).toJson(QJsonDocument::Compact)));
      } else if (event == QLatin1String("pusher_internal:subscription_succeeded")) {
        _subscribed = true;
      } else if (!event.startsWith(QLatin1String("pusher"))) {
        // Keeps the bare event name: the part after the last backslash, without dots. Both
        // "App\Events\MessageSent" and ".MessageSent" end up as "MessageSent", so tests need not
        // care which form is sent. Frames of the protocol itself start with "pusher" and never get
        // here.
        events << event.section(QLatin1Char('\\'), -1).remove(QLatin1Char('.'));
      }
    });
    // Opened after the handler is connected, so the greeting cannot be missed.
    _socket.open(QUrl(server.url() + QStringLiteral("?protocol=7&client=tests")));
  }
  // Call this before the request whose event is awaited; an event sent ahead of the subscription
  // would not reach this socket.
  bool waitSubscribed() { return QTest::qWaitFor([this] { return _subscribed; }, zelvo::test::deadline(5000)); }
  // Looks through the whole list since the subscription, so an event that came in while call() was
  // still waiting for its HTTP reply counts too.
  bool waitFor(const QString& event) { return QTest::qWaitFor([&] { return events.contains(event); }, zelvo::test::deadline(5000)); }

  // Names in order of arrival, repeats included. Declared before _socket and so destroyed after
  // it, which keeps the list valid for as long as the socket can still call the handler.
  QStringList events;

 private:
  QWebSocket _socket;
  bool _subscribed = false;
};

}  // namespace

// Qt Test calls init() and cleanup() around every test function and every data row, so each starts
// from fresh demo data and may change it freely. The service lives in this process: a test can act
// over HTTP and check state() directly, or prepare state() and read the outcome over HTTP.
class TestLocalExtras : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<LocalService> _service;
  QNetworkAccessManager _network;
  // Tokens by user id. They belong to the running service, so init() empties the map when it
  // starts a new one.
  QHash<qint64, QString> _tokens;

  // Takes the token straight from the service's state, without a login request, and reuses it for
  // later calls by the same user.
  QString tokenOf(qint64 userId) {
    if (!_tokens.contains(userId)) _tokens.insert(userId, _service->state().issueToken(userId));
    return _tokens.value(userId);
  }

  // path is relative to "/api/v1" unless it starts with "/media".
  Reply call(const QByteArray& method, const QString& path, const QJsonObject& body = {}, qint64 as = kAnna) {
    const QString full = path.startsWith(QLatin1String("/media")) ? path : QStringLiteral("/api/v1") + path;
    QNetworkRequest request(QUrl(_service->baseUrl() + full));
    request.setRawHeader("Accept", "application/json");
    // User 0 stands for no user: the request goes out without a token, which is how the 401 checks
    // are made.
    if (as) request.setRawHeader("Authorization", "Bearer " + tokenOf(as).toUtf8());
    QByteArray payload;
    // An empty object means no payload and no content type, which suits GET, DELETE and the
    // install requests. The same call therefore cannot send a literal "{}".
    if (!body.isEmpty()) {
      request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
      payload = QJsonDocument(body).toJson(QJsonDocument::Compact);
    }
    // The verb comes from the caller, PATCH and DELETE among them, so the general request function
    // is used instead of get() or post().
    QNetworkReply* reply = _network.sendCustomRequest(request, method, payload);
    // The network manager works asynchronously, so the event loop has to run until the reply is
    // finished. On a timeout the caller gets the default Reply with status 0.
    if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, zelvo::test::deadline(10000))) return {};
    // The status is read whether or not Qt counts the reply as an error, so a 404 or 422 comes
    // back like a 200, body included.
    Reply r{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(),
            reply->header(QNetworkRequest::ContentTypeHeader).toByteArray()};
    reply->deleteLater();
    return r;
  }

  // Exact match on the name, first hit wins. 0 means there is none; the lookup that follows would
  // then work on an id that belongs to no conversation.
  qint64 conversationNamed(const QString& name) {
    auto& store = _service->state().conversations;
    for (qint64 id : store.conversationIds())
      if (store.conversation(id)->name == name) return id;
    return 0;
  }
  qint64 forumId() { return conversationNamed(QStringLiteral("Zelvo Dev Forum")); }
  // Dereferences the result at once, so it relies on the demo data holding a private chat between
  // Anna and Boris.
  qint64 privateChat() { return _service->state().conversations.privateBetween(kAnna, kBoris)->id; }

  // The newest poll message of a conversation whose question starts so.
  QJsonObject pollMessage(qint64 conversationId, const QString& question) {
    // Messages are stored oldest first, so the walk goes backwards. The JSON is made for Anna: her
    // votes, and the right answers only where she may see them. Without a match the result is an
    // empty object, so callers test the parsed message before using it.
    auto& store = _service->state().conversations;
    const auto* c = store.conversation(conversationId);
    for (auto it = c->messages.crbegin(); it != c->messages.crend(); ++it)
      if ((*it)->poll && (*it)->poll->question.startsWith(question)) return store.messageJson(**it, kAnna);
    return {};
  }

 private slots:
  // The new service is started before any request, because baseUrl() and the tokens are taken from
  // it.
  void init() {
    _service = std::make_unique<LocalService>();
    QVERIFY(_service->start());
    _tokens.clear();
  }
  // Runs after a failed test as well, and after the locals of the test function are gone.
  void cleanup() { _service.reset(); }

  // --- stickers ---

  void installedPacksParseAndServeTheirFiles() {
    // Follows each installed pack from the list through the client's parser to the actual files,
    // so a pack that parses but points at a missing file fails too.
    const Reply r = call("GET", "/stickers");
    QCOMPARE(r.status, 200);
    QStringList names;
    bool sawAnimated = false;
    for (const QJsonValue& v : r.list()) {
      const auto pack = zelvo::StickerPack::fromJson(v.toObject());
      QVERIFY2(pack, "a pack the client cannot read");
      names << pack->name;
      for (const auto& sticker : pack->stickers) {
        const QUrl url(sticker.url);
        QVERIFY2(url.toString().startsWith(_service->baseUrl()), "media off the service's origin");
        // The URL in the record is absolute, while call() adds the base itself, so only the path
        // is passed on. It has to start with "/media", or call() would put the API prefix in
        // front.
        const Reply file = call("GET", url.path());
        QCOMPARE(file.status, 200);
        // Stickers are either SVG or PNG here: whatever is not declared as SVG must be served as a
        // PNG and start with the eight-byte PNG signature.
        const bool vector = sticker.mime == QStringLiteral("image/svg+xml");
        QCOMPARE(file.contentType, vector ? QByteArray("image/svg+xml") : QByteArray("image/png"));
        // One SVG with an animate element is enough; plain drawings among the packs are fine.
        if (vector) sawAnimated = sawAnimated || file.body.contains("<animate");
        else QVERIFY(file.body.startsWith("\x89PNG\r\n\x1a\n"));
      }
    }
    // Checks the order as well as the names.
    QCOMPARE(names, (QStringList{"Основные", "Анимации"}));
    QVERIFY(sawAnimated);
    QCOMPARE(call("GET", "/media/sticker-art/smile.svg", {}, 0).status, 401);
  }

  // The first two slugs hold characters that must be percent-encoded, and must come out of the
  // path on the server exactly as they went in.
  void packInstallBySlug_data() {
    QTest::addColumn<QString>("slug");
    QTest::newRow("blank, ampersand, slash") << "cats & dogs/2";
    QTest::newRow("cyrillic") << "анимации";
    QTest::newRow("plain") << "zelvo-basic";
  }
  // Flips the pack's state and flips it back, whichever state the demo data gives it. With two
  // packs installed, an installed one goes 2, 1, 2 and a missing one 2, 3, 2.
  void packInstallBySlug() {
    QFETCH(QString, slug);
    // Asks the catalogue again on each call, so it reports the server's present state. A slug that
    // is not listed reads as not installed.
    auto installed = [&] {
      for (const QJsonValue& v : call("GET", "/sticker-packs").list())
        if (v[QLatin1String("slug")].toString() == slug) return v[QLatin1String("installed")].toBool();
      return false;
    };
    auto packCount = [&] { return call("GET", "/stickers").list().size(); };
    const bool before = installed();
    const qsizetype count = packCount();
    const QString path = QStringLiteral("/sticker-packs/%1/install").arg(segment(slug));

    // An installed pack is removed first, a missing one added first; the second request below does
    // the reverse.
    QCOMPARE(call(before ? "DELETE" : "POST", path).status, 200);
    QCOMPARE(installed(), !before);
    QCOMPARE(packCount(), count + (before ? -1 : 1));
    QCOMPARE(call(before ? "POST" : "DELETE", path).status, 200);
    QCOMPARE(installed(), before);
    QCOMPARE(packCount(), count);
    // Another user's packs stay as they were.
    QCOMPARE(call("GET", "/stickers", {}, kBoris).list().size(), 2);
  }

  // The catalogue lists packs whether installed or not, hence three entries against the two that
  // Anna's list starts with.
  void catalogueEntries() {
    const QJsonArray entries = call("GET", "/sticker-packs").list();
    QCOMPARE(entries.size(), 3);
    for (const QJsonValue& v : entries) {
      const QJsonObject e = v.toObject();
      QVERIFY(e.value("slug").isString());
      QVERIFY(e.value("stickers_count").toInt() > 0);
      QVERIFY(e.value("cover_url").toString().startsWith(_service->baseUrl()));
      QVERIFY(e.value("cover_mime").isString());
    }
    // "cats" is only the beginning of the existing slug "cats & dogs/2". A slug has to match in
    // full, so this is not found.
    QCOMPARE(call("POST", "/sticker-packs/" + segment("cats") + "/install").status, 404);
  }

  // Arms a single failure for the sticker list. The order of requests matters: the first GET of
  // "/stickers" uses the failure up, and the next one succeeds again.
  void stickersFailOnce() {
    QCOMPARE(call("POST", "/testing/stickers/fail-next", {{"status", 503}}).status, 200);
    QCOMPARE(call("GET", "/sticker-packs").status, 200);  // another path: untouched
    QCOMPARE(call("GET", "/stickers").status, 503);
    QCOMPARE(call("GET", "/stickers").status, 200);
  }

  // Covers who may send a sticker, where, and with what id. Refusals differ: 404 for an unknown
  // sticker and for an outsider to the chat, 403 for a user without the right to post in the
  // channel, 422 for an id of the wrong JSON type.
  void sendSticker_data() {
    QTest::addColumn<QString>("where");
    QTest::addColumn<QJsonValue>("stickerId");  // null: the first installed sticker
    QTest::addColumn<qint64>("as");
    QTest::addColumn<int>("status");
    QTest::newRow("private chat") << "private" << QJsonValue() << kAnna << 201;
    QTest::newRow("forum: the general topic") << "forum" << QJsonValue() << kIlya << 201;
    QTest::newRow("unknown sticker") << "private" << QJsonValue(999999999) << kAnna << 404;
    QTest::newRow("sticker id as text") << "private" << QJsonValue("1") << kAnna << 422;
    QTest::newRow("not a member") << "private" << QJsonValue() << qint64(5) << 404;
    QTest::newRow("channel, not an admin") << "channel" << QJsonValue() << kAnna << 403;
  }
  void sendSticker() {
    QFETCH(QString, where);
    QFETCH(QJsonValue, stickerId);
    QFETCH(qint64, as);
    QFETCH(int, status);
    const qint64 cid = where == "forum"     ? forumId()
                       : where == "channel" ? conversationNamed(QStringLiteral("Новости Zelvo"))
                                            : privateChat();
    QVERIFY(cid);
    // The stored sticker's url is relative, whereas the message carries an absolute one, which is
    // why the base URL is put in front when the two are compared below.
    const auto* sticker = &local_service::StickerStore::of(*_service)->packs().first().stickers.first();
    const QJsonValue id = stickerId.isNull() ? QJsonValue(sticker->id) : stickerId;
    // Listens on the sender's own channel: the sender is told of the new message as well. Rows
    // that expect a refusal do not wait for the subscription, as no event is checked for them.
    ChannelListener listener(*RealtimeServer::of(*_service), as);
    if (status == 201) QVERIFY(listener.waitSubscribed());

    const Reply r = call("POST", QStringLiteral("/conversations/%1/stickers").arg(cid), {{"sticker_id", id}}, as);
    QCOMPARE(r.status, status);
    if (status != 201) return;
    const auto message = zelvo::Message::fromJson(r.record());
    QVERIFY(message);
    QVERIFY(message->isSticker());
    QCOMPARE(message->attachments.first().url, _service->baseUrl() + sticker->url);
    QCOMPARE(message->attachments.first().mime, sticker->mime);
    if (where == "forum") {
      auto& store = _service->state().conversations;
      // The request names no topic, so in a forum the message has to land in the general one.
      QCOMPARE(store.message(message->id)->topicId, store.conversation(cid)->generalTopicId());
    }
    QVERIFY(listener.waitFor("MessageSent"));
  }

  // --- polls ---

  void createPoll_data() {
    QTest::addColumn<QJsonObject>("body");
    QTest::addColumn<int>("status");
    const QJsonArray two{"Да", "Нет"};
    // The blanks around the question are deliberate: createPoll() expects them trimmed in the
    // reply.
    QTest::newRow("plain") << QJsonObject{{"question", " Идём? "}, {"options", two}, {"allows_multiple", false}, {"is_quiz", false}} << 201;
    // correct_option counts from zero, so 1 points at "4".
    QTest::newRow("quiz") << QJsonObject{{"question", "2+2?"}, {"options", QJsonArray{"3", "4"}}, {"allows_multiple", false}, {"is_quiz", true}, {"correct_option", 1}} << 201;
    QTest::newRow("blank question") << QJsonObject{{"question", "  "}, {"options", two}} << 422;
    QTest::newRow("one option") << QJsonObject{{"question", "Q"}, {"options", QJsonArray{"A"}}} << 422;
    QJsonArray eleven;
    for (int i = 0; i < 11; ++i) eleven.append(QString::number(i));
    QTest::newRow("eleven options") << QJsonObject{{"question", "Q"}, {"options", eleven}} << 422;
    QTest::newRow("blank option") << QJsonObject{{"question", "Q"}, {"options", QJsonArray{"A", " "}}} << 422;
    QTest::newRow("quiz without answer") << QJsonObject{{"question", "Q"}, {"options", two}, {"is_quiz", true}} << 422;
    // Two options have the indexes 0 and 1, so 2 is the first one out of range.
    QTest::newRow("quiz answer out of range") << QJsonObject{{"question", "Q"}, {"options", two}, {"is_quiz", true}, {"correct_option", 2}} << 422;
  }
  void createPoll() {
    QFETCH(QJsonObject, body);
    QFETCH(int, status);
    const Reply r = call("POST", QStringLiteral("/conversations/%1/poll").arg(privateChat()), body);
    QCOMPARE(r.status, status);
    if (status != 201) return;
    const auto message = zelvo::Message::fromJson(r.record());
    QVERIFY(message && message->poll);
    QCOMPARE(message->poll->question, body.value("question").toString().trimmed());
    QCOMPARE(message->poll->options.size(), body.value("options").toArray().size());
    // Creating a poll does not count as voting in it.
    QVERIFY(!message->poll->voted);
    // Correctness stays unknown until the user has voted.
    for (const auto& o : message->poll->options) QVERIFY(!o.isCorrect.has_value());
  }

  // taps and mine hold positions in the option list, not ids; vote() turns them into ids once the
  // poll exists.
  void vote_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QList<int>>("taps");      // option indexes, in order
    QTest::addColumn<QList<int>>("mine");      // the options chosen afterwards
    QTest::addColumn<int>("lastStatus");
    QTest::newRow("single: the vote moves") << "single" << QList<int>{0, 2} << QList<int>{2} << 200;
    // In a single-choice poll a second tap on the chosen option leaves the vote in place. Only a
    // multiple-choice poll takes it back.
    QTest::newRow("single: the same option twice") << "single" << QList<int>{1, 1} << QList<int>{1} << 200;
    // Option 0 on, option 2 on, option 0 off again, which leaves 2.
    QTest::newRow("multiple: toggles") << "multiple" << QList<int>{0, 2, 0} << QList<int>{2} << 200;
    // The second tap is answered with 200 but changes nothing: option 0 stays chosen, though 1 is
    // the right answer.
    QTest::newRow("quiz: the first vote is final") << "quiz" << QList<int>{0, 1} << QList<int>{0} << 200;
    QTest::newRow("closed: no votes") << "closed" << QList<int>{0} << QList<int>{} << 422;
  }
  void vote() {
    QFETCH(QString, kind);
    QFETCH(QList<int>, taps);
    QFETCH(QList<int>, mine);
    QFETCH(int, lastStatus);
    const qint64 cid = privateChat();
    QJsonObject body{{"question", "Q"}, {"options", QJsonArray{"A", "B", "C"}},
                     {"allows_multiple", kind == "multiple"}, {"is_quiz", kind == "quiz"}};
    if (kind == "quiz") body[u"correct_option"_s] = 1;
    QJsonObject message = call("POST", QStringLiteral("/conversations/%1/poll").arg(cid), body).record();
    if (kind == "closed") {
      auto& store = _service->state().conversations;
      // Closed directly in the service's state, after creation, as the create request has no field
      // for it here.
      store.message(message.value("id").toInteger())->poll->closed = true;
    }
    // Taken from the creation reply, whose options stand in the order they were sent, so
    // options[2] is "C" for every row.
    const QJsonArray options = message[u"poll"_s][u"options"_s].toArray();
    // Anna votes while Boris listens: the other member of the chat must learn of the new counts.
    ChannelListener listener(*RealtimeServer::of(*_service), kBoris);
    QVERIFY(listener.waitSubscribed());

    Reply r;
    for (int tap : taps) {
      const qint64 optionId = options[tap][u"id"_s].toInteger();
      r = call("POST", QStringLiteral("/poll-options/%1/vote").arg(optionId));
    }
    // r holds the reply to the last tap only, so this status and the record below describe the
    // state after the whole sequence.
    QCOMPARE(r.status, lastStatus);
    if (lastStatus != 200) return;
    const auto voted = zelvo::Message::fromJson(r.record());
    QVERIFY(voted && voted->poll);
    QList<qint64> expected;
    for (int i : mine) expected << options[i][u"id"_s].toInteger();
    QCOMPARE(voted->poll->myOptionIds, expected);
    QCOMPARE(voted->poll->voted, !mine.isEmpty());
    // Voters are people and votes are chosen options. With Anna as the only voter and at most one
    // option left in these rows, both come to 0 or 1.
    QCOMPARE(voted->poll->totalVoters, qint64(mine.isEmpty() ? 0 : 1));
    QCOMPARE(voted->poll->totalVotes(), qint64(mine.size()));
    for (int i = 0; i < voted->poll->options.size(); ++i) {
      const auto& o = voted->poll->options[i];
      QCOMPARE(o.votes, qint64(mine.contains(i) ? 1 : 0));
      // A quiz shows its answer once voted; other polls never carry it.
      QCOMPARE(o.isCorrect.has_value(), kind == "quiz");
      // Option 1 is marked right whatever Anna chose; the others must say false rather than stay
      // unknown.
      if (kind == "quiz") QCOMPARE(*o.isCorrect, i == 1);
    }
    QVERIFY(listener.waitFor("MessageUpdated"));
  }

  // The demo data should offer a poll in each state the client draws differently: a closed quiz,
  // an open quiz and a multiple-choice poll. They are found by the beginning of their question.
  void demoPollsOfEveryKind() {
    const qint64 books = conversationNamed(QStringLiteral("Книжный клуб"));
    const auto closed = zelvo::Message::fromJson(pollMessage(books, QStringLiteral("В каком году")));
    QVERIFY(closed && closed->poll && closed->poll->closed && closed->poll->isQuiz);
    // Closed: the answer is known without voting.
    QVERIFY(closed->poll->options[2].isCorrect.value_or(false));
    const auto quiz = zelvo::Message::fromJson(pollMessage(books, QStringLiteral("Кто написал")));
    // Anna has not voted in this open quiz, so its right answer must still be hidden.
    QVERIFY(quiz && quiz->poll && !quiz->poll->closed && !quiz->poll->options[1].isCorrect.has_value());
    const auto multiple =
        zelvo::Message::fromJson(pollMessage(conversationNamed(QStringLiteral("Выходные на Байкале")), "Что берём"));
    QVERIFY(multiple && multiple->poll && multiple->poll->allowsMultiple);
    QCOMPARE(multiple->poll->totalVoters, qint64(3));
  }

  // --- topics ---

  void topicList() {
    const Reply r = call("GET", QStringLiteral("/conversations/%1/topics").arg(forumId()));
    QCOMPARE(r.status, 200);
    QList<zelvo::Topic> topics;
    for (const QJsonValue& v : r.list()) {
      const auto t = zelvo::Topic::fromJson(v.toObject());
      QVERIFY(t);
      topics << *t;
    }
    QVERIFY(topics.size() >= 3);
    QVERIFY(topics.first().isGeneral);
    QVERIFY(std::any_of(topics.cbegin(), topics.cend(), [](const zelvo::Topic& t) { return t.isClosed; }));
    for (const auto& t : topics) QVERIFY(t.lastPreview.has_value());
    // A conversation that is no forum has no topics.
    QCOMPARE(call("GET", QStringLiteral("/conversations/%1/topics").arg(privateChat())).list().size(), 0);
  }

  // 403 marks a user who may not manage topics; 422 marks a request refused even to Anna, who may:
  // a bad name, or a change to the general topic.
  void topicChanges_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("target");  // "forum" (create), "topic", "general"
    QTest::addColumn<QJsonObject>("body");
    QTest::addColumn<qint64>("as");
    QTest::addColumn<int>("status");
    const QJsonObject topic{{"name", " Идеи "}, {"emoji", "💡"}, {"color", 2}};
    QTest::newRow("create") << QByteArray("POST") << "forum" << topic << kAnna << 201;
    QTest::newRow("create: member") << QByteArray("POST") << "forum" << topic << kIlya << 403;
    QTest::newRow("create: blank name") << QByteArray("POST") << "forum" << QJsonObject{{"name", "  "}, {"color", 0}} << kAnna << 422;
    QTest::newRow("create: 61 characters") << QByteArray("POST") << "forum" << QJsonObject{{"name", QString(61, 'x')}, {"color", 0}} << kAnna << 422;
    // An empty emoji string removes the emoji, while a body without the field says nothing about
    // it.
    QTest::newRow("rename, emoji removed") << QByteArray("PATCH") << "topic" << QJsonObject{{"name", "Новое"}, {"emoji", ""}, {"color", 4}} << kAnna << 200;
    QTest::newRow("close") << QByteArray("PATCH") << "topic" << QJsonObject{{"is_closed", true}} << kAnna << 200;
    QTest::newRow("close: member") << QByteArray("PATCH") << "topic" << QJsonObject{{"is_closed", true}} << kIlya << 403;
    QTest::newRow("change the general topic") << QByteArray("PATCH") << "general" << QJsonObject{{"name", "X"}} << kAnna << 422;
    QTest::newRow("delete") << QByteArray("DELETE") << "topic" << QJsonObject{} << kAnna << 200;
    QTest::newRow("delete the general topic") << QByteArray("DELETE") << "general" << QJsonObject{} << kAnna << 422;
    QTest::newRow("delete: a reader of the public forum") << QByteArray("DELETE") << "topic" << QJsonObject{} << qint64(5) << 403;
  }
  void topicChanges() {
    QFETCH(QByteArray, method);
    QFETCH(QString, target);
    QFETCH(QJsonObject, body);
    QFETCH(qint64, as);
    QFETCH(int, status);
    auto& store = _service->state().conversations;
    // Points into the live store, so after the request the same pointer shows what the request
    // did.
    auto* forum = store.conversation(forumId());
    // The topic with the most messages: "Релизы" or the like, never the general one.
    const local_service::DemoTopic* topic = nullptr;
    // Ends on the last non-general topic in which Anna can see a message, so that a deletion has
    // something to move.
    for (const auto& t : forum->topics)
      if (!t.isGeneral && store.lastVisible(*forum, kAnna, t.id)) topic = &t;
    QVERIFY(topic);
    // The id is copied before the request, because topic points into forum->topics, the very list
    // that creating and deleting change.
    const qint64 topicId = target == "general" ? forum->generalTopicId() : topic->id;
    const QList<const local_service::DemoMessage*> moved = store.visibleMessages(*forum, kAnna, topicId);
    // Counted beforehand for the delete row: with 5 messages here and 3 in the topic, the general
    // topic must show 8 afterwards.
    const int generalBefore = store.visibleMessages(*forum, kAnna, forum->generalTopicId()).size();
    const QString path = target == "forum" ? QStringLiteral("/conversations/%1/topics").arg(forum->id)
                                           : QStringLiteral("/topics/%1").arg(topicId);
    // A copy, not a reference, so a refused request can be shown to have left the number, names
    // and closed flags of the topics alone.
    const auto before = forum->topics;

    const Reply r = call(method, path, body, as);
    QCOMPARE(r.status, status);
    if (status >= 300) {
      QCOMPARE(forum->topics.size(), before.size());
      for (int i = 0; i < before.size(); ++i) {
        QCOMPARE(forum->topics[i].name, before[i].name);
        QCOMPARE(forum->topics[i].isClosed, before[i].isClosed);
      }
      return;
    }
    if (method == "DELETE") {
      QVERIFY(!forum->topic(topicId));
      // Deleting a topic does not delete its messages; they move to the general topic.
      QCOMPARE(store.visibleMessages(*forum, kAnna, forum->generalTopicId()).size(), generalBefore + moved.size());
      return;
    }
    const auto parsed = zelvo::Topic::fromJson(r.record());
    QVERIFY(parsed);
    // Looked up by the id in the reply, which serves a created topic as well as a changed one.
    const auto* now = forum->topic(parsed->id);
    QVERIFY(now);
    if (body.contains("name")) QCOMPARE(now->name, body.value("name").toString().trimmed());
    if (body.contains("emoji")) QCOMPARE(parsed->emoji.value_or(QString()), body.value("emoji").toString());
    if (body.contains("color")) QCOMPARE(now->color, body.value("color").toInt());
    // A body without is_closed expects an open topic, so the demo topic picked above has to start
    // out open.
    QCOMPARE(now->isClosed, body.value("is_closed").toBool(false));
    if (method == "POST") QVERIFY(call("GET", QStringLiteral("/conversations/%1/topics").arg(forum->id)).body.contains("Идеи"));
  }

  // --- scheduled messages ---

  void scheduledList() {
    // The list is sorted by time, with the entry that has no time at the end; the loop checks
    // neighbours and stops at that last entry.
    const QJsonArray list = call("GET", QStringLiteral("/conversations/%1/scheduled").arg(privateChat())).list();
    QCOMPARE(list.size(), 4);
    QDateTime previous;
    for (int i = 0; i < list.size(); ++i) {
      const QJsonObject e = list[i].toObject();
      QVERIFY(e.value("id").isDouble());
      QVERIFY(e.value("body").isString());
      if (i == list.size() - 1) {
        QVERIFY2(!e.contains("scheduled_at"), "the untimed entry comes last");
        break;
      }
      const QString text = e.value("scheduled_at").toString();
      // Times go out in UTC with milliseconds, always zero.
      QVERIFY2(text.endsWith(".000Z"), qPrintable(text));
      const QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
      // The minute of slack admits an entry that has only just come due.
      QVERIFY(at.isValid() && at > QDateTime::currentDateTimeUtc().addSecs(-60));
      // Equal times are allowed. For the first entry previous is still invalid, and there is
      // nothing to compare.
      QVERIFY(!previous.isValid() || at >= previous);
      previous = at;
    }
    // Another user sees none of them.
    QCOMPARE(call("GET", QStringLiteral("/conversations/%1/scheduled").arg(privateChat()), {}, kBoris).list().size(), 0);
  }

  void schedule_data() {
    QTest::addColumn<QJsonObject>("body");
    QTest::addColumn<int>("status");
    // The seconds are a literal 00, so the time is cut to the minute: at 14:25:40 this gives
    // 15:25:00, still well ahead. An hour either way keeps both rows clear of that rounding.
    const QString soon = QDateTime::currentDateTimeUtc().addSecs(3600).toString("yyyy-MM-ddTHH:mm:00.000Z");
    const QString past = QDateTime::currentDateTimeUtc().addSecs(-3600).toString("yyyy-MM-ddTHH:mm:00.000Z");
    QTest::newRow("in an hour") << QJsonObject{{"body", " Привет "}, {"scheduled_at", soon}} << 201;
    QTest::newRow("in the past") << QJsonObject{{"body", "Привет"}, {"scheduled_at", past}} << 422;
    QTest::newRow("blank text") << QJsonObject{{"body", "   "}, {"scheduled_at", soon}} << 422;
    QTest::newRow("no time") << QJsonObject{{"body", "Привет"}} << 422;
    QTest::newRow("not a time") << QJsonObject{{"body", "Привет"}, {"scheduled_at", "завтра"}} << 422;
  }
  // The list is counted before and after, so a refused request is also shown to have stored
  // nothing.
  void schedule() {
    QFETCH(QJsonObject, body);
    QFETCH(int, status);
    const QString path = QStringLiteral("/conversations/%1/scheduled").arg(privateChat());
    const qsizetype before = call("GET", path).list().size();
    QCOMPARE(call("POST", path, body).status, status);
    QCOMPARE(call("GET", path).list().size(), before + (status == 201 ? 1 : 0));
  }

  void scheduledPostAtItsTime() {
    const qint64 cid = privateChat();
    const QString path = QStringLiteral("/conversations/%1/scheduled").arg(cid);
    // The text sent is cut to the minute and so is never later than at, which makes the message
    // due when postDue(at) runs.
    const QDateTime at = QDateTime::currentDateTimeUtc().addSecs(2 * 3600);
    const QString text = at.toString("yyyy-MM-ddTHH:mm:00.000Z");
    QCOMPARE(call("POST", path, {{"body", "Пора!"}, {"scheduled_at", text}}).status, 201);
    ChannelListener listener(*RealtimeServer::of(*_service), kBoris);
    QVERIFY(listener.waitSubscribed());
    auto* poster = local_service::ScheduledPoster::of(*_service);

    // postDue() takes the time as an argument, so the test moves the clock by hand instead of
    // waiting two hours. With the real time nothing is due yet.
    QCOMPARE(poster->postDue(QDateTime::currentDateTimeUtc()), 0);
    const qint64 lastBefore = _service->state().conversations.conversation(cid)->lastMessageId();
    // Everything due by then: the demo entry of today too, never the untimed one.
    QVERIFY(poster->postDue(at) >= 1);
    const auto* c = _service->state().conversations.conversation(cid);
    QVERIFY(c->lastMessageId() > lastBefore);
    // If several messages came due together, the new one has to be the last of them.
    const auto& posted = *c->messages.last();
    QCOMPARE(posted.body.value_or(QString()), QStringLiteral("Пора!"));
    QCOMPARE(posted.userId, kAnna);
    // Goes out as an ordinary message of the private chat, with neither a topic nor a parent.
    QCOMPARE(posted.topicId, qint64(0));
    QCOMPARE(posted.parentId, qint64(0));
    QVERIFY(listener.waitFor("MessageSent"));
    const QJsonArray left = call("GET", path).list();
    for (const QJsonValue& v : left) QVERIFY(v[u"body"_s].toString() != QStringLiteral("Пора!"));
    QVERIFY(!left.isEmpty());
    QVERIFY(!left.last().toObject().contains("scheduled_at"));  // the untimed one waits
  }

  // Someone else's entry answers 404, just like one that does not exist. The successful DELETE
  // that follows shows Boris's attempt removed nothing, and a repeat finds the id gone.
  void cancelScheduled() {
    const QString path = QStringLiteral("/conversations/%1/scheduled").arg(privateChat());
    const QJsonArray list = call("GET", path).list();
    const qint64 id = list.first()[u"id"_s].toInteger();
    QCOMPARE(call("DELETE", QStringLiteral("/scheduled/%1").arg(id), {}, kBoris).status, 404);  // not theirs
    QCOMPARE(call("DELETE", QStringLiteral("/scheduled/%1").arg(id)).status, 200);
    QCOMPARE(call("GET", path).list().size(), list.size() - 1);
    QCOMPARE(call("DELETE", QStringLiteral("/scheduled/%1").arg(id)).status, 404);
  }

  // --- stories ---

  void storiesFeed() {
    // Checks the feed twice over: with the client's parser, and field by field for JSON types, so
    // a number sent as text is noticed.
    const QJsonArray feed = call("GET", "/stories").list();
    QVERIFY(feed.size() >= 3);
    QHash<qint64, bool> unseen;
    for (int i = 0; i < feed.size(); ++i) {
      const QJsonObject group = feed[i].toObject();
      QVERIFY2(zelvo::StoryGroup::fromJson(group), "a group the client cannot read");
      const auto user = zelvo::User::fromJson(group.value("user").toObject());
      QVERIFY(user);
      QVERIFY(group.value("has_unseen").isBool());
      // One demo author comes without stories, for the viewer's empty-group case.
      QCOMPARE(group.value("stories").toArray().isEmpty(), user->id == kEmptyStoriesAuthor);
      unseen.insert(user->id, group.value("has_unseen").toBool());
      if (i == 0) QCOMPARE(user->id, kAnna);  // the own group first
      for (const QJsonValue& s : group.value("stories").toArray()) {
        QVERIFY(s[u"id"_s].isDouble());
        QVERIFY(s[u"kind"_s].isString());
        QVERIFY(s[u"liked"_s].isBool());
        QVERIFY(s[u"views_count"_s].isDouble());
        QVERIFY(s[u"elements"_s].isArray());
        // Only image stories have a file to fetch; their media needs a token, as the sticker files
        // do.
        if (s[u"kind"_s].toString() == "image") {
          const QUrl media(s[u"media_url"_s].toString());
          QVERIFY(media.toString().startsWith(_service->baseUrl()));
          const Reply png = call("GET", media.path());
          QCOMPARE(png.status, 200);
          QCOMPARE(png.contentType, QByteArray("image/png"));
          QVERIFY(png.body.startsWith("\x89PNG\r\n\x1a\n"));
          QCOMPARE(call("GET", media.path(), {}, 0).status, 401);
        }
      }
    }
    // The defaults are the opposite of the expected values, so a user missing from the feed fails
    // here instead of passing unnoticed.
    QCOMPARE(unseen.value(kBoris, false), true);
    QCOMPARE(unseen.value(3, true), false);  // all seen
    QVERIFY(unseen.contains(kEmptyStoriesAuthor));
  }

  // Having no group and having an empty one are different answers: "none" leaves Anna out of the
  // feed, "empty" lists her with no stories.
  void ownGroup_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("ownStories");  // -1: no own group
    QTest::newRow("none") << "none" << -1;
    QTest::newRow("empty") << "empty" << 0;
    QTest::newRow("demo") << "demo" << 2;
  }
  void ownGroup() {
    QFETCH(QString, mode);
    QFETCH(int, ownStories);
    QCOMPARE(call("POST", "/testing/stories/own", {{"user_id", kAnna}, {"mode", mode}}).status, 200);
    const QJsonArray feed = call("GET", "/stories").list();
    const QJsonObject first = feed.first().toObject();
    // The own group comes first when there is one, so the first entry is enough to tell whether
    // Anna is in the feed.
    const bool own = first[u"user"_s][u"id"_s].toInteger() == kAnna;
    QCOMPARE(own, ownStories >= 0);
    if (own) QCOMPARE(first[u"stories"_s].toArray().size(), ownStories);
    // Others keep theirs.
    QVERIFY(feed.size() >= 3);
  }

  // Puts a user and a story into the state directly, then shows that a private chat with the
  // author is what brings the story into Anna's feed. The id 99 must not belong to a demo user.
  void storiesOfStrangersStayHidden() {
    auto& state = _service->state();
    local_service::DemoUser stranger;
    stranger.id = 99;
    stranger.name = QStringLiteral("Незнакомец");
    state.users.append(stranger);
    local_service::DemoStory story;
    story.authorId = 99;
    story.kind = QStringLiteral("text");
    story.background = QStringLiteral("night");
    local_service::StoriesStore::of(*_service)->add(story);
    // Fetches the feed anew at each call, since it is compared before and after the chat is
    // created.
    auto authors = [&] {
      QList<qint64> ids;
      for (const QJsonValue& g : call("GET", "/stories").list()) ids << g[u"user"_s][u"id"_s].toInteger();
      return ids;
    };
    QVERIFY(!authors().contains(99));
    state.conversations.ensurePrivate(kAnna, 99);
    QVERIFY(authors().contains(99));
  }

  void viewingClearsUnseen() {
    // Fetches the feed each time, so the second use sees the effect of the views. An author who is
    // not in the feed gives an empty object.
    auto group = [&](qint64 author) {
      for (const QJsonValue& g : call("GET", "/stories").list())
        if (g[u"user"_s][u"id"_s].toInteger() == author) return g.toObject();
      return QJsonObject();
    };
    const QJsonObject boris = group(kBoris);
    QVERIFY(boris[u"has_unseen"_s].toBool());
    // Every story of the group is viewed, since a single unseen one would keep has_unseen set.
    for (const QJsonValue& s : boris[u"stories"_s].toArray())
      QCOMPARE(call("POST", QStringLiteral("/stories/%1/view").arg(s[u"id"_s].toInteger())).status, 200);
    QVERIFY(!group(kBoris)[u"has_unseen"_s].toBool());
    // Boris sees Anna's views on his own stories.
    const QJsonObject own = call("GET", "/stories", {}, kBoris).list().first().toObject();
    QCOMPARE(own[u"user"_s][u"id"_s].toInteger(), kBoris);
    // At least one rather than exactly one, as the demo data may already count other viewers.
    for (const QJsonValue& s : own[u"stories"_s].toArray()) QVERIFY(s[u"views_count"_s].toInt() >= 1);
    QCOMPARE(call("POST", "/stories/999999999/view").status, 404);
    QCOMPARE(call("POST", "/stories/1/view", {}, 0).status, 401);
  }
};

// Supplies main() with an application object, which the sockets and network requests need for
// their event loop. The moc file is included below because the Q_OBJECT class is defined in this
// source file and not in a header.
QTEST_MAIN(TestLocalExtras)
#include "tst_local_extras.moc"
