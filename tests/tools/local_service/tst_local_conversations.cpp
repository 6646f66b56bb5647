// The local service's conversations and messages over HTTP: record shapes the
// client parses, paging, toggles, actions, and the broadcasts they send.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>
#include <memory>

#include "core/models/conversation.h"
#include "core/models/message.h"
#include "core/models/user.h"
#include "local_service/local_service.h"
#include "local_service/state/messaging.h"
#include "local_service/realtime/realtime_server.h"

using namespace local_service;

namespace {

// One finished HTTP answer as send() returns it. json is an empty object when the body is not a
// JSON object, as with a media file, and status is 0 when no HTTP answer came.
struct Reply {
  int status = 0;
  QJsonObject json;
  QByteArray body;
  // send() stores header names in lower case, so the lookup lowers its argument too and any
  // spelling finds the header. An absent header gives an empty value.
  QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
  QHash<QByteArray, QByteArray> headers;
};

// A realtime client of one user: connects, authorises channels, records events.
class Listener : public QObject {
 public:
  // The handler is connected before the socket opens, so the greeting that carries the socket id
  // cannot be missed.
  Listener(LocalService& service, const QString& token) : _service(service), _token(token) {
    connect(&_socket, &QWebSocket::textMessageReceived, this, [this](const QString& text) {
      // A frame is a JSON object whose data field is itself a string of JSON, which is why data is
      // parsed a second time below.
      const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
      const QString event = frame.value("event").toString();
      if (event == QLatin1String("pusher:connection_established")) {
        // The id the server gave this connection. subscribe() has to send it for authorisation, so
        // nothing can be subscribed before it is here.
        _socketId = QJsonDocument::fromJson(frame.value("data").toString().toUtf8()).object().value("socket_id").toString();
      } else if (!event.startsWith(QLatin1String("pusher"))) {
        // Only events outside the protocol's own are recorded; names starting with "pusher" are
        // left out, so counts hold application events alone.
        QJsonObject data = QJsonDocument::fromJson(frame.value("data").toString().toUtf8()).object();
        // Keeps the part of the name after the last backslash and then after the last dot:
        // "A\B\MessageSent" becomes "MessageSent", and ".read" becomes "read".
        events.append({event.section(QLatin1Char('\\'), -1).section(QLatin1Char('.'), -1), frame.value("channel").toString(), data});
      }
    });
    _socket.open(QUrl(RealtimeServer::of(service)->url() + "?protocol=7&client=zelvo&version=1.0"));
  }
  // Turns true once the greeting has been handled; tests wait for it before they call subscribe().
  bool connected() const { return !_socketId.isEmpty(); }
  // Gets the channel authorised over HTTP as this user, then sends the subscription over the
  // socket. It returns without waiting for the server to accept it, so a test that expects a
  // broadcast must first wait until the server's isSubscribed() is true.
  void subscribe(const QString& channel, QNetworkAccessManager& nam) {
    QNetworkRequest request(QUrl(_service.baseUrl() + "/api/broadcasting/auth"));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    request.setRawHeader("Authorization", "Bearer " + _token.toUtf8());
    QNetworkReply* reply = nam.post(request, QJsonDocument(QJsonObject{{"socket_id", _socketId}, {"channel_name", channel}}).toJson());
    // Runs events until the answer is in, so the function can read it as if the call were
    // blocking.
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QString auth = QJsonDocument::fromJson(reply->readAll()).object().value("auth").toString();
    reply->deleteLater();
    _socket.sendTextMessage(QString::fromUtf8(QJsonDocument(QJsonObject{
        {"event", "pusher:subscribe"}, {"data", QJsonObject{{"channel", channel}, {"auth", auth}}}}).toJson(QJsonDocument::Compact)));
  }
  // One broadcast as it arrived, with the shortened name and the decoded data.
  struct Event {
    QString name;
    QString channel;
    QJsonObject data;
  };
  // In order of arrival and never emptied, so counts run from the start of the listener's life,
  // not from the last check.
  QList<Event> events;
  // Name and channel must both match: an event sent on a user's channel and on a conversation's
  // channel makes two entries, counted apart.
  int count(const QString& name, const QString& channel) const {
    int n = 0;
    for (const auto& e : events)
      if (e.name == name && e.channel == channel) ++n;
    return n;
  }
  // The latest such event.
  const Event* find(const QString& name, const QString& channel) const {
    // Walks from the newest entry back. The pointer returned leads into the events list, so use it
    // before the event loop runs again and may append to it.
    for (auto it = events.crbegin(); it != events.crend(); ++it)
      if (it->name == name && it->channel == channel) return &*it;
    // Null until such an event has come, so tests wait for a non-null result before they read its
    // data.
    return nullptr;
  }

 private:
  // Held by reference, so a listener must go before the service; as a local of a test function it
  // does, because cleanup() runs afterwards.
  LocalService& _service;
  QString _token;
  QWebSocket _socket;
  QString _socketId;
};

}  // namespace

// Tests act through send(), which makes a blocking HTTP call as a chosen user, and read the
// service's state directly for ids and totals they need to compare with. User 1 is the default
// caller. Broadcasts are watched through a Listener, and each test starts from newly seeded demo
// data, so a test may change anything it likes.
class LocalConversationsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<LocalService> _service;
  // Shared by send() and by the listeners' channel authorisation. Declared after the service, so
  // it is destroyed before it.
  std::unique_ptr<QNetworkAccessManager> _nam;
  // One token for each user who has made a call, issued by the current service.
  QHash<qint64, QString> _tokens;

  // Issues a token on a user's first call and reuses it afterwards, so a user's requests within
  // one test share one token.
  QString token(qint64 userId) {
    if (!_tokens.contains(userId)) _tokens.insert(userId, _service->state().issueToken(userId));
    return _tokens.value(userId);
  }

  // Sends one request and waits for its answer. User 0 means no Authorization header. A multipart
  // form is always sent as POST, whatever method says, and it stays the caller's to delete after
  // the return.
  Reply send(const QByteArray& method, const QString& path, const QJsonObject& body = {}, qint64 asUser = 1,
             QHttpMultiPart* multipart = nullptr, const QByteArray& range = {}) {
    // "/folders" goes to "/api/v1/folders", while a path beginning with "/media" is used as it
    // stands, because files are served outside the API prefix.
    QNetworkRequest request(QUrl(_service->baseUrl() + (path.startsWith("/media") ? path : "/api/v1" + path)));
    request.setRawHeader("Accept", "application/json");
    if (asUser) request.setRawHeader("Authorization", "Bearer " + token(asUser).toUtf8());
    if (!range.isEmpty()) request.setRawHeader("Range", range);
    QNetworkReply* reply = nullptr;
    // An empty object means no body and no content type at all, so this helper cannot send a
    // literal "{}".
    const QByteArray data = body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact);
    if (!data.isEmpty()) request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    if (multipart) reply = _nam->post(request, multipart);
    else reply = _nam->sendCustomRequest(request, method, data);
    // The service answers over a real socket, so events must run here until the reply has
    // finished.
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    Reply r;
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Reading empties the reply, so the bytes are kept first and the JSON is parsed from the copy.
    r.body = reply->readAll();
    r.json = QJsonDocument::fromJson(r.body).object();
    // Names are lowered to suit Reply::header(). If a header came twice, the later value replaces
    // the earlier one.
    for (const auto& h : reply->rawHeaderPairs()) r.headers.insert(h.first.toLower(), h.second);
    reply->deleteLater();
    return r;
  }
  Reply get(const QString& path, qint64 asUser = 1) { return send("GET", path, {}, asUser); }
  Reply post(const QString& path, const QJsonObject& body = {}, qint64 asUser = 1) { return send("POST", path, body, asUser); }

  // The conversation record as the user's lists show it.
  QJsonObject listed(qint64 cid, qint64 asUser = 1) {
    // Tries the main list and then the archive, so a conversation is found wherever it is filed.
    // Each call asks the service again and shows the state of that moment; an empty object means
    // that neither list has it.
    for (const char* filter : {"", "?filter=archived"})
      for (const QJsonValue& v : get(QStringLiteral("/conversations") + filter, asUser).json.value("data").toArray())
        if (v.toObject().value("id").toInteger() == cid) return v.toObject();
    return {};
  }
  // Looks through all conversations, including those user 1 is not in, which the refusal tests
  // need. Returns 0 when no name matches.
  qint64 byName(const QString& name) {
    const ConversationStore& store = _service->state().conversations;
    for (qint64 id : store.conversationIds())
      if (store.conversation(id)->name == name) return id;
    return 0;
  }
  // Message ids rise with time across every conversation.
  bool idsRiseWithTime() const {
    // Gathers the messages of all conversations, sorts them by id and compares neighbours by time.
    // Equal times pass; only a higher id with an earlier time fails.
    QList<const DemoMessage*> all;
    const ConversationStore& store = _service->state().conversations;
    for (qint64 c : store.conversationIds())
      for (const auto& m : store.conversation(c)->messages) all.append(m.get());
    std::sort(all.begin(), all.end(), [](const DemoMessage* a, const DemoMessage* b) { return a->id < b->id; });
    for (int i = 1; i < all.size(); ++i)
      if (all[i - 1]->createdAt > all[i]->createdAt) return false;
    return true;
  }
  // Expects the private chat of the two users to exist already, as it does for the pairs used
  // here; the result is dereferenced without a check.
  qint64 privateWith(qint64 a, qint64 b) { return _service->state().conversations.privateBetween(a, b)->id; }

 private slots:
  void init() {
    _service = std::make_unique<LocalService>();
    QVERIFY(_service->start());
    _nam = std::make_unique<QNetworkAccessManager>();
    // Tokens were issued by the previous test's service, so they must not be reused with the new
    // one.
    _tokens.clear();
  }
  void cleanup() {
    // The network manager goes before the service it has connections to.
    _nam.reset();
    _service.reset();
  }

  // Every record every demo user sees parses as the client reads it.
  void recordsParse() {
    // Goes through each user's main and archived lists, and for each conversation through one page
    // of messages and its members. Older pages are not read, so this covers at most 30 messages of
    // a conversation for each user.
    for (const DemoUser& u : _service->state().users) {
      for (const char* filter : {"", "?filter=archived"}) {
        const Reply list = get(QStringLiteral("/conversations") + filter, u.id);
        QCOMPARE(list.status, 200);
        for (const QJsonValue& v : list.json.value("data").toArray()) {
          // fromJson gives nothing for a record it cannot read; the record is then printed, so the
          // failure shows which one it was.
          const auto c = zelvo::Conversation::fromJson(v.toObject());
          QVERIFY2(c, qPrintable(QJsonDocument(v.toObject()).toJson()));
          const Reply page = get(QStringLiteral("/conversations/%1/messages?limit=30").arg(c->id), u.id);
          QCOMPARE(page.status, 200);
          for (const QJsonValue& m : page.json.value("data").toArray())
            QVERIFY2(zelvo::Message::fromJson(m.toObject()), qPrintable(QJsonDocument(m.toObject()).toJson()));
          for (const QJsonValue& m : get(QStringLiteral("/conversations/%1/members").arg(c->id), u.id).json.value("data").toArray())
            QVERIFY(zelvo::User::fromJson(m.toObject()));
        }
      }
    }
  }

  // The demo list of the main user holds what the screens need to show.
  void demoList() {
    // Checks variety, not exact rows: each flag or kind has to turn up in at least one
    // conversation, and they may be spread over the list in any way.
    const QJsonArray list = get("/conversations").json.value("data").toArray();
    QVERIFY(list.size() >= 12);
    QSet<QString> types, kinds;
    bool pinned = false, muted = false, draft = false, call = false, saved = false, over99 = false, online = false;
    for (const QJsonValue& v : list) {
      const QJsonObject c = v.toObject();
      types.insert(c.value("type").toString());
      pinned |= !c.value("pinned_at").isNull();
      muted |= c.value("is_muted").toBool();
      draft |= c.contains("draft");
      call |= c.value("has_active_call").toBool();
      // Saved messages are a private chat with no other member, so the missing field is what marks
      // them.
      saved |= c.value("type") == "private" && !c.contains("other_member");
      over99 |= c.value("unread_count").toInt() > 99;
      online |= c.value("other_member").toObject().value("is_online").toBool();
      const QJsonObject last = c.value("last_message").toObject();
      // The first match names the kind, so a picture with a caption counts as "image" and not
      // "text". Each conversation adds at most one kind, so the nine kinds below need nine
      // conversations with different last messages.
      if (last.contains("event")) kinds.insert("event");
      else if (last.contains("poll")) kinds.insert("poll");
      else if (last.contains("contact")) kinds.insert("contact");
      else if (!last.value("attachments").toArray().isEmpty())
        kinds.insert(last.value("attachments").toArray().first().toObject().value("kind").toString());
      else if (last.contains("body")) kinds.insert("text");
    }
    // Set equality also fails on a type beyond these three, which a check with contains would let
    // through.
    QCOMPARE(types, (QSet<QString>{"private", "group", "channel"}));
    QVERIFY(pinned && muted && draft && call && saved && over99 && online);
    for (const char* kind : {"text", "image", "video", "voice", "file", "sticker", "poll", "contact", "event"})
      QVERIFY2(kinds.contains(kind), kind);
    QVERIFY(!get("/conversations?filter=archived").json.value("data").toArray().isEmpty());
    // Pinned chats lead the list.
    QVERIFY(!list.first().toObject().value("pinned_at").isNull());
  }

  // Rows name conversations by placeholders such as {team}, because Qt Test calls this function
  // before init(), when there is no service to ask for ids. The keys are those that must be
  // present at the top level of the answer.
  void shapes_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<qint64>("user");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("keys");
    QTest::newRow("list") << QByteArray("GET") << "/conversations" << qint64(1) << 200 << QStringList{"data"};
    // User 0 makes send() leave out the token.
    QTest::newRow("no token") << QByteArray("GET") << "/conversations" << qint64(0) << 401 << QStringList{"message"};
    QTest::newRow("saved") << QByteArray("POST") << "/conversations/saved" << qint64(1) << 200 << QStringList{"data"};
    QTest::newRow("one") << QByteArray("GET") << "/conversations/{team}" << qint64(1) << 200 << QStringList{"data"};
    // A private conversation refuses an outsider with 403, while the public one in the next row
    // can be read without joining.
    QTest::newRow("not a member") << QByteArray("GET") << "/conversations/{club}" << qint64(1) << 403 << QStringList{"message"};
    QTest::newRow("public, not a member") << QByteArray("GET") << "/conversations/{cats}" << qint64(1) << 200 << QStringList{"data"};
    QTest::newRow("unknown") << QByteArray("GET") << "/conversations/999999" << qint64(1) << 404 << QStringList{"message"};
    // "1e3" would read as 1000 to a number parser that takes exponents; as an id it must be
    // unknown.
    QTest::newRow("not an id") << QByteArray("GET") << "/conversations/1e3" << qint64(1) << 404 << QStringList{"message"};
    QTest::newRow("mute") << QByteArray("POST") << "/conversations/{team}/mute" << qint64(1) << 200 << QStringList{"is_muted"};
    QTest::newRow("search") << QByteArray("GET") << "/search?q=%D0%B1%D0%BE%D1%80" << qint64(1) << 200 << QStringList{"users", "conversations"};
    QTest::newRow("search, empty") << QByteArray("GET") << "/search?q=" << qint64(1) << 200 << QStringList{"users", "conversations"};
    QTest::newRow("folders") << QByteArray("GET") << "/folders" << qint64(1) << 200 << QStringList{"data"};
    // A cursor that is not a number is an error of the request, not a reason to answer with the
    // first page.
    QTest::newRow("page") << QByteArray("GET") << "/conversations/{team}/messages?limit=30&before=abc" << qint64(1) << 422 << QStringList{"message"};
    QTest::newRow("pins") << QByteArray("GET") << "/conversations/{team}/pins" << qint64(1) << 200 << QStringList{"data"};
    // The same log is open to user 1 and refused to user 3, who is only a member, in the next row.
    QTest::newRow("admin log, owner") << QByteArray("GET") << "/conversations/{team}/admin-log" << qint64(1) << 200 << QStringList{"data"};
    QTest::newRow("admin log, member") << QByteArray("GET") << "/conversations/{team}/admin-log" << qint64(3) << 403 << QStringList{"message"};
    QTest::newRow("members") << QByteArray("GET") << "/conversations/{team}/members" << qint64(1) << 200 << QStringList{"data"};
    QTest::newRow("search in chat") << QByteArray("GET") << "/conversations/{team}/messages/search?type=photo" << qint64(1) << 200 << QStringList{"data"};
    QTest::newRow("join, bad token") << QByteArray("POST") << "/join/nope" << qint64(1) << 404 << QStringList{"message"};
    // Knowing a private conversation's address is not enough: the answer is 404, the same as for
    // an address that does not exist.
    QTest::newRow("join-public, private") << QByteArray("POST") << "/join-public/secret_club" << qint64(1) << 404 << QStringList{"message"};
  }
  void shapes() {
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(qint64, user);
    QFETCH(int, status);
    QFETCH(QStringList, keys);
    // Puts real ids in place of the placeholders; a path without any is left unchanged.
    path.replace("{team}", QString::number(byName("Команда Zelvo")))
        .replace("{club}", QString::number(byName("Тайный клуб")))
        .replace("{cats}", QString::number(byName("Любители котиков")));
    const Reply r = send(method, path, {}, user);
    QCOMPARE(r.status, status);
    for (const QString& key : keys) QVERIFY2(r.json.contains(key), qPrintable(key + ": " + r.body));
    // Only a single conversation under data is parsed here. Where data is an array, as for lists,
    // pages and members, the check of the keys is all.
    if (r.json.value("data").isObject() && r.json.value("data").toObject().contains("type"))
      QVERIFY(zelvo::Conversation::fromJson(r.json.value("data").toObject()));
    if (keys.contains("users")) {
      // Both must be arrays even for an empty query, so the client need not handle a missing or
      // null result.
      QVERIFY(r.json.value("users").isArray() && r.json.value("conversations").isArray());
    }
  }

  void search() {
    // Cyrillic, any case; Latin by handle; public conversations by address.
    const auto names = [this](const QString& q, const char* key) {
      // Searches as user 1 and returns the names under the given key. Percent-encoded text is
      // plain ASCII, so the conversion from Latin-1 loses nothing.
      QStringList out;
      for (const QJsonValue& v : get("/search?q=" + QString::fromLatin1(QUrl::toPercentEncoding(q))).json.value(key).toArray())
        out << v.toObject().value("name").toString();
      return out;
    };
    QVERIFY(names("БОРИС", "users").contains("Борис Петров"));
    QVERIFY(names("lena", "users").contains("Lena Fischer"));
    QVERIFY(!names("анна", "users").contains("Анна Смирнова"));  // not oneself
    QVERIFY(names("команда", "conversations").contains("Команда Zelvo"));
    // The conversation's name has no Latin letters, so this match can only come from its public
    // address.
    QVERIFY(names("cats", "conversations").contains("Любители котиков"));
    // User 1 is not in this private group, so the search must not reveal that it exists.
    QVERIFY(!names("тайный", "conversations").contains("Тайный клуб"));
  }

  // The type says what the handle belongs to, and hasUser whether a user record comes with it. The
  // two are separate, as a handle can resolve to a user for whom no record is given.
  void resolve_data() {
    QTest::addColumn<QString>("handle");
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("hasUser");
    QTest::addColumn<bool>("isMember");
    QTest::newRow("user") << "Boris" << "user" << true << false;
    QTest::newRow("member") << "zelvo_news" << "conversation" << false << true;
    QTest::newRow("not a member") << "cats_lovers" << "conversation" << false << false;
    QTest::newRow("not public") << "secret_club" << "none" << false << false;
    QTest::newRow("user without a user") << "deleted_user" << "user" << false << false;
    QTest::newRow("nobody") << "nobody_here" << "none" << false << false;
    // Encoded slashes and dots must stay part of the handle and not turn into a path to another
    // route.
    QTest::newRow("not a handle") << "a%2F..%2Fb" << "none" << false << false;
  }
  void resolve() {
    QFETCH(QString, handle);
    QFETCH(QString, type);
    QFETCH(bool, hasUser);
    QFETCH(bool, isMember);
    const Reply r = get("/resolve/" + handle);
    // An unknown handle is an ordinary answer of type "none" with status 200, not a 404.
    QCOMPARE(r.status, 200);
    QCOMPARE(r.json.value("type").toString(), type);
    QCOMPARE(r.json.value("user").isObject(), hasUser);
    if (hasUser) QVERIFY(zelvo::User::fromJson(r.json.value("user").toObject()));
    QCOMPARE(r.json.value("is_member").toBool(), isMember);
    // The id must be there for a conversation and absent for the other types.
    QCOMPARE(r.json.contains("conversation_id"), type == "conversation");
  }

  // Watches user 1's own channel while user 1 joins a public group by its address and then a
  // private one by invitation.
  void joining() {
    Listener anna(*_service, token(1));
    QTRY_VERIFY(anna.connected());
    anna.subscribe("private-user.1", *_nam);
    const qint64 cats = byName("Любители котиков");
    // Joining broadcasts at once, so the subscription has to be in place first or the event would
    // be lost.
    QTRY_VERIFY(RealtimeServer::of(*_service)->isSubscribed("private-user.1"));
    // The address is sent in capitals; it must match whatever the case.
    const Reply joined = post("/join-public/CATS_LOVERS");
    QCOMPARE(joined.status, 200);
    QCOMPARE(joined.json.value("data").toObject().value("id").toInteger(), cats);
    QCOMPARE(joined.json.value("data").toObject().value("my_role").toString(), QString("member"));
    QCOMPARE(get("/resolve/cats_lovers").json.value("is_member").toBool(), true);
    QVERIFY(!listed(cats).isEmpty());
    // Joining leaves a notice in the history, and that notice becomes the last message in the
    // list.
    QCOMPARE(listed(cats).value("last_message").toObject().value("event").toString(), QString("member_join"));
    QTRY_COMPARE(anna.count("MessageSent", "private-user.1"), 1);
    // By invitation; a second join changes nothing.
    const qint64 club = byName("Тайный клуб");
    QCOMPARE(post("/join/Zx9-secret_token").json.value("data").toObject().value("id").toInteger(), club);
    // The size before the second join; an unchanged size after it shows that no second notice was
    // added.
    const int messages = int(_service->state().conversations.conversation(club)->messages.size());
    QCOMPARE(post("/join/Zx9-secret_token").status, 200);
    QCOMPARE(int(_service->state().conversations.conversation(club)->messages.size()), messages);
    // Membership opens the conversation's channel.
    QVERIFY(_service->state().isMember(club, 1));
  }

  // Reads a long history page by page as a client scrolling back would, each time passing on the
  // cursor it was given, and checks that no message is lost, repeated or out of order.
  void paging() {
    const qint64 team = byName("Команда Zelvo");
    const int total = int(_service->state().conversations.conversation(team)->messages.size());
    // Makes sure that there are many pages to walk and that index 2000, used below, is well inside
    // the history.
    QVERIFY(total > 5000);
    QString query = "?limit=30";
    QSet<qint64> seen;
    // Higher than any id, so the first message of the first page passes the comparison.
    qint64 previous = std::numeric_limits<qint64>::max();
    int pages = 0;
    for (;;) {
      const Reply r = get(QStringLiteral("/conversations/%1/messages").arg(team) + query);
      QCOMPARE(r.status, 200);
      const QJsonArray data = r.json.value("data").toArray();
      QVERIFY(data.size() <= 30);
      for (const QJsonValue& v : data) {
        const qint64 id = v.toObject().value("id").toInteger();
        QVERIFY(id < previous);  // newest first, across pages
        previous = id;
        seen.insert(id);
      }
      ++pages;
      if (!r.json.value("has_more").toBool()) {
        // The last page must not offer a cursor, or a client that follows cursors would ask again.
        QVERIFY(!r.json.contains("next_before"));
        break;
      }
      // The cursor is the oldest id on the page, and the next page starts strictly below it, which
      // the check on falling ids confirms.
      QCOMPARE(r.json.value("next_before").toInteger(), data.last().toObject().value("id").toInteger());
      query = QStringLiteral("?limit=30&before=%1").arg(r.json.value("next_before").toInteger());
    }
    QCOMPARE(seen.size(), total);
    // Rounds up: 5001 messages fill 166 pages of 30 and leave 21 for page 167, and (5001 + 29) /
    // 30 is 167. An extra empty page at the end would fail here too.
    QCOMPARE(pages, (total + 29) / 30);

    // Around a message: it and messages on both sides.
    const qint64 target = _service->state().conversations.conversation(team)->messages[2000]->id;
    const Reply around = get(QStringLiteral("/conversations/%1/messages?limit=30&around=%2").arg(team).arg(target));
    const QJsonArray data = around.json.value("data").toArray();
    QCOMPARE(data.size(), 30);
    // Newest first, so a higher id at the front and a lower one at the back put the target
    // strictly inside the page.
    QVERIFY(data.first().toObject().value("id").toInteger() > target);
    QVERIFY(data.last().toObject().value("id").toInteger() < target);
    QVERIFY(around.json.value("has_more").toBool());
    // Asking around an id that this conversation does not have is a 404, not an empty page.
    QCOMPARE(get(QStringLiteral("/conversations/%1/messages?around=5").arg(team)).status, 404);

    // A forum's topic holds only its own messages.
    const DemoConversation* forum = _service->state().conversations.conversation(byName("Zelvo Dev Forum"));
    const qint64 topic = forum->topics[1].id;
    const QJsonArray topicPage =
        get(QStringLiteral("/conversations/%1/messages?limit=30&topic_id=%2").arg(forum->id).arg(topic)).json.value("data").toArray();
    // Without this the loop below would pass on an empty page.
    QVERIFY(!topicPage.isEmpty());
    for (const QJsonValue& v : topicPage) QCOMPARE(v.toObject().value("topic_id").toInteger(), topic);
  }

  void toggles_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("field");
    QTest::newRow("archive") << "archive" << "archived_at";
    QTest::newRow("pin") << "pin" << "pinned_at";
    QTest::newRow("mute") << "mute" << "is_muted";
  }
  // Each action is one route that switches the state over, so calling it twice must bring the
  // first state back. The test starts from whatever the demo data holds.
  void toggles() {
    QFETCH(QString, action);
    QFETCH(QString, field);
    const qint64 cid = privateWith(1, 3);
    // is_muted is a bool, while archived_at and pinned_at hold a time when on and null when off. A
    // missing field is not null and would count as on, so the off state has to be sent as an
    // explicit null.
    auto isOn = [&] {
      const QJsonValue v = listed(cid).value(field);
      return v.isBool() ? v.toBool() : !v.isNull();
    };
    const bool before = isOn();
    QCOMPARE(post(QStringLiteral("/conversations/%1/%2").arg(cid).arg(action)).status, 200);
    QCOMPARE(isOn(), !before);
    QCOMPARE(post(QStringLiteral("/conversations/%1/%2").arg(cid).arg(action)).status, 200);
    QCOMPARE(isOn(), before);
    // Only for this user.
    QCOMPARE(post(QStringLiteral("/conversations/%1/%2").arg(cid).arg(action)).status, 200);
    // After the third call the state differs from the start for user 1. The other member's list
    // and single record must agree with each other, and the next line expects that member's state
    // to be off.
    QCOMPARE(listed(cid, 3).value(field).toVariant(), get(QStringLiteral("/conversations/%1").arg(cid), 3).json.value("data").toObject().value(field).toVariant());
    QVERIFY(!(listed(cid, 3).value(field).isBool() ? listed(cid, 3).value(field).toBool() : !listed(cid, 3).value(field).isNull()));
    // Not a member: refused.
    QCOMPARE(post(QStringLiteral("/conversations/%1/%2").arg(cid).arg(action), {}, 2).status, 403);
  }

  void archivedLeavesMainList() {
    const qint64 cid = privateWith(1, 2);
    post(QStringLiteral("/conversations/%1/archive").arg(cid));
    // Collects the ids of one list, so that the two lists can be checked apart; listed() would
    // find the conversation in either.
    const auto ids = [this](const char* path) {
      QSet<qint64> out;
      for (const QJsonValue& v : get(path).json.value("data").toArray()) out.insert(v.toObject().value("id").toInteger());
      return out;
    };
    QVERIFY(!ids("/conversations").contains(cid));
    QVERIFY(ids("/conversations?filter=archived").contains(cid));
  }

  // Clearing empties the history and deleting removes the chat from the list, each for the caller
  // alone; user 2 is asked after each step to show it.
  void clearAndDelete() {
    const qint64 cid = privateWith(1, 2);
    QCOMPARE(post(QStringLiteral("/conversations/%1/clear").arg(cid)).status, 200);
    QVERIFY(get(QStringLiteral("/conversations/%1/messages").arg(cid)).json.value("data").toArray().isEmpty());
    // A cleared conversation stays in the list, but with no last message.
    QVERIFY(!listed(cid).contains("last_message"));
    QCOMPARE(listed(cid).value("unread_count").toInt(), 0);
    // The other member keeps the history.
    QVERIFY(!get(QStringLiteral("/conversations/%1/messages").arg(cid), 2).json.value("data").toArray().isEmpty());

    QCOMPARE(send("DELETE", QStringLiteral("/conversations/%1").arg(cid)).status, 200);
    QVERIFY(listed(cid).isEmpty());
    QVERIFY(!listed(cid, 2).isEmpty());
    // A new message brings it back.
    QVERIFY(testing::postAs(*_service, 2, cid, "Ты тут?"));
    // Only the new message counts as unread; the history removed before does not come back into
    // the number.
    QCOMPARE(listed(cid).value("unread_count").toInt(), 1);
    // Groups are left, not deleted.
    QCOMPARE(send("DELETE", QStringLiteral("/conversations/%1").arg(byName("Команда Zelvo"))).status, 403);
  }

  // Both routes return the existing conversation when there is one and make it otherwise, so
  // calling them again is harmless.
  void savedAndPrivate() {
    const QJsonObject saved = post("/conversations/saved").json.value("data").toObject();
    QCOMPARE(saved.value("type").toString(), QString("private"));
    QVERIFY(!saved.contains("other_member"));
    QCOMPARE(post("/conversations/saved").json.value("data").toObject().value("id"), saved.value("id"));
    // Another user gets their own, made on first use.
    const qint64 theirs = post("/conversations/saved", {}, 7).json.value("data").toObject().value("id").toInteger();
    QVERIFY(theirs != saved.value("id").toInteger());

    const QJsonObject existing = post("/conversations/private", {{"user_id", 2}}).json.value("data").toObject();
    QCOMPARE(existing.value("id").toInteger(), privateWith(1, 2));
    QCOMPARE(existing.value("other_member").toObject().value("id").toInteger(), qint64(2));
    // Users 10 and 7 get a private chat, which carries the other member's name as its own: user 10
    // sees the name of user 7.
    const Reply fresh = post("/conversations/private", {{"user_id", 7}}, 10);
    QCOMPARE(fresh.status, 200);
    QCOMPARE(fresh.json.value("data").toObject().value("name").toString(), QString("Жанна Новикова"));
    QCOMPARE(post("/conversations/private", {{"user_id", 9999}}).status, 404);
    // An id sent as a string is refused with 422, although the number 2 in it is a real user; an
    // unknown number gets 404.
    QCOMPARE(post("/conversations/private", {{"user_id", "2"}}).status, 422);
  }

  void folders() {
    const qint64 a = privateWith(1, 2), b = byName("Команда Zelvo");
    // The name has spaces around it, and the list holds a duplicate and an id that does not exist.
    // The folder must keep the trimmed name and {b, a}: first appearance decides the order, and
    // the rest is dropped.
    const Reply made = post("/folders", {{"name", "  Новая  "}, {"conversation_ids", QJsonArray{b, a, b, 999999}}});
    QCOMPARE(made.status, 201);
    const qint64 id = made.json.value("data").toObject().value("id").toInteger();
    // Reads the folder back through a user's list, so the checks see what was stored and not the
    // answer to the change. An empty object means this user has no such folder.
    const auto folder = [&](qint64 asUser) {
      for (const QJsonValue& v : get("/folders", asUser).json.value("data").toArray())
        if (v.toObject().value("id").toInteger() == id) return v.toObject();
      return QJsonObject();
    };
    QCOMPARE(folder(1).value("name").toString(), QString("Новая"));
    QCOMPARE(folder(1).value("conversation_ids").toArray(), (QJsonArray{b, a}));
    QVERIFY(folder(2).isEmpty());
    // The list sent replaces the old one; it is not merged with it.
    QCOMPARE(send("PATCH", QStringLiteral("/folders/%1").arg(id), {{"name", "Ещё"}, {"conversation_ids", QJsonArray{a}}}).status, 200);
    QCOMPARE(folder(1).value("conversation_ids").toArray(), (QJsonArray{a}));
    QCOMPARE(send("PATCH", QStringLiteral("/folders/%1").arg(id), {{"name", " "}}).status, 422);
    // Another user's folder answers 404 and not 403, so its existence is not given away.
    QCOMPARE(send("PATCH", QStringLiteral("/folders/%1").arg(id), {{"name", "x"}}, 2).status, 404);
    QCOMPARE(send("DELETE", QStringLiteral("/folders/%1").arg(id), {}, 2).status, 404);
    QCOMPARE(send("DELETE", QStringLiteral("/folders/%1").arg(id)).status, 200);
    QVERIFY(folder(1).isEmpty());
  }

  // Sending, with every broadcast the other member's client follows.
  void messagesAndBroadcasts() {
    // User 1 acts in the private chat and user 2 listens. The message sent first is then read,
    // edited and deleted, so the steps depend on each other and on their order.
    const qint64 cid = privateWith(1, 2);
    Listener boris(*_service, token(2));
    QTRY_VERIFY(boris.connected());
    boris.subscribe("private-user.2", *_nam);
    boris.subscribe(QStringLiteral("private-conversation.%1").arg(cid), *_nam);
    RealtimeServer* realtime = RealtimeServer::of(*_service);
    // Both subscriptions must be accepted before the first message, because an earlier broadcast
    // would not be sent again.
    QTRY_VERIFY(realtime->isSubscribed(QStringLiteral("private-conversation.%1").arg(cid)) &&
                realtime->isSubscribed("private-user.2"));
    const QString conv = QStringLiteral("private-conversation.%1").arg(cid);

    // Taken before sending, to show that the new message gets a higher id than those already
    // there.
    const qint64 newestBefore = _service->state().conversations.conversation(cid)->lastMessageId();
    const qint64 parent = _service->state().conversations.conversation(cid)->messages.first()->id;
    const Reply sent = post(QStringLiteral("/conversations/%1/messages").arg(cid),
                            {{"body", "  Привет, <b>Борис</b> &amp; @boris  "}, {"parent_id", parent}, {"quote", "цитата"}});
    QCOMPARE(sent.status, 201);
    const auto message = zelvo::Message::fromJson(sent.json.value("data").toObject());
    QVERIFY(message);
    QVERIFY(message->id > newestBefore);
    // Only the outer spaces go. Tags and entities come back exactly as typed, so showing them as
    // plain text is left to the client.
    QCOMPARE(*message->body, QString("Привет, <b>Борис</b> &amp; @boris"));
    QCOMPARE(*message->quote, QString("цитата"));
    QCOMPARE(sent.json.value("data").toObject().value("parent_id").toInteger(), parent);
    // The same message goes to the open conversation and to the user's own channel; each must get
    // it once.
    QTRY_COMPARE(boris.count("MessageSent", conv), 1);
    QTRY_COMPARE(boris.count("MessageSent", "private-user.2"), 1);
    QCOMPARE(listed(cid, 2).value("last_message").toObject().value("id").toInteger(), message->id);
    QCOMPARE(post(QStringLiteral("/conversations/%1/messages").arg(cid), {{"body", "   "}}).status, 422);

    QCOMPARE(post(QStringLiteral("/conversations/%1/typing").arg(cid)).status, 200);
    QTRY_VERIFY(boris.find("UserTyping", conv));
    // This event spells its field userId, while the read event below uses user_id, so a client has
    // to read each by its own name.
    QCOMPARE(boris.find("UserTyping", conv)->data.value("userId").toInteger(), qint64(1));

    const int unread = listed(cid, 2).value("unread_count").toInt();
    QVERIFY(unread >= 1);
    // User 2 reads up to the new message: their unread count falls to 0, and user 1 sees the mark
    // as the peer's.
    QCOMPARE(post(QStringLiteral("/conversations/%1/read").arg(cid), {{"last_read_message_id", message->id}}, 2).status, 200);
    QCOMPARE(listed(cid, 2).value("unread_count").toInt(), 0);
    QCOMPARE(listed(cid, 1).value("peer_last_read_message_id").toInteger(), message->id);
    // Never lowered.
    post(QStringLiteral("/conversations/%1/read").arg(cid), {{"last_read_message_id", parent}}, 2);
    // A lower id arriving late, as from a second device, must not take the mark back.
    QCOMPARE(listed(cid, 1).value("peer_last_read_message_id").toInteger(), message->id);

    const Reply edited = send("PATCH", QStringLiteral("/messages/%1").arg(message->id), {{"body", "Исправлено"}});
    QCOMPARE(edited.status, 200);
    QVERIFY(edited.json.value("data").toObject().contains("edited_at"));
    QTRY_COMPARE(boris.count("MessageUpdated", conv), 1);
    // Being a member is not enough to change a message; user 2 did not write it.
    QCOMPARE(send("PATCH", QStringLiteral("/messages/%1").arg(message->id), {{"body", "Чужое"}}, 2).status, 403);

    QCOMPARE(send("DELETE", QStringLiteral("/messages/%1").arg(message->id), {}, 2).status, 403);
    QCOMPARE(send("DELETE", QStringLiteral("/messages/%1").arg(message->id)).status, 200);
    QTRY_VERIFY(boris.find("MessageDeleted", conv));
    QCOMPARE(boris.find("MessageDeleted", conv)->data.value("id").toInteger(), message->id);
    // The user's own channel carries the deletion too, so a list can be updated while the
    // conversation is not open.
    QTRY_COMPARE(boris.count("MessageDeleted", "private-user.2"), 1);
    // A deleted message is gone for its author too, so a second deletion finds nothing.
    QCOMPARE(send("DELETE", QStringLiteral("/messages/%1").arg(message->id)).status, 404);

    // Read marks go out on the conversation's channel.
    testing::readAs(*_service, 1, cid);
    // The test makes three read calls: two posts as user 2, the second of which did not move the
    // mark, and this one as user 1. Three events are expected in all.
    QTRY_COMPARE(boris.count("read", conv), 3);
    QCOMPARE(boris.find("read", conv)->data.value("user_id").toInteger(), qint64(1));
    // The id has to be a JSON number, not a string.
    QVERIFY(boris.find("read", conv)->data.value("last_read_message_id").isDouble());
  }

  // Follows one message of the group through pinning, reactions, a thread, forwarding and its list
  // of readers.
  void pinsReactionsThreads() {
    const qint64 team = byName("Команда Zelvo");
    const qint64 target = _service->state().conversations.conversation(team)->messages[100]->id;
    QCOMPARE(post(QStringLiteral("/messages/%1/pin").arg(target)).status, 200);
    const QJsonArray pins = get(QStringLiteral("/conversations/%1/pins").arg(team)).json.value("data").toArray();
    // The newest pin comes first, so the message just pinned leads any older pins.
    QCOMPARE(pins.first().toObject().value("id").toInteger(), target);
    // Pinning also posts a notice into the conversation, which is now its newest message and names
    // the pinned one in its payload.
    const QJsonObject notice = get(QStringLiteral("/conversations/%1/messages").arg(team)).json.value("data").toArray().first().toObject();
    QCOMPARE(notice.value("event").toString(), QString("pinned"));
    QCOMPARE(notice.value("event_payload").toObject().value("message_id").toInteger(), target);
    QCOMPARE(get(QStringLiteral("/conversations/%1/admin-log").arg(team)).json.value("data").toArray().first().toObject().value("action").toString(),
             QString("message_pinned"));
    // The same route takes the pin off again when the message is already pinned.
    QCOMPARE(post(QStringLiteral("/messages/%1/pin").arg(target)).status, 200);
    for (const QJsonValue& v : get(QStringLiteral("/conversations/%1/pins").arg(team)).json.value("data").toArray())
      QVERIFY(v.toObject().value("id").toInteger() != target);

    // The heart is written as two code points, U+2764 and the variation selector U+FE0F; reactions
    // are told apart by this exact text.
    const QString heart = QString::fromUtf8("\u2764\uFE0F");
    // Picks the heart's entry out of a message record. With no such entry the object is empty, and
    // its count reads as 0.
    const auto reaction = [&](const QJsonObject& m) {
      for (const QJsonValue& r : m.value("reactions").toArray())
        if (r.toObject().value("emoji").toString() == heart) return r.toObject();
      return QJsonObject();
    };
    QJsonObject m = post(QStringLiteral("/messages/%1/reactions").arg(target), {{"emoji", heart}}).json.value("data").toObject();
    QCOMPARE(reaction(m).value("count").toInt(), 1);
    QCOMPARE(reaction(m).value("reacted").toBool(), true);
    // count covers everybody, while reacted is about the caller: here it is true for user 2, who
    // has just added theirs.
    m = post(QStringLiteral("/messages/%1/reactions").arg(target), {{"emoji", heart}}, 2).json.value("data").toObject();
    QCOMPARE(reaction(m).value("count").toInt(), 2);
    QCOMPARE(reaction(m).value("reacted").toBool(), true);
    m = send("DELETE", QStringLiteral("/messages/%1/reactions").arg(target), {{"emoji", heart}}).json.value("data").toObject();
    QCOMPARE(reaction(m).value("count").toInt(), 1);
    // User 2's reaction remains, so the count is 1, but for user 1, who took theirs back, reacted
    // is false.
    QCOMPARE(reaction(m).value("reacted").toBool(), false);
    // "❤" without the variation selector is another emoji.
    QCOMPARE(send("DELETE", QStringLiteral("/messages/%1/reactions").arg(target), {{"emoji", QString(QChar(0x2764))}}, 2)
                 .json.value("data").toObject().value("reactions").toArray().size(),
             m.value("reactions").toArray().size());

    // A thread: made on first use, counted on its parent.
    const Reply thread = post(QStringLiteral("/messages/%1/thread").arg(target));
    QCOMPARE(thread.status, 200);
    const qint64 tid = thread.json.value("data").toObject().value("id").toInteger();
    QVERIFY(zelvo::Conversation::fromJson(thread.json.value("data").toObject()));
    // Opening the thread again gives the same conversation and not a second one.
    QCOMPARE(post(QStringLiteral("/messages/%1/thread").arg(target)).json.value("data").toObject().value("id").toInteger(), tid);
    QCOMPARE(post(QStringLiteral("/conversations/%1/messages").arg(tid), {{"body", "Комментарий"}}, 3).status, 201);
    QCOMPARE(get(QStringLiteral("/conversations/%1").arg(tid), 3).status, 200);
    // Read from the state as user 1 would get it: the one comment posted above is counted on the
    // parent message.
    QCOMPARE(_service->state().conversations.messageJson(*_service->state().conversations.message(target), 1)
                 .value("comments_count").toInt(), 1);
    // Commenting made or left user 3 a member of the thread, while user 9 has no access through
    // it.
    QVERIFY(!_service->state().isMember(tid, 9));
    QVERIFY(_service->state().isMember(tid, 3));

    // Forward into another chat of the user.
    const qint64 saved = post("/conversations/saved").json.value("data").toObject().value("id").toInteger();
    QCOMPARE(post(QStringLiteral("/messages/%1/forward").arg(target), {{"conversation_id", saved}}).status, 201);
    // The forwarded copy is the newest message of the saved chat, so the list shows it.
    const QJsonObject copy = listed(saved).value("last_message").toObject();
    QCOMPARE(copy.value("is_forwarded").toBool(), true);
    QCOMPARE(post(QStringLiteral("/messages/%1/forward").arg(target), {{"conversation_id", byName("Тайный клуб")}}).status, 404);

    // Who read it: members past it, the author left out.
    const QJsonArray readers = get(QStringLiteral("/conversations/%1/messages/%2/readers").arg(team).arg(target)).json.value("data").toArray();
    // Authors have naturally seen their own message, so listing them as readers would say nothing.
    const qint64 author = _service->state().conversations.message(target)->userId;
    for (const QJsonValue& v : readers) QVERIFY(v.toObject().value("id").toInteger() != author);
    // Keeps the loop above from passing only because the list was empty.
    QVERIFY(!readers.isEmpty());
  }

  void postingRules() {
    // A channel takes posts from owners and admins only; a closed topic likewise.
    const qint64 news = byName("Новости Zelvo");
    // User 1 only reads this channel; user 4 in the next line is allowed to post, so the refusal
    // depends on the role and not on the channel.
    QCOMPARE(post(QStringLiteral("/conversations/%1/messages").arg(news), {{"body", "Можно?"}}).status, 403);
    QCOMPARE(post(QStringLiteral("/conversations/%1/messages").arg(news), {{"body", "Анонс"}}, 4).status, 201);
    const DemoConversation* forum = _service->state().conversations.conversation(byName("Zelvo Dev Forum"));
    // Finds a closed topic in the demo data; 0 would mean that there is none.
    qint64 closed = 0;
    for (const DemoTopic& t : forum->topics)
      if (t.isClosed) closed = t.id;
    // User 8 is refused in the closed topic, and user 4 may still write there.
    QCOMPARE(post(QStringLiteral("/conversations/%1/messages").arg(forum->id), {{"body", "x"}, {"topic_id", closed}}, 8).status, 403);
    QCOMPARE(post(QStringLiteral("/conversations/%1/messages").arg(forum->id), {{"body", "x"}, {"topic_id", closed}}, 4).status, 201);
    // Without a topic: the general one.
    const QJsonObject general = post(QStringLiteral("/conversations/%1/messages").arg(forum->id), {{"body", "y"}}, 8).json.value("data").toObject();
    QCOMPARE(general.value("topic_id").toInteger(), forum->generalTopicId());
    // A topic id that the forum does not have is refused; the message does not fall back to the
    // general topic.
    QCOMPARE(post(QStringLiteral("/conversations/%1/messages").arg(forum->id), {{"body", "z"}, {"topic_id", 5}}, 8).status, 422);
    // Not a member of a public group: join first.
    QCOMPARE(post(QStringLiteral("/conversations/%1/messages").arg(byName("Любители котиков")), {{"body", "мяу"}}).status, 403);
    // A contact card.
    const Reply contact = post(QStringLiteral("/conversations/%1/messages").arg(privateWith(1, 3)), {{"contact_user_id", 9}});
    QCOMPARE(contact.status, 201);
    // A card needs no text: the contact's user id alone makes a valid message, and the client gets
    // the user record from it.
    QCOMPARE(zelvo::Message::fromJson(contact.json.value("data").toObject())->contact->id, qint64(9));
    // Анна blocked Жанна: Жанна cannot write to her, Анна still can; unblocked, both can.
    const QString zhanna = QStringLiteral("/conversations/%1/messages").arg(privateWith(1, 7));
    // The block works one way, so the first post is refused and the reverse one is accepted.
    QCOMPARE(post(zhanna, {{"body", "Привет"}}, 7).status, 403);
    QCOMPARE(post(zhanna, {{"body", "Привет"}}, 1).status, 201);
    // The default of true makes the check fail if the field is missing, so only an explicit false
    // passes. The route switches the block over, and here it lifts it.
    QCOMPARE(post(QStringLiteral("/users/7/block")).json.value("blocked").toBool(true), false);
    QCOMPARE(post(zhanna, {{"body", "Привет"}}, 7).status, 201);
  }

  // A draft is stored trimmed, and an empty text removes it. The second half searches within one
  // conversation by kind of attachment and by text.
  void draftsAndSearch() {
    const qint64 cid = privateWith(1, 5);
    QCOMPARE(send("PUT", QStringLiteral("/conversations/%1/draft").arg(cid), {{"text", "  набросок  "}}).status, 200);
    QCOMPARE(get(QStringLiteral("/conversations/%1").arg(cid)).json.value("data").toObject().value("draft").toString(), QString("набросок"));
    QCOMPARE(send("PUT", QStringLiteral("/conversations/%1/draft").arg(cid), {{"text", ""}}).status, 200);
    // The key must be absent and not an empty string, since the lists show a draft wherever the
    // key is present.
    QVERIFY(!get(QStringLiteral("/conversations/%1").arg(cid)).json.value("data").toObject().contains("draft"));

    const qint64 team = byName("Команда Zelvo");
    // Runs one search as user 1 in the team's conversation; the query is added to the address as
    // it is, so other than ASCII text has to be encoded first.
    const auto found = [&](const QString& query) {
      return get(QStringLiteral("/conversations/%1/messages/search?").arg(team) + query).json.value("data").toArray();
    };
    const QJsonArray photos = found("type=photo");
    QVERIFY(!photos.isEmpty());
    // The query says "photo" where the attachment's kind is "image", so the service has to map one
    // word to the other.
    for (const QJsonValue& v : photos)
      QCOMPARE(v.toObject().value("attachments").toArray().first().toObject().value("kind").toString(), QString("image"));
    const QJsonArray byText = found("q=" + QString::fromLatin1(QUrl::toPercentEncoding("ПРАВИЛА")));
    // The query is in capitals, and exactly one message must match it whatever the case.
    QCOMPARE(byText.size(), 1);
    QVERIFY(found("type=voice").size() > 0);
    QVERIFY(found("q=zzzz").isEmpty());
    // An unknown type is an error and not an empty result, which a client would take for no
    // matches.
    QCOMPARE(get(QStringLiteral("/conversations/%1/messages/search?type=gif").arg(team)).status, 422);
  }

  // Uploads a picture and a video with a caption in one message, then fetches them back as a
  // client showing them would.
  void files() {
    const qint64 cid = privateWith(1, 2);
    auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart caption;
    caption.setHeader(QNetworkRequest::ContentDispositionHeader, "form-data; name=\"body\"");
    caption.setBody("Смотри");
    form->append(caption);
    // Kept in a variable, so that the downloaded bytes can be compared with what was sent.
    const QByteArray png = ConversationStore::demoPng(0x123456, 8);
    QHttpPart image;
    // The file name climbs out of its folder on purpose: it must come back unchanged as the
    // original name, while the address of the file must not contain "..".
    image.setHeader(QNetworkRequest::ContentDispositionHeader, "form-data; name=\"attachments[]\"; filename=\"../../фото.png\"");
    image.setHeader(QNetworkRequest::ContentTypeHeader, "image/png");
    image.setBody(png);
    form->append(image);
    QHttpPart video;
    video.setHeader(QNetworkRequest::ContentDispositionHeader, "form-data; name=\"attachments[]\"; filename=\"clip.mp4\"");
    video.setHeader(QNetworkRequest::ContentTypeHeader, "video/mp4");
    // The round size makes the range checks below easy to follow.
    video.setBody(QByteArray(1000, 'v'));
    form->append(video);
    const Reply sent = send("POST", QStringLiteral("/conversations/%1/messages").arg(cid), {}, 1, form);
    // The form must live until the request has finished; send() has waited for that, so it can go
    // now.
    delete form;
    QCOMPARE(sent.status, 201);
    const auto m = zelvo::Message::fromJson(sent.json.value("data").toObject());
    QVERIFY(m);
    QCOMPARE(*m->body, QString("Смотри"));
    QCOMPARE(m->attachments.size(), 2);
    QCOMPARE(m->attachments[0].kind, QString("image"));
    QCOMPARE(*m->attachments[0].originalName, QString("../../фото.png"));
    QCOMPARE(*m->attachments[0].size, qint64(png.size()));
    QCOMPARE(*m->attachments[1].mime, QString("video/mp4"));
    const QUrl url(m->attachments[0].url);
    QCOMPARE(url.host(), QString("127.0.0.1"));
    // The address is a full one with the port of this service, so a client can open it without
    // building it.
    QCOMPARE(url.port(), int(_service->port()));
    QVERIFY(!url.path().contains(".."));
    // Only the path is passed on, still encoded, since send() adds the service's address itself.
    const Reply file = get(url.path(QUrl::FullyEncoded));
    QCOMPARE(file.status, 200);
    QCOMPARE(file.body, png);
    QCOMPARE(file.header("content-type"), QByteArray("image/png"));
    // Files need a token like the API does; knowing the address is not enough.
    QCOMPARE(get(url.path(QUrl::FullyEncoded), 0).status, 401);
    // Ranges for the players.
    const QString videoPath = QUrl(m->attachments[1].url).path(QUrl::FullyEncoded);
    // Both ends of a range count, so 10-19 is ten bytes, and the answer also gives the full size
    // of 1000.
    const Reply part = send("GET", videoPath, {}, 1, nullptr, "bytes=10-19");
    QCOMPARE(part.status, 206);
    QCOMPARE(part.body.size(), 10);
    QCOMPARE(part.header("content-range"), QByteArray("bytes 10-19/1000"));
    // The range starts past the last byte, 999, so nothing can be served and the answer is 416.
    QCOMPARE(send("GET", videoPath, {}, 1, nullptr, "bytes=5000-").status, 416);
    // Nothing to send.
    auto* empty = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    // This form reuses the caption part but has no file part, and 422 is expected for it.
    empty->append(caption);
    QCOMPARE(send("POST", QStringLiteral("/conversations/%1/messages").arg(cid), {}, 1, empty).status, 422);
    delete empty;
  }

  void testingRoutesAndIds() {
    const qint64 cid = privateWith(1, 2);
    // Taken from another conversation, to show that ids are handed out across the whole service
    // and not for each conversation.
    const qint64 before = _service->state().conversations.conversation(privateWith(1, 3))->lastMessageId();
    // The testing routes are called without a token, with user 0, and the body names the user who
    // acts.
    const Reply r = post(QStringLiteral("/testing/conversations/%1/messages").arg(cid), {{"user_id", 2}, {"body", "Из теста"}}, 0);
    QCOMPARE(r.status, 201);
    const qint64 id = r.json.value("data").toObject().value("id").toInteger();
    QVERIFY(id > before);  // ids rise across conversations
    QCOMPARE(listed(cid).value("last_message").toObject().value("body").toString(), QString("Из теста"));
    QCOMPARE(send("PATCH", QStringLiteral("/testing/messages/%1").arg(id), {{"body", "Правка"}}, 0).status, 200);
    QCOMPARE(post(QStringLiteral("/testing/conversations/%1/typing").arg(cid), {{"user_id", 2}}, 0).status, 200);
    QCOMPARE(post(QStringLiteral("/testing/conversations/%1/read").arg(cid), {{"user_id", 2}}, 0).status, 200);
    QCOMPARE(send("DELETE", QStringLiteral("/testing/messages/%1").arg(id), {}, 0).status, 200);
    // With no token to vouch for the sender, the named user has to exist; 99 does not.
    QCOMPARE(post(QStringLiteral("/testing/conversations/%1/messages").arg(cid), {{"user_id", 99}, {"body", "x"}}, 0).status, 422);

    // Messages made through the testing routes must keep the same order of ids and times as the
    // rest.
    QVERIFY(idsRiseWithTime());
  }

  void extraConversations() {
    const int before = int(get("/conversations").json.value("data").toArray().size());
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(_service->state().conversations.seedExtraConversations(1000).size(), 1000);
    // The time is only reported; no limit is set on it, so a slow machine does not fail the test.
    qInfo("1,000 extra conversations in %lld ms", timer.elapsed());
    const QJsonArray list = get("/conversations").json.value("data").toArray();
    // The list has no paging: all conversations come in one answer, so the new ones add exactly
    // 1000.
    QCOMPARE(list.size(), before + 1000);
    for (const QJsonValue& v : list) QVERIFY(zelvo::Conversation::fromJson(v.toObject()));
    // Seeding adds older history after the demo data was made, so the order of ids is checked
    // again over both.
    QVERIFY(idsRiseWithTime());
  }
};

// Needs an event loop for the sockets but no window system, so it can run without a display.
QTEST_GUILESS_MAIN(LocalConversationsTest)
#include "tst_local_conversations.moc"
