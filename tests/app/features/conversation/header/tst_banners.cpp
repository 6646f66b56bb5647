/*
 * Checks two strips above a conversation, one for a running group call and one for pinned
 * messages, as state objects without a window. For each test, init() starts a service fixture and
 * builds a container whose conversation repository, call repository and event stream are replaced
 * by the test's own. Helpers then fill the call room, push a realtime event or give the header its
 * record, and the test reads the roster or the banner. The pinned tests bypass the container: they
 * hand a query object straight to the banner and reload it by hand or through the fixture's
 * callback.
 */
#include <QJsonArray>
#include <QtTest>

#include "core/realtime/realtime_service.h"
#include "core/realtime/realtime_streams.h"
#include "core/util/russian_plural.h"
#include "features/calls/application/group/group_call_controller.h"
#include "features/calls/data/group_call_roster.h"
#include "features/conversation/application/conversation_queries.h"
#include "features/conversation/presentation/header/group_call_banner.h"
#include "features/conversation/presentation/header/pinned_banner.h"
#include "app/features/conversation/feed_fixture.h"
#include "support/group_call_test_access.h"

using namespace zelvo;

class TestBanners : public QObject {
  Q_OBJECT

  test::FeedFixture _f;
  std::unique_ptr<ProviderContainer> _container;
  // Shared with the container through realtimeEventsProvider, so an event added here reaches
  // whatever was built from that provider.
  std::shared_ptr<RealtimeEventStream> _events;

  // Fills the room through the service's testing route, so the roster gets it from the service.
  // Repeated ids are passed on as they are; callBannerRules relies on that. A failing QVERIFY
  // leaves this helper, not the test that called it.
  void setRoom(qint64 cid, const QList<qint64>& users) {
    QJsonArray ids;
    for (qint64 id : users) ids.append(id);
    QVERIFY(test::awaitTask(_f.api->post(QStringLiteral("/testing/calls/%1/room").arg(cid),
                                         QJsonObject{{"user_ids", ids}}))
                .ok());
  }
  GroupCallController& calls() { return _container->read(groupCallControllerProvider); }
  ConversationHeader& header(qint64 cid) { return _container->read(conversationHeaderProvider, cid); }
  // Sends the event on the channel built from cid, so the same payload with cid + 1 stands for a
  // call in another conversation.
  void callEvent(qint64 cid, const QJsonObject& data) {
    _events->add(PusherEvent{"call", RealtimeService::conversationChannel(cid), data});
  }
  static QJsonObject peers(const QList<qint64>& ids) {
    QJsonArray list;
    for (qint64 id : ids) list.append(QJsonObject{{"id", id}, {"name", QStringLiteral("П%1").arg(id)}});
    return QJsonObject{{"participants", list}};
  }

 private slots:
  void init() {
    QVERIFY(_f.start());
    _container = std::make_unique<ProviderContainer>();
    _events = std::make_shared<RealtimeEventStream>();
    // The overrides come before a test's first read, so that what the container builds talks to
    // this fixture and listens to this stream.
    _container->overrideValue(conversationRepositoryProvider, _f.repository);
    _container->overrideValue(callRepositoryProvider, std::make_shared<CallRepository>(_f.api));
    _container->overrideValue(realtimeEventsProvider, _events);
  }
  void cleanup() {
    // What the container built goes first, then the stream, and the service stops last, so nothing
    // is left using a service that has gone.
    _container.reset();
    _events.reset();
    _f.stop();
  }

  void plurals_data() {
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("text");
    // The last digit picks the form, unless the last two are 11 to 14: 21 ends in 1 and takes the
    // singular, while 11 does not; 22 takes the form for 2 to 4, while 112 ends in 12 and takes
    // the plural.
    QTest::newRow("1") << 1 << "1 участник";
    QTest::newRow("3") << 3 << "3 участника";
    QTest::newRow("5") << 5 << "5 участников";
    QTest::newRow("11") << 11 << "11 участников";
    QTest::newRow("21") << 21 << "21 участник";
    QTest::newRow("22") << 22 << "22 участника";
    QTest::newRow("112") << 112 << "112 участников";
    // Four digits stay together; from five on, groups of three set apart by a narrow no-break space.
    QTest::newRow("1001") << 1001 << "1001 участник";
    QTest::newRow("9999") << 9999 << "9999 участников";
    QTest::newRow("10000") << 10000 << "10\u202F000 участников";
    QTest::newRow("20002") << 20002 << "20\u202F002 участника";
    QTest::newRow("1234567") << 1234567 << "1\u202F234\u202F567 участников";
    QTest::newRow("0") << 0 << "0 участников";
  }
  void plurals() {
    QFETCH(int, n);
    QFETCH(QString, text);
    QCOMPARE(group_call_banner::participantsText(n), text);
  }

  void avatarWidths_data() {
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("shown");
    // One avatar takes 26 and each further slot adds 18: 4 people need 26 + 3 × 18 = 80. With 5
    // the width is 26 + 4 × 18 = 98, yet only 4 avatars are returned, so the fifth slot holds
    // something other than an avatar.
    QTest::newRow("0") << 0 << 0 << 0;
    QTest::newRow("1") << 1 << 26 << 1;
    QTest::newRow("4") << 4 << 80 << 4;
    QTest::newRow("5") << 5 << 98 << 4;
  }
  void avatarWidths() {
    QFETCH(int, n);
    QFETCH(int, width);
    QFETCH(int, shown);
    QList<GroupCallPeer> list;
    // The first peer has a null name and must still get an initial, "?". The others are written in
    // lower case to show that the initial is raised to a capital.
    for (int i = 0; i < n; ++i) list.append(GroupCallPeer{i + 1, i == 0 ? QString() : QStringLiteral("вера"), {}});
    QCOMPARE(group_call_banner::avatarsWidth(n), width);
    const QVariantList avatars = group_call_banner::avatars(list);
    QCOMPARE(avatars.size(), shown);
    if (n > 0) QCOMPARE(avatars.first().toMap().value("initials").toString(), QString("?"));
    if (n > 1) QCOMPARE(avatars[1].toMap().value("initials").toString(), QString("В"));
  }

  void callBannerRules_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("participants");
    QTest::addColumn<bool>("roomFails");
    QTest::addColumn<QString>("myCall");  // "", "this", "other"
    QTest::addColumn<bool>("shown");
    // The one row with no call of my own that shows the banner. Each row below changes a single
    // condition of it, so a failing row names the rule that broke.
    QTest::newRow("group with a call") << "group" << 5 << false << "" << true;
    QTest::newRow("channel") << "channel" << 5 << false << "" << false;
    QTest::newRow("private") << "private" << 5 << false << "" << false;
    QTest::newRow("empty roster") << "group" << 0 << false << "" << false;
    QTest::newRow("room fails") << "group" << 5 << true << "" << false;
    QTest::newRow("in this call") << "group" << 5 << false << "this" << false;
    QTest::newRow("in another call") << "group" << 5 << false << "other" << false;
  }
  void callBannerRules() {
    QFETCH(QString, type);
    QFETCH(int, participants);
    QFETCH(bool, roomFails);
    QFETCH(QString, myCall);
    QFETCH(bool, shown);
    const qint64 cid = _f.makeGroup(0);
    QList<qint64> users;
    // Ids alternate 2, 1, 2, 1, 2 for five participants. The banner must still count 5, so entries
    // are counted, not distinct users.
    for (int i = 0; i < participants; ++i) users << (i % 2 ? 1 : 2);
    setRoom(cid, users);
    // Armed before the header gets its record, since that record is what makes the banner load the
    // roster; set later, the failure could miss the request.
    if (roomFails) _f.service->failNext(500, {}, QStringLiteral("/api/v1/calls/%1/room").arg(cid));
    if (myCall == "this") GroupCallTestAccess::holdCall(calls(), cid);
    if (myCall == "other") GroupCallTestAccess::holdCall(calls(), cid + 1000);
    GroupCallBannerState banner(*_container, cid);
    // The header has no record yet, so the banner stays hidden in each row, whatever the room
    // holds.
    QVERIFY(!banner.shown());
    Conversation c;
    c.id = cid;
    c.type = type;
    c.name = "Звонок";
    header(cid).setValue(c);
    // Reading this provider is enough to start a load, as rosterFollowsEvents shows, so the wait
    // is made only for a group. It ends on an error as well as on data, which the "room fails" row
    // needs.
    if (type == "group") QTRY_VERIFY(_container->read(groupCallRosterProvider, cid).status() !=
                                     GroupCallRoster::Status::Loading);
    QCOMPARE(banner.shown(), shown);
    if (shown) {
      QCOMPARE(banner.countText(), QString("5 участников"));
      // Five participants less the four avatars shown leave 1.
      QCOMPARE(banner.extra(), 1);
    }
    if (!myCall.isEmpty()) {
      // Letting go of the call must bring the banner back at once, without a reload or an event,
      // because the roster was loaded while the banner was hidden.
      GroupCallTestAccess::holdCall(calls(), std::nullopt);  // left the call
      QCOMPARE(banner.shown(), participants > 0 && !roomFails);
    }
  }

  // Only a known group loads its roster.
  void rosterLoadsOnlyForAKnownGroup() {
    const qint64 cid = _f.makeGroup(0);
    GroupCallBannerState banner(*_container, cid);
    Conversation c;
    c.id = cid;
    c.type = "channel";
    header(cid).setValue(c);
    QCOMPARE(_f.service->requestCount(QStringLiteral("/api/v1/calls/%1/room").arg(cid)), 0);
  }

  void rosterFollowsEvents() {
    const qint64 cid = _f.makeGroup(0);
    GroupCallRoster& roster = _container->read(groupCallRosterProvider, cid);
    // A loaded roster with nobody in it is Data, not Loading, and the events below start from that
    // state.
    QTRY_COMPARE(roster.status(), GroupCallRoster::Status::Data);
    QVERIFY(roster.peers().isEmpty());
    // The event's list replaces the roster as a whole. The comparison follows without a wait, so
    // the event has to be handled inside the add() call.
    callEvent(cid, peers({1, 2, 3}));
    QCOMPARE(roster.peers().size(), 3);
    callEvent(cid + 1, peers({4}));  // another conversation's call
    // Right channel and a readable list, but another event name: the roster must go by the name
    // too.
    _events->add(PusherEvent{"MessageSent", RealtimeService::conversationChannel(cid), peers({4})});
    QCOMPARE(roster.peers().size(), 3);
    // An entry that cannot be read is left out; the others stand.
    callEvent(cid, QJsonObject{{"participants", QJsonArray{QJsonObject{{"id", "x"}}, QJsonObject{{"id", 4}}}}});
    QCOMPARE(roster.peers().size(), 1);
    QCOMPARE(roster.peers().first().id, 4);
    callEvent(cid, {});  // no list: the call is over
    QVERIFY(roster.peers().isEmpty());
  }

  void serviceControlBroadcastsCall() {
    const qint64 cid = _f.makeGroup(0);
    setRoom(cid, {2, 1});
    GroupCallRoster& roster = _container->read(groupCallRosterProvider, cid);
    QTRY_COMPARE(roster.peers().size(), 2);
    // The room was set as {2, 1}, so the roster keeps the service's order and does not sort by id.
    QCOMPARE(roster.peers().first().id, qint64(2));
    QCOMPARE(_f.conversations().conversation(cid)->hasActiveCall, true);
  }

  void pinnedTitles() {
    QCOMPARE(pinned_banner::title(1), QString("Закреплённое сообщение"));
    QCOMPARE(pinned_banner::title(3), QString("Закреплённые (3)"));
    Message anonymous;
    anonymous.id = 4;
    anonymous.body = "Без автора";
    QCOMPARE(pinned_banner::rows({anonymous}).first().toMap().value("author").toString(), QString("—"));
  }

  // Takes the banner through the query's states in turn: loading, loaded but empty, loaded with
  // pins, and failed. Only the third shows it.
  void pinnedBannerFollowsQuery() {
    const qint64 cid = _f.makeGroup(4);
    auto pins = std::make_shared<PinnedMessages>(_f.repository, cid);
    PinnedBannerState banner(pins);
    QVERIFY(!banner.shown());  // loading
    QTRY_VERIFY(pins->isLoaded());
    QVERIFY(!banner.shown());  // empty
    const QList<qint64> ids = _f.visibleIds(cid);
    // The pins are changed through the repository, behind the query's back, so the list stays old
    // until reload() is called.
    for (int i = 0; i < 3; ++i) QVERIFY(test::awaitTask(_f.repository->togglePinMessage(ids[i])).ok());
    pins->reload();
    QTRY_COMPARE(pins->count(), 3);
    QVERIFY(banner.shown());
    QCOMPARE(banner.title(), QString("Закреплённые (3)"));
    QCOMPARE(banner.preview(), pins->items()->first().previewText());
    // Taken while three messages are pinned and compared after a fourth has arrived, so it has to
    // be a copy and not a view of the query.
    const QVariantList sheet = banner.snapshot();
    QVERIFY(test::awaitTask(_f.repository->togglePinMessage(ids[3])).ok());
    pins->reload();
    QTRY_COMPARE(pins->count(), 4);
    QCOMPARE(sheet.size(), 3);  // an open sheet keeps its list
    _f.service->failNext(500, {}, QStringLiteral("/api/v1/conversations/%1/pins").arg(cid));
    pins->reload();
    // Four pins were loaded before this failure, and the banner must still hide: an error outranks
    // the last good list.
    QTRY_VERIFY(pins->hasError());
    QVERIFY(!banner.shown());  // failed: no space
  }

  // Pins and unpins made elsewhere: the banner follows the changed-message
  // events and the "pinned" chip without the conversation being reopened.
  void pinnedBannerFollowsPinEvents() {
    const qint64 cid = _f.makeGroup(4);
    auto pins = std::make_shared<PinnedMessages>(_f.repository, cid);
    PinnedBannerState banner(pins);
    QTRY_VERIFY(pins->isLoaded());
    // The callback holds its own reference to the query, so the test clears it at the end;
    // otherwise the fixture would keep the query alive into cleanup().
    _f.onPinsChanged = [pins] { pins->reload(); };
    auto feed = _f.feed(cid);
    QTRY_COMPARE(feed->statusName(), QString("data"));
    const QList<qint64> ids = _f.visibleIds(cid);
    QVERIFY(!banner.shown());

    // Each change elsewhere reloads the pinned list once, however many
    // events it brings.
    int reloads = _f.pinReloads;
    QVERIFY(test::awaitTask(_f.repository->togglePinMessage(ids[1])).ok());
    _f.event(cid, "MessageUpdated", {{"id", ids[1]}});
    _f.event(cid, "MessageSent");
    QTRY_VERIFY(banner.shown());
    QCOMPARE(banner.title(), QString("Закреплённое сообщение"));
    // Waiting for a sync gives a second reload the chance to happen before the count is compared;
    // without it, a reload that comes late would go unseen.
    QVERIFY(test::awaitTask(feed->syncLatest()).ok());
    QCOMPARE(_f.pinReloads, reloads + 1);

    // Only the chip's event arrives: the banner still follows.
    reloads = _f.pinReloads;
    QVERIFY(test::awaitTask(_f.repository->togglePinMessage(ids[2])).ok());
    _f.event(cid, "MessageSent");
    QTRY_COMPARE(banner.title(), QString("Закреплённые (2)"));
    QVERIFY(test::awaitTask(feed->syncLatest()).ok());
    QCOMPARE(_f.pinReloads, reloads + 1);

    QVERIFY(test::awaitTask(_f.repository->togglePinMessage(ids[1])).ok());
    QVERIFY(test::awaitTask(_f.repository->togglePinMessage(ids[2])).ok());
    // Two messages were unpinned but one event is sent. A single reload is enough, since it
    // fetches the whole list and finds it empty.
    _f.event(cid, "MessageUpdated", {{"id", ids[2]}});
    QTRY_VERIFY(!banner.shown());  // no stale banner after the unpin
    _f.onPinsChanged = nullptr;
  }
};

QTEST_GUILESS_MAIN(TestBanners)
#include "tst_banners.moc"
