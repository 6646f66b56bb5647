/*
 * Drives the message feed of one conversation through loading, live events, sends, jumps and
 * teardown, and compares what it holds with what the local service lists. The merge rules are
 * checked first as pure calls on lists of ids; after them, feeds run against the fixture's
 * service. A feed learns of changes from events, which the tests inject with _f.event() or let
 * come over the socket, and then asks for pages; counting those requests shows how many rounds
 * ran. Canned replies, failures and delays go to the next matching request, so they are set before
 * the call meant to get them. Typing, highlight and retry times run on the fixture's clock, while
 * the QTRY_ macros wait in real time for replies.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

#include "core/models/json_fields.h"
#include "core/providers/platform_providers.h"
#include "app/features/conversation/feed_fixture.h"
#include "features/auth/application/auth_controller.h"
#include "features/conversation/application/feed_merge.h"
#include "local_service/realtime/realtime_server.h"

using namespace zelvo;
using namespace std::chrono_literals;
using test::awaitTask;
using Ids = QList<qint64>;

Q_DECLARE_METATYPE(Ids)

namespace {

// The default body is "m" and the id, such as "m12", so a merged list shows which copy of a
// message it kept.
Message msg(qint64 id, const QString& body = {}) {
  Message m;
  m.id = id;
  m.body = body.isEmpty() ? QString("m%1").arg(id) : body;
  return m;
}

// With a tag the bodies become the tag and the id: msgs({12}, "new") gives "new12", while without
// one it is "m12".
QList<Message> msgs(const Ids& ids, const QString& tag = {}) {
  QList<Message> out;
  for (qint64 id : ids) out << msg(id, tag.isEmpty() ? QString() : tag + QString::number(id));
  return out;
}

Ids idsOf(const QList<Message>& list) {
  Ids out;
  for (const auto& m : list) out << m.id;
  return out;
}

// Both ends are included: range(45, 16) gives 30 ids, a full page. With from below to the result
// is empty.
Ids range(qint64 from, qint64 to) {  // from down to `to`
  Ids out;
  for (qint64 i = from; i >= to; --i) out << i;
  return out;
}

}  // namespace

class TestMessagesController : public QObject {
  Q_OBJECT

  test::FeedFixture _f;

  // A loaded feed of a fresh group with `count` messages.
  test::FeedFixture::Feed loaded(qint64 cid) {
    // On return the feed has its first page, unless the wait timed out.
    auto feed = _f.feed(cid);
    // QTRY_COMPARE leaves its function with a plain return when it fails, which a function with a
    // return value cannot compile. Inside the lambda it ends just the lambda, so after a timeout
    // the feed is still returned and the test is marked as failed.
    [&] { QTRY_COMPARE(feed->statusName(), QString("data")); }();
    return feed;
  }

 private slots:
  void init() { QVERIFY(_f.start()); }
  void cleanup() { _f.stop(); }

  // ---- merge rules (pure)

  void mergeLatest_data() {
    // current is the held list and page the newest page from the service. removed lists ids
    // deleted here in the meantime; keep lists ids that stay although the page lacks them. reached
    // tells whether the result joins up with the newest end, and hadNewer whether the page brought
    // messages above those held.
    QTest::addColumn<Ids>("current");
    QTest::addColumn<Ids>("page");
    QTest::addColumn<bool>("pageHasMore");
    QTest::addColumn<Ids>("removed");
    QTest::addColumn<Ids>("keep");
    QTest::addColumn<Ids>("expected");
    QTest::addColumn<bool>("reached");
    QTest::addColumn<bool>("hadNewer");
    // The page's 9 lies below the oldest held id and is not added: older messages come in by
    // paging back. 12 was held already, so nothing counts as newer.
    QTest::newRow("own echo after the POST reply") << Ids{12, 10} << Ids{12, 10, 9} << true << Ids{} << Ids{} << Ids{12, 10}
                                                   << true << false;
    QTest::newRow("two new, in page order") << Ids{10, 9} << Ids{12, 11, 10, 9} << true << Ids{} << Ids{} << Ids{12, 11, 10, 9}
                                            << true << true;
    QTest::newRow("empty list takes the page") << Ids{} << Ids{5, 4} << false << Ids{} << Ids{} << Ids{5, 4} << true << true;
    // An empty page proves nothing about the held messages and removes none of them.
    QTest::newRow("empty page") << Ids{5} << Ids{} << false << Ids{} << Ids{} << Ids{5} << true << false;
    // The page was made before 12 was deleted and still lists it; the removed set keeps it from
    // coming back.
    QTest::newRow("deleted meanwhile stays out") << Ids{10} << Ids{12, 11, 10} << true << Ids{12} << Ids{} << Ids{11, 10}
                                                 << true << true;
    // The page ends at 16 and more lies below it, so messages between 16 and 10 may be missing.
    // Joining the two would hide that gap, so the list stays as it was and reached is false.
    QTest::newRow("more than a page new: gap kept visible") << Ids{10} << range(45, 16) << true << Ids{}
                                                           << Ids{} << Ids{10} << false << false;
    QTest::newRow("after a jump, far behind") << Ids{20, 19, 18} << range(80, 51) << true << Ids{}
                                              << Ids{} << Ids{20, 19, 18} << false << false;
    // The page goes down to 5 and so overlaps the held 20 and 19; 22 and 21 can go on top with no
    // gap. Its messages below 19 are left for paging.
    QTest::newRow("after a jump, page reaches it") << Ids{20, 19} << range(22, 5) << true << Ids{}
                                                   << Ids{} << Ids{22, 21, 20, 19} << true << true;
    // Here nothing lies below the page, so there can be no gap above the held 3. It is older than
    // the page's oldest message and stays.
    QTest::newRow("whole history in the page") << Ids{3} << Ids{9, 8} << false << Ids{} << Ids{} << Ids{9, 8, 3} << true << true;
    // The page is the truth from its oldest message up.
    QTest::newRow("a message no longer listed goes") << Ids{12, 11, 10} << Ids{12, 10, 9} << true << Ids{} << Ids{}
                                                     << Ids{12, 10} << true << false;
    // 13 is missing from the page, but it is in the keep set because it was sent after the page
    // was made. The same id without that entry would go.
    QTest::newRow("one sent while the page was on its way stays") << Ids{13, 12, 10} << Ids{12, 10, 9} << true
                                                                  << Ids{} << Ids{13} << Ids{13, 12, 10} << true
                                                                  << false;
    // The order of the reply is not relied on: 9, 11, 10, 11, 12 ends as 12, 11, 10, with 9 left
    // out for lying below the held 10.
    QTest::newRow("repeated and shuffled ids keep one copy") << Ids{10} << Ids{9, 11, 10, 11, 12} << true << Ids{}
                                                             << Ids{} << Ids{12, 11, 10} << true << true;
    // 999 is above the page's oldest id, is not listed and is not to be kept, so it goes. It must
    // not serve as the mark for what is newer either, or 11 would be missed.
    QTest::newRow("a stray id above the newest goes, the new one shows") << Ids{999, 10, 9} << Ids{11, 10, 9} << true
                                                                        << Ids{} << Ids{} << Ids{11, 10, 9} << true
                                                                        << true;
    // 50 falls under the same rule, which leaves the list empty, and an empty list takes the whole
    // page.
    QTest::newRow("nothing held stands: the page is the feed") << Ids{50} << Ids{30, 29} << true << Ids{} << Ids{}
                                                               << Ids{30, 29} << true << true;
  }
  // Page messages get the "new" tag and held ones keep the default body, so the loop at the end
  // can tell whose copy of a message survived.
  void mergeLatest() {
    QFETCH(Ids, current);
    QFETCH(Ids, page);
    QFETCH(bool, pageHasMore);
    QFETCH(Ids, removed);
    QFETCH(Ids, keep);
    QFETCH(Ids, expected);
    QFETCH(bool, reached);
    QFETCH(bool, hadNewer);
    MessagePage p;
    p.messages = msgs(page, "new");
    p.hasMore = pageHasMore;
    const auto r = MessagesController::mergeLatest(msgs(current), p, QSet<qint64>(removed.begin(), removed.end()),
                                                  QSet<qint64>(keep.begin(), keep.end()));
    QCOMPARE(idsOf(r.messages), expected);
    QCOMPARE(r.reached, reached);
    QCOMPARE(r.hadNewer, hadNewer);
    // Shown messages take the page's copy.
    for (const auto& m : r.messages)
      QCOMPARE(*m.body, page.contains(m.id) ? QString("new%1").arg(m.id) : QString("m%1").arg(m.id));
  }

  void placeAndAppend() {
    // A reply whose echo merged first stays once, in place.
    QCOMPARE(idsOf(MessagesController::placeMessage(msgs({12, 10}), msg(12))), (Ids{12, 10}));
    // The place goes by id and not by arrival: 11 lands between 12 and 10 although it came last.
    QCOMPARE(idsOf(MessagesController::placeMessage(msgs({12, 10}), msg(11))), (Ids{12, 11, 10}));
    QCOMPARE(idsOf(MessagesController::placeMessage(msgs({}), msg(3))), (Ids{3}));
    // Of 9, 8 and 7 just 8 is added: 9 is held already and 7 is in the removed set.
    QCOMPARE(idsOf(MessagesController::appendOlder(msgs({10, 9}), msgs({9, 8, 7}), {7})), (Ids{10, 9, 8}));
  }

  // Paging back through 10,000 messages never moves the held list to new
  // memory (a copy of thousands of messages stalled a frame); a first page
  // takes no more room than it needs.
  void olderPagesStayInPlace() {
    // Starts with a page of 50, ids 20000 to 19951. The loop then adds 199 pages of 50, which
    // makes 10,000 messages with 10001 as the last id.
    QList<Message> list;
    QList<qint64> firstIds;
    for (qint64 id = 20000; id > 19950; --id) firstIds.append(id);
    feed::appendOlderInto(list, msgs(firstIds), {});
    QCOMPARE(list.size(), 50);
    QVERIFY(list.capacity() < 1000);
    // Set after the first older page, because that append may still move the list to bigger
    // storage. From then on the address has to stay the same.
    const Message* where = nullptr;
    for (qint64 top = 19950; top > 10000; top -= 50) {
      QList<qint64> ids;
      for (qint64 id = top; id > top - 50; --id) ids.append(id);
      feed::appendOlderInto(list, msgs(ids), {});
      // constData() gives the address without detaching, so looking at it cannot itself cause a
      // copy.
      if (!where) where = list.constData();
      QCOMPARE(list.constData(), where);
    }
    QCOMPARE(list.size(), 10000);
    QCOMPARE(list.last().id, qint64(10001));
  }

  // A hostile reply for the newest page (as the first page, or for a sync),
  // then the service's own: the feed holds only the conversation's messages,
  // once each, newest first; after the next refetch it is exactly what the
  // service lists, and a new message lands at the bottom every time.
  void hostilePages_data() {
    // Four kinds of reply, each tried as the first page and as the answer to a later sync.
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("firstPage");
    for (bool first : {true, false}) {
      const char* where = first ? "first page" : "sync";
      QTest::newRow(qPrintable(QString("foreign conversation ids, %1").arg(where))) << "foreign" << first;
      QTest::newRow(qPrintable(QString("5,000 messages of this and other conversations, %1").arg(where)))
          << "flood" << first;
      QTest::newRow(qPrintable(QString("repeated ids, oldest first, %1").arg(where))) << "repeats" << first;
      QTest::newRow(qPrintable(QString("a message no longer listed, %1").arg(where))) << "drops" << first;
    }
  }
  // Builds a wrong newest page out of real messages, feeds it to the controller and checks what is
  // held. Two rounds with the service's own replies follow, in which the feed has to come right
  // again.
  void hostilePages() {
    QFETCH(QString, reply);
    QFETCH(bool, firstPage);
    const qint64 other = _f.makeGroup(40);
    const qint64 cid = _f.makeGroup(40);
    // Posted after the second group was filled, so these ids are higher than those of the feed
    // under test and would sit at its top if they were let in.
    for (int i = 0; i < 5; ++i) _f.post(other, 2, QString("чужое %1").arg(i));  // ids above ours

    auto& store = _f.conversations();
    // The store lists messages oldest first; prepending turns them round into the order of a page.
    auto jsonOf = [&](qint64 conversation) {  // newest first
      QList<QJsonObject> out;
      for (const auto* m : store.visibleMessages(*store.conversation(conversation), test::FeedFixture::kMe))
        out.prepend(store.messageJson(*m, test::FeedFixture::kMe));
      return out;
    };
    const QList<QJsonObject> ours = jsonOf(cid);
    const QList<QJsonObject> theirs = jsonOf(other);
    const QList<QJsonObject> page = ours.mid(0, 30);
    QJsonArray data;
    qint64 dropped = 0;
    if (reply == "foreign") {
      // The ten newest foreign messages lead the page, among them the five whose ids are above
      // ours.
      for (const auto& m : theirs.mid(0, 10)) data.append(m);
      for (const auto& m : page) data.append(m);
    } else if (reply == "flood") {
      for (const auto& m : page) data.append(m);
      QList<QJsonObject> all = ours + theirs;
      // There are 40 + 45 = 85 messages to go round, an odd number, so over 170 steps each one
      // turns up once under either conversation. Foreign ids thus also arrive marked as ours,
      // which is why this case is checked by its size further down.
      for (int i = 0; i < 5000; ++i) {
        QJsonObject m = all[i % all.size()];
        m["conversation_id"] = i % 2 ? cid : other;
        m["body"] = "подделка";
        data.append(m);
      }
    } else if (reply == "repeats") {
      // Goes from the oldest to the newest and appends each message twice, 60 entries for 30
      // messages.
      for (qsizetype i = page.size() - 1; i >= 0; --i) data << page[i] << page[i];
    } else {
      // The third newest message is left out, so the gap is in the middle of the page and not at
      // an end.
      dropped = page[2]["id"].toInteger();
      for (const auto& m : page)
        if (m["id"].toInteger() != dropped) data.append(m);
    }
    // The cursor and has_more are those of a proper page, so the messages are the one thing wrong
    // with the reply.
    const QByteArray body = QJsonDocument(QJsonObject{{"data", data},
                                                      {"has_more", true},
                                                      {"next_before", page.last()["id"].toInteger()}})
                                .toJson(QJsonDocument::Compact);

    test::FeedFixture::Feed feed;
    // A failing check leaves just this lambda, so the callers ask currentTestFailed() afterwards
    // and stop there.
    auto checkHeld = [&](const Ids& ids) {
      for (qsizetype i = 1; i < ids.size(); ++i) QVERIFY2(ids[i - 1] > ids[i], "newest first, each id once");
      for (const Message& m : feed->state().messages) QCOMPARE(m.conversationId, cid);
    };
    // For the first page the reply must be waiting before the feed is created, as creating it
    // starts the load. For a sync the feed first loads normally and the reply is set after that.
    if (firstPage) {
      _f.service->failNextRaw(200, body, "application/json", _f.messagesPath(cid));
      feed = loaded(cid);
    } else {
      feed = loaded(cid);
      QCOMPARE(test::FeedFixture::ids(*feed.controller), _f.visibleIds(cid).mid(0, 30));
      _f.service->failNextRaw(200, body, "application/json", _f.messagesPath(cid));
      QVERIFY(awaitTask(feed->syncLatest()).ok());  // one round: the hostile reply
    }
    const Ids poisoned = test::FeedFixture::ids(*feed.controller);
    checkHeld(poisoned);
    if (QTest::currentTestFailed()) return;
    // Two pages' worth at the most, although the flood carries 5,030 entries.
    QVERIFY(poisoned.size() <= 60);
    for (const auto& m : theirs)
      if (reply == "foreign") QVERIFY(!poisoned.contains(m["id"].toInteger()));
    if (reply == "repeats") QCOMPARE(poisoned, _f.visibleIds(cid).mid(0, 30));
    // As a first page the message was not there to begin with; on a sync it was held and has to
    // go, because the newest page no longer lists it.
    if (reply == "drops") QVERIFY(!poisoned.contains(dropped));

    // The service's own replies from here on; a new message each time.
    for (int round = 0; round < 2; ++round) {
      // A new spy for each round, so the counts below belong to this round alone.
      QSignalSpy arrived(feed.controller.get(), &MessagesController::newerArrived);
      const qint64 fresh = _f.post(cid, 2, QString("новое %1").arg(round));
      _f.event(cid, "MessageSent");
      // The event has already asked for a sync, and this call waits for a round that runs after
      // it. Two rounds see the new message, yet newerArrived fires once.
      QVERIFY(awaitTask(feed->syncLatest()).ok());
      const Ids now = test::FeedFixture::ids(*feed.controller);
      checkHeld(now);
      if (QTest::currentTestFailed()) return;
      QCOMPARE(now.value(0), fresh);
      // The held length depends on the kind of reply, so the list is compared with as many of the
      // service's newest ids.
      QCOMPARE(now, _f.visibleIds(cid).mid(0, now.size()));
      QVERIFY(!feed->state().missingNewest);
      QCOMPARE(arrived.count(), 1);
      // Just the new message is counted. In the "drops" case the missing one comes back in the
      // same round without adding to the number.
      QCOMPARE(arrived.at(0).at(0).toInt(), 1);
    }
  }

  // The newest page with one field of one message wrong (the new message's
  // own, or an older one's), on a sync and as the first page: the feed
  // reads every message of it, the new one lands at the bottom, and the
  // odd field reads as its default.
  void oddFieldInTheNewestPage_data() {
    // Ten fields, in the new message or an older one, on a sync or as the first page: 40 rows.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<bool>("inTheNewMessage");
    QTest::addColumn<bool>("firstPage");
    // The values have a JSON type or size the field does not expect, such as text for a flag or a
    // number for a date.
    const QList<std::pair<const char*, QJsonValue>> odd{
        {"body", 5},         {"user", "Борис"},         {"created_at", 1710408413}, {"reactions", QJsonObject{}},
        {"is_forwarded", "yes"}, {"comments_count", 1e300}, {"conversation_id", "x"}, {"attachments", QJsonArray{1}},
        {"seq", "7"},        {"link_preview", 3}};
    for (bool first : {false, true})
      for (bool mine : {true, false})
        for (const auto& [key, value] : odd)
          QTest::addRow("%s %s, %s", key, mine ? "of the new message" : "of an older one",
                        first ? "first page" : "sync")
              << QString(key) << value << mine << first;
  }
  // Serves the real newest page with one field replaced and checks that no message is lost over
  // it. The 12 messages and the new one fit into a single page, so the held ids can be compared
  // with the whole conversation.
  void oddFieldInTheNewestPage() {
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QFETCH(bool, inTheNewMessage);
    QFETCH(bool, firstPage);
    const qint64 cid = _f.makeGroup(12);
    test::FeedFixture::Feed feed;
    if (!firstPage) {
      feed = loaded(cid);
      QCOMPARE(test::FeedFixture::ids(*feed.controller), _f.visibleIds(cid));
    }
    // No event is sent for this message, so the feed asks for no page before the reply below is
    // ready.
    const qint64 fresh = _f.post(cid, test::FeedFixture::kPeer, "новое сообщение");
    // The page the service would send, newest first, with the one field wrong.
    auto& store = _f.conversations();
    QJsonArray data;
    for (const auto* m : store.visibleMessages(*store.conversation(cid), test::FeedFixture::kMe))
      data.prepend(store.messageJson(*m, test::FeedFixture::kMe));
    const int at = inTheNewMessage ? 0 : 4;
    // Reading from a QJsonArray gives a copy, so the changed object has to be written back into
    // the array.
    QJsonObject changed = data[at].toObject();
    changed.insert(key, value);
    data[at] = changed;
    _f.service->failNextRaw(200, QJsonDocument(QJsonObject{{"data", data}, {"has_more", false}}).toJson(),
                            "application/json", _f.messagesPath(cid));
    if (firstPage) {
      feed = loaded(cid);
    } else {
      QSignalSpy arrived(feed.controller.get(), &MessagesController::newerArrived);
      QVERIFY(awaitTask(feed->syncLatest()).ok());  // one round: the reply above
      QCOMPARE(arrived.count(), 1);
    }
    // One request for the first page, plus one for the sync if there was a first page before it.
    // More would mean that the odd reply was asked for again.
    QCOMPARE(_f.pageRequests(cid), firstPage ? 1 : 2);
    const Ids held = test::FeedFixture::ids(*feed.controller);
    QCOMPARE(held.value(0), fresh);
    QCOMPARE(held, _f.visibleIds(cid));
    const Message& odd = feed->state().messages.at(at);
    // Holds in the "conversation_id" rows too: a message whose own value cannot be read counts as
    // part of the conversation that was asked for.
    QCOMPARE(odd.conversationId, cid);
    if (key == "body") QVERIFY(!odd.body);
    if (key == "user") QVERIFY(!odd.user);
    if (key == "created_at") QVERIFY(!odd.createdAt.isValid());
    // 1e300 does not fit an integer, so the count is capped at the limit instead of being cast.
    if (key == "comments_count") QCOMPARE(odd.commentsCount, std::optional<qint64>(json::kMaxCount));
    // Damage stays within its field: the body is lost just in the rows where the body itself was
    // wrong.
    if (key != "body") QVERIFY(odd.body);
  }

  // Through the socket as the client lives: the page behind the event holds
  // a message without a readable id, and the new message itself has an odd
  // field; it still shows.
  void newMessageShowsPastAnUnreadableRecord() {
    const qint64 cid = _f.makeGroup(5);
    // The connection starts before the feed is made, so that the feed can subscribe over it.
    _f.realtime->start(test::FeedFixture::kMe);
    auto* server = local_service::RealtimeServer::of(*_f.service);
    auto feed = loaded(cid);
    // Without this wait the message could be posted before the server knows the subscriber, and
    // its event would be missed.
    QTRY_VERIFY(server->isSubscribed(RealtimeService::conversationChannel(cid)));
    // The service tells of the new message over the socket; the page the
    // client then asks for is this one.
    const qint64 fresh = _f.post(cid, test::FeedFixture::kPeer, "новое");
    auto& store = _f.conversations();
    QJsonArray data;
    for (const auto* m : store.visibleMessages(*store.conversation(cid), test::FeedFixture::kMe))
      data.prepend(store.messageJson(*m, test::FeedFixture::kMe));
    QJsonObject newest = data.first().toObject();
    QCOMPARE(newest["id"].toInteger(), fresh);
    newest.insert("created_at", false);
    data[0] = newest;
    // A copy of the newest message with a text where the id belongs, put in second place. A reader
    // that gave up at it would lose the older messages behind it.
    QJsonObject unreadable = newest;
    unreadable.insert("id", "без номера");
    data.insert(1, unreadable);
    // Queued before the test goes back to the event loop, so the client cannot have asked for the
    // page yet.
    _f.service->failNextRaw(200, QJsonDocument(QJsonObject{{"data", data}, {"has_more", false}}).toJson(),
                            "application/json", _f.messagesPath(cid));
    QTRY_COMPARE_WITH_TIMEOUT(feed->state().messages.value(0).id, fresh, 10000);
    QCOMPARE(feed->state().messages.value(0).body, std::optional<QString>("новое"));
    // The record without an id is left out, and all the others are there.
    QCOMPARE(test::FeedFixture::ids(*feed.controller), _f.visibleIds(cid));
  }

  // ---- build

  void firstPageAndReadMark() {
    // 40 messages are more than a page: 30 are held and hasMore is set.
    const qint64 cid = _f.makeGroup(40);
    auto feed = loaded(cid);
    QCOMPARE(test::FeedFixture::ids(*feed.controller), _f.visibleIds(cid).mid(0, 30));
    QVERIFY(feed->state().hasMore);
    // The mark is sent after the page is in, so it is waited for. It names the newest message.
    QTRY_COMPARE(_f.readMarks(cid), 1);
    const auto read = _f.service->lastRequest(QString("/api/v1/conversations/%1/read").arg(cid));
    QCOMPARE(qint64(read->json().value("last_read_message_id").toDouble()), _f.visibleIds(cid).first());
  }

  // With no message there is no id to mark as read, so no request is made.
  void emptyFirstPageSendsNoReadMark() {
    const qint64 cid = _f.makeGroup(0);
    auto feed = loaded(cid);
    QVERIFY(feed->state().messages.isEmpty());
    QCOMPARE(_f.readMarks(cid), 0);
  }

  // A failed first page puts the feed into the error state with the service's text. The feed
  // follows its header, so a header that refreshes successfully makes it load again.
  void failedFirstPageIsAnErrorAndAFreshHeaderRetries() {
    const qint64 cid = _f.makeGroup(3);
    _f.service->failNext(500, {{"message", "Сбой"}}, _f.messagesPath(cid));
    auto feed = _f.feed(cid);
    QTRY_COMPARE(feed->statusName(), QString("error"));
    QCOMPARE(feed->errorText(), QString("Сбой"));
    feed.header->refresh();
    QTRY_COMPARE(feed->statusName(), QString("data"));
    QCOMPARE(feed->state().messages.size(), 3);
  }

  void freshHeaderRebuildsOnlyWhenTheForumFlagChanged() {
    const qint64 cid = _f.makeGroup(3);
    auto feed = loaded(cid);
    // Counts changes of state from here on; a new name in the header must cause none, nor a page
    // request.
    QSignalSpy changes(feed.controller.get(), &MessagesController::stateChanged);
    _f.conversations().conversation(cid)->name = "Новое имя";
    feed.header->refresh();
    QTRY_COMPARE(feed.header->value()->name, QString("Новое имя"));
    QCOMPARE(changes.size(), 0);
    QCOMPARE(_f.pageRequests(cid), 1);
    // The forum flag decides what the feed shows, so this change does rebuild it. With no topic
    // chosen the new state is empty and needs no request, which leaves the count at 1.
    _f.conversations().conversation(cid)->isForum = true;
    feed.header->refresh();
    QTRY_VERIFY(feed.header->value()->isForum);
    QTRY_COMPARE(feed->statusName(), QString("data"));
    QVERIFY(feed->state().messages.isEmpty());  // a forum without a topic shows its topics
    QCOMPARE(_f.pageRequests(cid), 1);
  }

  // Without a topic the feed is inactive: it is loaded, empty and makes no requests, though it
  // does hold the conversation's channel.
  void forumWithoutTopicLoadsNothingUntilOneIsChosen() {
    const qint64 cid = _f.makeGroup(0, true);
    auto& c = *_f.conversations().conversation(cid);
    c.topics = {local_service::DemoTopic{_f.service->state().nextId(), "Общее", {}, 0, true, false},
                local_service::DemoTopic{_f.service->state().nextId(), "Вторая", {}, 1, false, false}};
    const qint64 second = c.topics[1].id;
    _f.post(cid, 2, "в общем");
    // The two messages are in different topics, so the size check below shows that the feed took
    // one topic alone.
    _f.post(cid, 2, "во второй", second);
    auto feed = loaded(cid);
    QVERIFY(feed->state().messages.isEmpty());
    QCOMPARE(_f.pageRequests(cid), 0);
    _f.event(cid, "MessageSent");
    QCOMPARE(_f.pageRequests(cid), 0);  // inactive feeds do not sync
    QVERIFY(_f.realtime->conversations().contains(cid));
    // Choosing a topic rebuilds the feed, which now asks for a page of that topic.
    feed.topic->set(second);
    QTRY_COMPARE(feed->statusName(), QString("data"));
    QCOMPARE(feed->state().messages.size(), 1);
    QCOMPARE(*feed->state().messages[0].body, QString("во второй"));
    QCOMPARE(_f.service->lastRequest(_f.messagesPath(cid))->queryValue("topic_id"), QString::number(second));
  }

  // ---- dispatch

  void dispatch_data() {
    // "{newest}" stands for the id of the newest held message, which dispatch() fills in. Rows
    // marked otherChannel send their event to the next conversation id, where this feed must not
    // react.
    QTest::addColumn<QString>("event");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("otherChannel");
    QTest::addColumn<QString>("effect");  // sync, remove, typing, read:<n>, none
    QTest::newRow("sent") << "MessageSent" << QByteArray("{}") << false << "sync";
    QTest::newRow("updated") << "MessageUpdated" << QByteArray("{}") << false << "sync";
    // An id within the newest page is covered by the ordinary sync. One outside it leads to a page
    // around the message instead.
    QTest::newRow("updated, newest page") << "MessageUpdated" << QByteArray(R"({"id":{newest}})") << false << "sync";
    QTest::newRow("deleted") << "MessageDeleted" << QByteArray(R"({"id":{newest}})") << false << "remove";
    // An id sent as text is not read as a number, so nothing is removed and no sync starts.
    QTest::newRow("deleted, id as text") << "MessageDeleted" << QByteArray(R"({"id":"{newest}"})") << false << "none";
    QTest::newRow("typing") << "UserTyping" << QByteArray(R"({"userId":2})") << false << "typing";
    QTest::newRow("typing without id") << "UserTyping" << QByteArray("{}") << false << "typing";
    // The text "1" does not match the user's own numeric id, so it counts as somebody else typing,
    // just like a missing id. The numeric 1 in the next row is recognised as the user's own.
    QTest::newRow("typing, id as text") << "UserTyping" << QByteArray(R"({"userId":"1"})") << false << "typing";
    QTest::newRow("own typing") << "UserTyping" << QByteArray(R"({"userId":1})") << false << "none";
    QTest::newRow("read") << "read" << QByteArray(R"({"user_id":2,"last_read_message_id":50})") << false << "read:50";
    QTest::newRow("own read") << "read" << QByteArray(R"({"user_id":1,"last_read_message_id":50})") << false << "none";
    // Read events are stricter than typing: both the user and the mark have to be numbers, or the
    // event is dropped.
    QTest::newRow("read, user as text") << "read" << QByteArray(R"({"user_id":"2","last_read_message_id":50})") << false
                                        << "none";
    QTest::newRow("read, mark as text") << "read" << QByteArray(R"({"user_id":2,"last_read_message_id":"50"})") << false
                                        << "none";
    QTest::newRow("other name") << "call" << QByteArray("{}") << false << "none";
    QTest::newRow("other channel") << "MessageSent" << QByteArray("{}") << true << "none";
  }
  void dispatch() {
    QFETCH(QString, event);
    QFETCH(QByteArray, data);
    QFETCH(bool, otherChannel);
    QFETCH(QString, effect);
    const qint64 cid = _f.makeGroup(5);
    auto feed = loaded(cid);
    const qint64 newest = feed->state().messages.first().id;
    data.replace("{newest}", QByteArray::number(newest));
    const int pages = _f.pageRequests(cid);
    _f.event(otherChannel ? cid + 1 : cid, event, QJsonDocument::fromJson(data).object());
    // A sync asked for now runs after any the event started: one round more.
    QVERIFY(awaitTask(feed->syncLatest()).ok());
    // A row with effect "sync" gives two rounds, the event's and the one asked for here; in the
    // others just the latter runs.
    QCOMPARE(_f.pageRequests(cid) - pages, effect == "sync" ? 2 : 1);
    // The event is injected without deleting anything at the service, so the page from the sync
    // above still lists the message. The feed has to remember the removal to stay at 4.
    QCOMPARE(feed->state().messages.size(), effect == "remove" ? 4 : 5);
    QCOMPARE(feed->state().someoneTyping, effect == "typing");
    // Takes the number after "read:", so "read:50" expects a mark of 50.
    QCOMPARE(feed->state().peerLastReadId,
             effect.startsWith("read:") ? std::optional<qint64>(effect.mid(5).toLongLong()) : std::nullopt);
  }

  // One mark serves for all peers and keeps the highest value: 50 from one user stands when
  // another reports 40.
  void readMarkOnlyRises() {
    auto feed = loaded(_f.makeGroup(2));
    const qint64 cid = feed->conversationId();
    _f.event(cid, "read", {{"user_id", 2}, {"last_read_message_id", 50}});
    _f.event(cid, "read", {{"user_id", 3}, {"last_read_message_id", 40}});
    QCOMPARE(feed->state().peerLastReadId, std::optional<qint64>(50));
  }

  // The second event starts the four seconds again. At 6 s after the first event and 3 s after the
  // last the flag is still set; one second later it goes.
  void typingStaysFourSecondsAfterTheLast() {
    auto feed = loaded(_f.makeGroup(2));
    const qint64 cid = feed->conversationId();
    _f.event(cid, "UserTyping", {{"userId", 2}});
    _f.clock->advance(3s);
    _f.event(cid, "UserTyping", {{"userId", 2}});
    _f.clock->advance(3s);
    QVERIFY(feed->state().someoneTyping);
    _f.clock->advance(1s);
    QVERIFY(!feed->state().someoneTyping);
  }

  void updatedOutsideTheNewestPageRefetchesAroundIt() {
    const qint64 cid = _f.makeGroup(70);
    auto feed = loaded(cid);
    QVERIFY(awaitTask(feed->loadMore()).ok());
    QCOMPARE(feed->state().messages.size(), 60);
    // Index 45 is on the second page, beyond the 30 newest, so a plain sync of the newest page
    // would not bring the new text.
    const qint64 old = feed->state().messages[45].id;
    QVERIFY(local_service::testing::editMessage(*_f.service, old, "исправлено"));
    const int pages = _f.pageRequests(cid);
    _f.event(cid, "MessageUpdated", {{"id", old}});
    QTRY_COMPARE(*feed->state().messages[45].body, QString("исправлено"));
    // One request in all: the page around the message takes the place of the newest-page sync.
    QCOMPARE(_f.pageRequests(cid), pages + 1);
    QCOMPARE(_f.service->lastRequest(_f.messagesPath(cid))->queryValue("around"), QString::number(old));
    // The messages of that page are merged into the list, which keeps its length.
    QCOMPARE(feed->state().messages.size(), 60);
  }

  // ---- sends and overlaps

  void sendThenOwnEchoLeavesOneCopy() {
    const qint64 cid = _f.makeGroup(3);
    auto feed = loaded(cid);
    // Waits for the mark of the first load, so that the count at the end can show that no second
    // one was sent.
    QTRY_COMPARE(_f.readMarks(cid), 1);
    QVERIFY(awaitTask(feed->send("  привет  ")).ok());
    // The text is trimmed before it goes out, and the reply is placed in the list without waiting
    // for a sync.
    QCOMPARE(*feed->state().messages.first().body, QString("привет"));
    QCOMPARE(_f.chatRefreshes, 1);
    _f.event(cid, "MessageSent");
    QVERIFY(awaitTask(feed->syncLatest()).ok());
    QCOMPARE(test::FeedFixture::ids(*feed.controller), _f.visibleIds(cid));
    // The user's own message was in the list already when the echo came, so the sync finds nothing
    // newer and marks nothing as read.
    QCOMPARE(_f.readMarks(cid), 1);  // nothing newer came
  }

  // A send or edit whose reply names another conversation changes nothing here.
  void replyOfAnotherConversationIsKeptOut() {
    const qint64 cid = _f.makeGroup(3);
    auto feed = loaded(cid);
    const Ids before = test::FeedFixture::ids(*feed.controller);
    // The id is above all those held, so the message would show at the top if the conversation
    // were not checked.
    const QByteArray foreign = QJsonDocument(QJsonObject{{"data", QJsonObject{{"id", before.first() + 100},
                                                                               {"conversation_id", cid + 1},
                                                                               {"body", "чужое"},
                                                                               {"created_at", "2026-01-01T10:00:00Z"}}}})
                                   .toJson(QJsonDocument::Compact);
    // Pages are read and messages are sent under the same path, so the reply goes to whichever
    // request comes next, here the send.
    _f.service->failNextRaw(201, foreign, "application/json", _f.messagesPath(cid));
    QVERIFY(awaitTask(feed->send("привет")).ok());
    QCOMPARE(test::FeedFixture::ids(*feed.controller), before);
    QJsonObject edited = QJsonDocument::fromJson(foreign).object()["data"].toObject();
    // Now the id is one that is held, and the conversation id is the one sign that the reply does
    // not belong here.
    edited["id"] = before.first();
    _f.service->failNextRaw(200, QJsonDocument(QJsonObject{{"data", edited}}).toJson(), "application/json",
                            QStringLiteral("/api/v1/messages/"));
    QVERIFY(awaitTask(feed->editMessage(before.first(), "правка")).ok());
    QCOMPARE(feed->state().messages.first().conversationId, cid);
  }

  void echoBeforeThePostReply() {
    const qint64 cid = _f.makeGroup(3);
    auto feed = loaded(cid);
    // The service stores the message at once and holds back its reply, which leaves time for the
    // echo to come first.
    _f.service->delayNext(300, _f.messagesPath(cid));
    bool done = false;
    // The lambda captures nothing: it is a temporary that ends with the statement while its
    // coroutine goes on. What is passed as a parameter lives in the coroutine's frame.
    [](MessagesController* c, bool* done) -> QCoro::Task<void> {
      co_await c->send("эхо раньше ответа");
      *done = true;
    }(feed.controller.get(), &done);
    // Waits until the service has the message, since a sync before that would bring nothing.
    QTRY_COMPARE(_f.visibleIds(cid).size(), 4);
    _f.event(cid, "MessageSent");
    QTRY_COMPARE(feed->state().messages.size(), 4);  // the echo merged first
    QTRY_VERIFY(done);
    QCOMPARE(test::FeedFixture::ids(*feed.controller), _f.visibleIds(cid));
  }

  // Blank texts and an empty list of attachments count as done: the calls succeed, but send no
  // request and do not refresh the chat list.
  void blankTextsAreNotSent() {
    const qint64 cid = _f.makeGroup(2);
    auto feed = loaded(cid);
    _f.service->clearLog();
    QVERIFY(awaitTask(feed->send("   ")).ok());
    QVERIFY(awaitTask(feed->editMessage(feed->state().messages[0].id, " \n ")).ok());
    QVERIFY(awaitTask(feed->sendAttachments({})).ok());
    QCOMPARE(_f.service->requests().size(), 0);
    QCOMPARE(_f.chatRefreshes, 0);
  }

  void syncsCoalesce() {
    const qint64 cid = _f.makeGroup(3);
    auto feed = loaded(cid);
    const int pages = _f.pageRequests(cid);
    // The loop does not return to the event loop, so the first round is still in flight when the
    // other four events come. Those share one queued round.
    for (int i = 0; i < 5; ++i) {
      _f.post(cid, 2, QString("новое %1").arg(i));
      _f.event(cid, "MessageSent");
    }
    QTRY_COMPARE(feed->state().messages.size(), 8);
    QVERIFY(awaitTask(feed->syncLatest()).ok());
    // One in flight, one queued for the rest, one asked for just now.
    QCOMPARE(_f.pageRequests(cid) - pages, 3);
    QCOMPARE(test::FeedFixture::ids(*feed.controller), _f.visibleIds(cid));
  }

  // Callers still waiting for a sync when the controller goes end then;
  // nothing of theirs is left suspended.
  void syncWaitersEndWithTheController() {
    // One waiter is on the running round and one on the queued round, so both ways of waiting are
    // covered.
    const qint64 cid = _f.makeGroup(3);
    auto feed = loaded(cid);
    // The reply outlives the controller.
    _f.service->delayNext(60000, _f.messagesPath(cid));
    int ended = 0;
    // The count goes up just when the wait ends normally; an exception would pass it by.
    auto waiter = [](MessagesController& c, int& count) -> QCoro::Task<void> {
      co_await c.syncLatest();
      ++count;
    };
    waiter(*feed.controller, ended);  // the round in flight
    waiter(*feed.controller, ended);  // queued behind it
    QCOMPARE(ended, 0);
    feed.controller.reset();
    // Checked with no turn of the event loop in between: the waiters are resumed while the
    // controller is being destroyed.
    QCOMPARE(ended, 2);
  }

  // An older page is on its way while a new message comes, another is sent and a third is removed.
  // Its messages are added to the list as it is on arrival; going back to the list as it was at
  // the request would lose those changes.
  void olderPageLandsOnTheListAsItIsThen() {
    const qint64 cid = _f.makeGroup(45);
    auto feed = loaded(cid);
    _f.service->delayNext(300, _f.messagesPath(cid));
    feed->loadMore();
    // The flag is set within the call itself, which is what makes the second loadMore() below do
    // nothing.
    QVERIFY(feed->state().isLoadingMore);
    feed->loadMore();  // ignored while one runs
    const qint64 fresh = _f.post(cid, 2, "пока грузилось");
    _f.event(cid, "MessageSent");
    QTRY_COMPARE(feed->state().messages.first().id, fresh);
    QVERIFY(awaitTask(feed->send("и ещё")).ok());
    feed->removeById(feed->state().messages[5].id);
    QTRY_VERIFY(!feed->state().isLoadingMore);
    // 45 messages, one from the peer and one sent make 47, less the one removed.
    QCOMPARE(feed->state().messages.size(), 47 - 1);
    Ids expected = _f.visibleIds(cid);
    // The removal was local, so the service still lists that message. Both lists had the same
    // newest messages at that moment, so index 5 here is the id that was taken out.
    expected.removeAll(test::FeedFixture::ids(*feed.controller).isEmpty() ? 0 : expected[5]);
    QCOMPARE(test::FeedFixture::ids(*feed.controller), expected);
    QVERIFY(!feed->state().hasMore);
    // The first page, the older page and the sync for the event. Neither the ignored loadMore()
    // nor the send is counted.
    QCOMPARE(_f.pageRequests(cid), 3);
  }

  // has_more without a cursor leaves nothing to ask with, so the feed treats the history as ended,
  // and loadMore() makes no request.
  void moreWithoutCursorEndsPaging() {
    const qint64 cid = _f.makeGroup(3);
    _f.service->failNextRaw(200, R"({"data":[],"has_more":true})", "application/json", _f.messagesPath(cid));
    auto feed = loaded(cid);
    QVERIFY(!feed->state().hasMore);
    QVERIFY(awaitTask(feed->loadMore()).ok());
    QCOMPARE(_f.pageRequests(cid), 1);
  }

  // A failed older page is not an error to the caller: the call succeeds, the list stays and
  // hasMore remains set. The feed tries again by itself after three seconds.
  void failedOlderPageWaitsBeforeARetry() {
    const qint64 cid = _f.makeGroup(40);
    auto feed = loaded(cid);
    _f.service->failNext(500, {}, _f.messagesPath(cid));
    QVERIFY(awaitTask(feed->loadMore()).ok());
    QVERIFY(!feed->state().isLoadingMore);
    QCOMPARE(feed->state().messages.size(), 30);
    QVERIFY(feed->state().hasMore);
    // The list changed, so the screen asks again at once: no request now.
    QVERIFY(awaitTask(feed->loadMore()).ok());
    // The first page and the failed one; the call just before was held back by the pause.
    QCOMPARE(_f.pageRequests(cid), 2);
    // One millisecond short of the three seconds nothing is sent; the next step reaches them and
    // starts the retry.
    _f.clock->advance(2999ms);
    QCOMPARE(_f.pageRequests(cid), 2);
    _f.clock->advance(1ms);
    QTRY_COMPARE(feed->state().messages.size(), 40);
    QCOMPARE(_f.pageRequests(cid), 3);
  }

  // ---- catch-up, stale replies, gaps

  void eventDuringFirstPageCatchesUp() {
    const qint64 cid = _f.makeGroup(3);
    _f.service->delayNext(300, _f.messagesPath(cid));
    auto feed = _f.feed(cid);
    // Waits for the request to reach the service, so the message below is later than the page.
    QTRY_COMPARE(_f.pageRequests(cid), 1);
    const qint64 late = _f.post(cid, 2, "во время загрузки");
    _f.event(cid, "MessageSent");
    QTRY_COMPARE(feed->statusName(), QString("data"));
    QTRY_COMPARE(feed->state().messages.first().id, late);
    // The event came during loading and was not lost: it led to one more round once the first page
    // was in.
    QCOMPARE(_f.pageRequests(cid), 2);
  }

  void reconnectionCatchesUp() {
    const qint64 cid = _f.makeGroup(3);
    // The connection is up before the feed loads, so this first "connected" is not a reconnection
    // to catch up after.
    _f.realtime->status().add(true);
    auto feed = loaded(cid);
    const qint64 missed = _f.post(cid, 2, "пока не было связи");
    // Losing the connection sends nothing; the sync starts when it is back.
    _f.realtime->status().add(false);
    QCOMPARE(_f.pageRequests(cid), 1);
    _f.realtime->status().add(true);
    QTRY_COMPARE(feed->state().messages.first().id, missed);
    QCOMPARE(_f.pageRequests(cid), 2);
  }

  void replyForAReplacedFeedIsDropped() {
    const qint64 cid = _f.makeGroup(70);
    auto feed = loaded(cid);
    // Index 60 is beyond the first page (0 to 29) and the older one under way (30 to 59), so just
    // the jump can bring this message.
    const qint64 target = _f.visibleIds(cid)[60];
    _f.service->delayNext(400, _f.messagesPath(cid));
    feed->loadMore();
    QVERIFY(awaitTask(feed->jumpTo(target)).ok());
    const Ids jumped = test::FeedFixture::ids(*feed.controller);
    QVERIFY(jumped.contains(target));
    // The first page, the delayed older page and the page around the target.
    QTRY_COMPARE(_f.service->requestCount(_f.messagesPath(cid)), 3);
    QTest::qWait(500);  // the delayed older page has arrived by now
    QCOMPARE(test::FeedFixture::ids(*feed.controller), jumped);
    // The late reply is dropped, yet the loading flag has to be off, or the new list could not
    // page back.
    QVERIFY(!feed->state().isLoadingMore);
  }

  void jumpThenSyncKeepsTheGapVisible() {
    const qint64 cid = _f.makeGroup(90);
    auto feed = loaded(cid);
    // Index 70 of 90 is far enough down that the page around it does not reach the newest
    // messages, and missingNewest is set.
    const qint64 target = _f.visibleIds(cid)[70];
    QVERIFY(awaitTask(feed->jumpTo(target)).ok());
    QCOMPARE(feed->state().highlightId, std::optional<qint64>(target));
    QVERIFY(feed->state().missingNewest);
    const Ids jumped = test::FeedFixture::ids(*feed.controller);
    _f.post(cid, 2, "новое после прыжка");
    _f.event(cid, "MessageSent");
    QVERIFY(awaitTask(feed->syncLatest()).ok());
    QCOMPARE(test::FeedFixture::ids(*feed.controller), jumped);  // nothing put above a hidden gap
    QVERIFY(feed->state().missingNewest);
    // Replaces the list with the newest page, which is how a feed gets back to the newest end
    // after a jump.
    QVERIFY(awaitTask(feed->reloadLatest()).ok());
    QCOMPARE(test::FeedFixture::ids(*feed.controller), _f.visibleIds(cid).mid(0, 30));
    QVERIFY(!feed->state().missingNewest);
  }

  void overAPageOfNewMissesTheNewestEnd() {
    const qint64 cid = _f.makeGroup(5);
    auto feed = loaded(cid);
    const Ids before = test::FeedFixture::ids(*feed.controller);
    // 35 new messages are more than a page of 30, so the page stops five short of the held ones.
    // The list stays as it was and missingNewest tells that newer messages exist.
    for (int i = 0; i < 35; ++i) _f.post(cid, 2, QString("поток %1").arg(i));
    _f.event(cid, "MessageSent");
    QVERIFY(awaitTask(feed->syncLatest()).ok());
    QCOMPARE(test::FeedFixture::ids(*feed.controller), before);
    QVERIFY(feed->state().missingNewest);
  }

  // A later jump must not be cut short by the timer of the one before. 3 s after the jump to a,
  // and 1.5 s after the jump to b, the highlight on b still stands; it ends at b's own two
  // seconds.
  void highlightLastsTwoSecondsPerJump() {
    const qint64 cid = _f.makeGroup(60);
    auto feed = loaded(cid);
    const qint64 a = _f.visibleIds(cid)[40], b = _f.visibleIds(cid)[50];
    QVERIFY(awaitTask(feed->jumpTo(a)).ok());
    _f.clock->advance(1500ms);
    QVERIFY(awaitTask(feed->jumpTo(b)).ok());
    _f.clock->advance(1500ms);
    QCOMPARE(feed->state().highlightId, std::optional<qint64>(b));
    _f.clock->advance(500ms);
    QCOMPARE(feed->state().highlightId, std::nullopt);
    // Again to the same message: its own full 2 s.
    QVERIFY(awaitTask(feed->jumpTo(b)).ok());
    _f.clock->advance(1900ms);
    QCOMPARE(feed->state().highlightId, std::optional<qint64>(b));
  }

  void failedJumpChangesNothing() {
    const qint64 cid = _f.makeGroup(3);
    auto feed = loaded(cid);
    const Ids shown = test::FeedFixture::ids(*feed.controller);
    // An unknown id gives a 404 that passes to the caller, and the list is replaced just after a
    // successful reply.
    auto o = awaitTask(feed->jumpTo(999999));
    QCOMPARE(o.errorAs<ApiException>()->statusCode(), std::optional<int>(404));
    QCOMPARE(test::FeedFixture::ids(*feed.controller), shown);
  }

  // ---- other operations

  void pinSucceedsWhenTheToggleDoes() {
    const qint64 cid = _f.makeGroup(3);
    auto feed = loaded(cid);
    const qint64 id = feed->state().messages.last().id;
    // The re-sync after the toggle fails: the toggle still succeeded.
    _f.service->failNext(500, {}, _f.messagesPath(cid));
    QVERIFY(awaitTask(feed->togglePinMessage(id)).ok());
    QCOMPARE(_f.pinReloads, 1);
    QVERIFY(_f.conversations().message(id)->pinnedAt.isValid());
    // When the toggle itself fails, the error does reach the caller and the pins are not loaded
    // again.
    _f.service->failNext(403, {{"message", "Нельзя"}}, QString("/api/v1/messages/%1/pin").arg(id));
    auto failed = awaitTask(feed->togglePinMessage(id));
    QCOMPARE(failed.errorAs<ApiException>()->message(), QString("Нельзя"));
    QCOMPARE(_f.pinReloads, 1);
  }

  // One pin, one reload: the re-sync after the own toggle and the events
  // the service broadcasts for it (the changed message, the "pinned" chip)
  // find nothing new to reload for.
  void ownPinReloadsPinsOnce() {
    const qint64 cid = _f.makeGroup(3);
    auto feed = loaded(cid);
    const qint64 id = feed->state().messages.last().id;
    QVERIFY(awaitTask(feed->togglePinMessage(id)).ok());
    QCOMPARE(_f.pinReloads, 1);
    // The service adds a message of its own about the pin. It is the newest one and names the
    // pinned message as its target.
    QVERIFY(feed->state().messages.first().pinnedTargetId() == std::optional<qint64>(id));
    _f.event(cid, "MessageUpdated", {{"id", id}});
    _f.event(cid, "MessageSent");
    QVERIFY(awaitTask(feed->syncLatest()).ok());
    QCOMPARE(_f.pinReloads, 1);
    // Pinned again elsewhere after an unpin there: news again.
    QVERIFY(awaitTask(_f.repository->togglePinMessage(id)).ok());
    // Both toggles go through the repository, past the controller, so it learns of them from the
    // next sync. The second pin adds another such message, which counts as news and reloads the
    // pins once more.
    QVERIFY(awaitTask(_f.repository->togglePinMessage(id)).ok());
    _f.event(cid, "MessageSent");
    QTRY_COMPARE(_f.pinReloads, 2);
  }

  // The message passed in decides: without an own reaction the emoji is added by POST, with one it
  // is removed by DELETE. The calls therefore take the message from the current state, not a copy
  // from before.
  void reactionToggleChoosesTheVerb() {
    const qint64 cid = _f.makeGroup(2);
    auto feed = loaded(cid);
    const qint64 id = feed->state().messages[0].id;
    QVERIFY(awaitTask(feed->toggleReaction(feed->state().messages[0], "🔥")).ok());
    QCOMPARE(_f.service->lastRequest(QString("/api/v1/messages/%1/reactions").arg(id))->method, QByteArray("POST"));
    QVERIFY(feed->state().messages[0].reactions.value(0).reacted);
    QVERIFY(awaitTask(feed->toggleReaction(feed->state().messages[0], "🔥")).ok());
    QCOMPARE(_f.service->lastRequest(QString("/api/v1/messages/%1/reactions").arg(id))->method, QByteArray("DELETE"));
    QVERIFY(feed->state().messages[0].reactions.isEmpty());
    _f.service->failNext(500);
    QVERIFY(awaitTask(feed->toggleReaction(feed->state().messages[0], "🔥")).ok());  // swallowed
  }

  // The event removes the message from the feed while the service still has it. A later delete
  // then succeeds with nothing left to take out of the list.
  void deleteOfAMessageAlreadyGone() {
    const qint64 cid = _f.makeGroup(2);
    auto feed = loaded(cid);
    const qint64 own = feed->state().messages[0].id;
    _f.event(cid, "MessageDeleted", {{"id", own}});
    QCOMPARE(feed->state().messages.size(), 1);
    QVERIFY(awaitTask(feed->deleteMessage(own)).ok());
    QCOMPARE(feed->state().messages.size(), 1);
  }

  void stickerAndPollAreSentWithoutTopic() {
    const qint64 cid = _f.makeGroup(1);
    auto feed = loaded(cid);
    auto packs = awaitTask(_f.api->get("/stickers"));
    // JSON numbers are read as double and then turned into the integer id.
    const qint64 sticker = qint64(packs.value->value("data").toArray().at(0)["stickers"].toArray().at(0)["id"].toDouble());
    QVERIFY(awaitTask(feed->sendSticker(sticker)).ok());
    QVERIFY(feed->state().messages[0].isSticker());
    QVERIFY(awaitTask(feed->createPoll("Вопрос", {"А", "Б"}, false, false)).ok());
    QVERIFY(feed->state().messages[0].poll);
    const qint64 option = feed->state().messages[0].poll->options[0].id;
    QVERIFY(awaitTask(feed->votePoll(option)).ok());
    QVERIFY(feed->state().messages[0].poll->voted);
    // The sticker and the poll refresh the chat list, as they are new messages; the vote does not.
    QCOMPARE(_f.chatRefreshes, 2);
    QCOMPARE(feed->state().messages.size(), 3);
  }

  void sendWhileLoadingInsertsNothingButRefreshesTheList() {
    const qint64 cid = _f.makeGroup(1);
    // The first page gets no answer during the test, so the feed stays in its loading state.
    _f.service->hangNext(_f.messagesPath(cid));
    auto feed = _f.feed(cid);
    QTRY_COMPARE(_f.pageRequests(cid), 1);
    QVERIFY(awaitTask(feed->send("пока загрузка")).ok());
    // There is no list yet to put the reply into, so it is left out and the state does not change.
    // The chat list is refreshed all the same.
    QCOMPARE(feed->statusName(), QString("loading"));
    QCOMPARE(_f.chatRefreshes, 1);
  }

  void liveOverTheSocket() {
    const qint64 cid = _f.makeGroup(3);
    _f.realtime->start(test::FeedFixture::kMe);
    auto* server = local_service::RealtimeServer::of(*_f.service);
    auto feed = loaded(cid);
    // The server has to know the subscription first, as an event sent before that would not reach
    // the feed.
    QTRY_VERIFY(server->isSubscribed(RealtimeService::conversationChannel(cid)));
    const qint64 fresh = _f.post(cid, test::FeedFixture::kPeer, "живое сообщение");
    QTRY_COMPARE(feed->state().messages.first().id, fresh);
    local_service::testing::typeAs(*_f.service, test::FeedFixture::kPeer, cid);
    QTRY_VERIFY(feed->state().someoneTyping);
    QVERIFY(local_service::testing::deleteMessage(*_f.service, fresh));
    QTRY_VERIFY(feed->state().messages.first().id != fresh);
    QCOMPARE(test::FeedFixture::ids(*feed.controller), _f.visibleIds(cid));
  }

  // ---- channel and session

  void channelCountAcrossARebuild() {
    // A forum, because setting a topic is what rebuilds the feed further down.
    const qint64 cid = _f.makeGroup(2, true);
    // A group call holds the channel too.
    awaitTask(_f.realtime->subscribeConversation(cid));
    {
      auto feed = loaded(cid);
      // The channel is counted by holder: one for the call and one for the feed.
      QCOMPARE(_f.realtime->holders(cid), 2);
      // The rebuild has to end with the same count. A release too many would take the channel from
      // the call, and a missing one would keep it open after the feed.
      feed.topic->set(12345);
      // It does not matter here whether the topic exists: any state but loading means that the
      // rebuild is over.
      QTRY_VERIFY(feed->statusName() != QString("loading"));
      QCOMPARE(_f.realtime->holders(cid), 2);
      QVERIFY(_f.realtime->conversations().contains(cid));
    }
    // The feed went out of scope and gave back its own hold; the channel stays open for the call.
    QCOMPARE(_f.realtime->holders(cid), 1);
    QVERIFY(_f.realtime->conversations().contains(cid));
    _f.realtime->unsubscribeConversation(cid);
    QCOMPARE(_f.realtime->holders(cid), 0);
    QVERIFY(!_f.realtime->conversations().contains(cid));
  }

  void sessionEndReleasesFeedsAndChannels() {
    const qint64 cid = _f.makeGroup(2);
    ProviderContainer container;
    // The overrides come before the first read, so the providers are built on the fixture's store,
    // client and clock.
    container.overrideValue<platform::SecureStorage>(secureStorageProvider, _f.store);
    auto api = _f.api;
    container.overrideWith<ApiClient>(apiClientProvider, [api](ProviderContainer&) { return api; });
    auto realtime = _f.realtime;
    container.overrideValue<RealtimeService>(realtimeServiceProvider, realtime);
    container.overrideValue<TimerFactory>(feedTimersProvider, std::shared_ptr<TimerFactory>(_f.clock));
    AuthController& auth = container.read(authControllerProvider);
    QTRY_COMPARE(auth.statusName(), QString("authenticated"));
    // A QPointer becomes null when its object is destroyed, so the checks after dropSession() can
    // see that the feed is gone.
    QPointer<MessagesController> feed = &container.read(messagesControllerProvider, cid);
    QTRY_COMPARE(feed->statusName(), QString("data"));
    // Reading again gives the same controller, so the channel is held once and not once per read.
    QCOMPARE(&container.read(messagesControllerProvider, cid), feed.data());
    QCOMPARE(realtime->holders(cid), 1);
    QPointer<MessageSelection> reply = &container.read(replyToMessageProvider, cid);
    reply->set(feed->state().messages[0]);
    container.dropSession();
    QVERIFY(!feed);
    QVERIFY(!reply);
    QCOMPARE(realtime->holders(cid), 0);
    // Reading after the session has ended builds a new selection, which must not carry over the
    // message chosen before.
    QVERIFY(!container.read(replyToMessageProvider, cid).isSet());
  }

  // A request under way holds its controller beyond the container: the pin
  // toggle that settles after the container has gone leaves it alone.
  void pinSettlingAfterTheContainerHasGone() {
    const qint64 cid = _f.makeGroup(2);
    // The feed and the task are declared outside the block so that they outlive the container in
    // it.
    std::shared_ptr<MessagesController> feed;
    std::optional<QCoro::Task<void>> toggle;
    {
      ProviderContainer container;
      container.overrideValue<platform::SecureStorage>(secureStorageProvider, _f.store);
      auto api = _f.api;
      container.overrideWith<ApiClient>(apiClientProvider, [api](ProviderContainer&) { return api; });
      container.overrideValue<RealtimeService>(realtimeServiceProvider, _f.realtime);
      container.overrideValue<TimerFactory>(feedTimersProvider, std::shared_ptr<TimerFactory>(_f.clock));
      AuthController& auth = container.read(authControllerProvider);
      QTRY_COMPARE(auth.statusName(), QString("authenticated"));
      feed = container.readShared(messagesControllerProvider, cid);
      QTRY_COMPARE(feed->statusName(), QString("data"));
      // The toggle is started but not awaited, so its request is still open when the container is
      // destroyed at the end of the block.
      toggle.emplace(feed->togglePinMessage(feed->state().messages.last().id));
    }
    // Finishing the task now runs the rest of the toggle with no container behind it; it has to
    // succeed without reaching for one.
    QVERIFY(awaitTask(std::move(*toggle)).ok());
    QVERIFY(_f.conversations().message(feed->state().messages.last().id)->pinnedAt.isValid());
  }
};

QTEST_GUILESS_MAIN(TestMessagesController)
#include "tst_messages_controller.moc"
