/*
 * Checks a forum group's topic list on two levels: the rules for wording, menus and tiles on plain
 * values, and the list's state against a local service. There an action goes from the state to the
 * service, requestDone reports its end, and the topics query brings the changed list back to the
 * model. The tests compare the logged request bodies with what the user chose, and the model with
 * the service's answer. The bar for a chosen topic and the titles of the info page are covered
 * too.
 */
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

#include "features/conversation/presentation/info/conversation_info.h"
#include "features/conversation/presentation/topics/topic_list.h"
#include "app/features/conversation/feed_fixture.h"

using namespace zelvo;
using test::awaitTask;

namespace {

// With posts false the last time, author and preview stay unset, which is how a topic without
// messages looks to the model.
Topic topic(qint64 id, qint64 color, std::optional<QString> emoji, qint64 unread, bool posts, bool general = false,
            bool closed = false) {
  Topic t;
  t.id = id;
  t.name = QStringLiteral("Тема %1").arg(id);
  t.emoji = emoji;
  t.color = color;
  t.unreadCount = unread;
  t.isGeneral = general;
  t.isClosed = closed;
  if (posts) {
    t.lastPostedAt = QDateTime::currentDateTime();
    t.lastAuthor = QStringLiteral("Анна");
    t.lastPreview = QStringLiteral("привет");
  }
  return t;
}

}  // namespace

class TestTopicList : public QObject {
  Q_OBJECT

  test::FeedFixture _f;
  qint64 _cid = 0;
  // The ordinary topic "Релизы", which the actions below work on; the general one offers no menu.
  qint64 _topicId = 0;
  QStringList _snacks;
  std::shared_ptr<TopicsQuery> _topics;
  std::shared_ptr<ConversationHeader> _header;
  std::unique_ptr<TopicListState> _state;

  // Gives the service's own record, not the client's copy: a change made here stays unknown to the
  // client until it loads again.
  local_service::DemoConversation& forum() { return *_f.conversations().conversation(_cid); }

  // The header is loaded before the state is built on it, and the topics are loaded by the time
  // this returns, so a test starts from a settled list.
  void makeState() {
    _header = _f.header(_cid);
    QVERIFY(awaitTask(_header->get()).ok());
    _topics = std::make_shared<TopicsQuery>(_f.repository, _cid);
    TopicListState::Deps deps;
    deps.repository = _f.repository;
    deps.header = _header;
    deps.topics = _topics;
    deps.selection = std::make_shared<TopicSelection>();
    deps.realtime = _f.realtime;
    deps.snack = [this](QString text) { _snacks << text; };
    _state = std::make_unique<TopicListState>(_cid, std::move(deps));
    QTRY_VERIFY(_topics->isLoaded());
  }

  // Call this straight after the action, with no event loop run in between: the spy starts here
  // and would miss an earlier requestDone. The log is read from its end, so the newest of several
  // requests to one path is returned. The "timeout" and "missing" objects match no expected body
  // and name the cause in the failure.
  QJsonObject waitBody(const QString& method, const QString& path) {
    QSignalSpy done(_state.get(), &TopicListState::requestDone);
    if (!done.wait(test::deadline(5000))) return {{"timeout", true}};
    for (int i = _f.service->requests().size() - 1; i >= 0; --i) {
      const auto& r = _f.service->requests().at(i);
      if (r.method == method && r.path == path) return QJsonDocument::fromJson(r.body).object();
    }
    return {{"missing", true}};
  }

  int topicGets() const { return _f.service->requestCount(QStringLiteral("/api/v1/conversations/%1/topics").arg(_cid)); }

 private slots:
  void init() {
    QVERIFY(_f.start());
    _cid = _f.makeGroup(0, true);
    local_service::DemoTopic general;
    general.id = _f.service->state().nextId();
    general.name = QStringLiteral("Общее");
    general.isGeneral = true;
    local_service::DemoTopic other;
    other.id = _topicId = _f.service->state().nextId();
    other.name = QStringLiteral("Релизы");
    other.emoji = QStringLiteral("🚀");
    other.color = 2;
    forum().topics = {general, other};
    _snacks.clear();
    makeState();
    // The loads made by makeState() are not part of what a test counts.
    _f.service->clearLog();
  }
  void cleanup() {
    // The state goes before the query and header it was given, and the fixture is stopped last.
    _state.reset();
    _topics.reset();
    _header.reset();
    _f.stop();
  }

  void plurals_data() {
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("topic");
    QTest::addColumn<QString>("member");
    // The last two digits decide first: 11 to 14 take the form used for 5. After that the last
    // digit counts, so 21 and 1001 go with 1, and 22 with 2. Going by the last digit alone would
    // get 11, 12 and 111 wrong.
    QTest::newRow("0") << 0 << "тем" << "участников";
    QTest::newRow("1") << 1 << "тема" << "участник";
    QTest::newRow("2") << 2 << "темы" << "участника";
    QTest::newRow("4") << 4 << "темы" << "участника";
    QTest::newRow("5") << 5 << "тем" << "участников";
    QTest::newRow("11") << 11 << "тем" << "участников";
    QTest::newRow("12") << 12 << "тем" << "участников";
    QTest::newRow("14") << 14 << "тем" << "участников";
    QTest::newRow("21") << 21 << "тема" << "участник";
    QTest::newRow("22") << 22 << "темы" << "участника";
    QTest::newRow("111") << 111 << "тем" << "участников";
    QTest::newRow("112") << 112 << "тем" << "участников";
    QTest::newRow("1001") << 1001 << "тема" << "участник";
  }
  void plurals() {
    QFETCH(int, n);
    QFETCH(QString, topic);
    QFETCH(QString, member);
    QCOMPARE(topic_rules::plural(n), topic);
    QCOMPARE(ConversationInfoState::memberPlural(n), member);
  }

  void subtitle() {
    // With no topics the count is left out altogether, rather than shown as 0.
    QCOMPARE(topic_rules::subtitle(0), QString("режим тем"));
    QCOMPARE(topic_rules::subtitle(5), QString("5 тем · режим тем"));
  }

  void tileRows_data() {
    QTest::addColumn<Topic>("t");
    QTest::addColumn<int>("pair");
    QTest::addColumn<QString>("badge");
    QTest::addColumn<QString>("preview");
    QTest::addColumn<QString>("unread");
    QTest::addColumn<bool>("hasTime");
    // Colours outside the palette wrap round 8 pairs: 9 gives 1, and -1 gives 7. A bare % in C++
    // would leave -1 negative, which is no use as an index.
    QTest::newRow("colour 9") << topic(1, 9, QString("🚀"), 0, true) << 1 << "🚀" << "Анна: привет" << "" << true;
    QTest::newRow("colour -1") << topic(2, -1, std::nullopt, 0, true) << 7 << "#" << "Анна: привет" << "" << true;
    // An empty emoji is treated like a missing one and gives "#".
    QTest::newRow("empty emoji") << topic(3, 0, QString(""), 0, true) << 0 << "#" << "Анна: привет" << "" << true;
    QTest::newRow("150 unread") << topic(4, 3, std::nullopt, 150, true) << 3 << "#" << "Анна: привет" << "150" << true;
    QTest::newRow("no posts") << topic(5, 3, std::nullopt, 0, false) << 3 << "#" << "Нет сообщений" << "" << false;
  }
  void tileRows() {
    QFETCH(Topic, t);
    QFETCH(int, pair);
    QFETCH(QString, badge);
    QFETCH(QString, preview);
    QFETCH(QString, unread);
    QFETCH(bool, hasTime);
    QCOMPARE(topic_rules::palettePair(t.color), pair);
    TopicListModel model;
    model.sync({t}, false);
    const QModelIndex i = model.index(0);
    QCOMPARE(model.data(i, TopicListModel::BadgeRole).toString(), badge);
    QCOMPARE(model.data(i, TopicListModel::BottomColorRole).value<QColor>(), topic_rules::gradientBottom(pair));
    QCOMPARE(model.data(i, TopicListModel::PreviewRole).toString(), preview);
    QCOMPARE(model.data(i, TopicListModel::UnreadTextRole).toString(), unread);
    // The time is marked exactly when there is an unread count to show.
    QCOMPARE(model.data(i, TopicListModel::TimePrimaryRole).toBool(), !unread.isEmpty());
    QCOMPARE(!model.data(i, TopicListModel::TimeTextRole).toString().isEmpty(), hasTime);
  }

  void modelUpdatesRowByRow() {
    TopicListModel model;
    model.sync({topic(1, 0, {}, 0, false), topic(2, 0, {}, 0, false), topic(3, 0, {}, 0, false)}, false);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    // From 1, 2, 3 to 3, 1: topic 2 is removed, topic 3 moves ahead of 1, and its unread count
    // goes from 0 to 4. That is one signal of each kind, and no reset, which would make a view
    // rebuild all its rows.
    model.sync({topic(3, 0, {}, 4, false), topic(1, 0, {}, 0, false)}, false);
    QCOMPARE(resets.count(), 0);
    QCOMPARE(removed.count(), 1);
    QCOMPARE(moved.count(), 1);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(model.topics().at(0).id, qint64(3));
  }

  void menus_data() {
    QTest::addColumn<QString>("role");
    QTest::addColumn<bool>("general");
    QTest::addColumn<bool>("menu");
    QTest::newRow("owner") << "owner" << false << true;
    QTest::newRow("admin") << "admin" << false << true;
    QTest::newRow("admin, general") << "admin" << true << false;
    QTest::newRow("member") << "member" << false << false;
  }
  void menus() {
    QFETCH(QString, role);
    QFETCH(bool, general);
    QFETCH(bool, menu);
    Conversation c;
    c.myRole = role;
    const bool admin = topic_rules::isTopicAdmin(c);
    QCOMPARE(topic_rules::offersMenu(topic(1, 0, {}, 0, false, general), admin), menu);
    // While no conversation is known, nobody counts as an admin.
    QVERIFY(!topic_rules::isTopicAdmin(std::nullopt));
  }

  void menuItemsFollowClosed() {
    const auto open = topic_rules::menuItems(topic(1, 0, {}, 0, false, false, false));
    QCOMPARE(open.size(), 3);
    QCOMPARE(open.at(1).label, QString("Закрыть тему"));
    QCOMPARE(open.at(1).iconName, QString("lock"));
    QVERIFY(open.at(2).destructive);
    const auto closed = topic_rules::menuItems(topic(1, 0, {}, 0, false, false, true));
    QCOMPARE(closed.at(1).label, QString("Открыть тему"));
    QCOMPARE(closed.at(1).iconName, QString("unlock"));
  }

  void closeAndOpenSendTheFlag() {
    const QString path = QStringLiteral("/api/v1/topics/%1").arg(_topicId);
    QCOMPARE(_state->choose(_topicId, "close"), QString("run"));
    QCOMPARE(waitBody("PATCH", path), QJsonObject({{"is_closed", true}}));
    // The same choice sends the opposite of the flag the model holds, so the model must show the
    // topic closed before the second call; otherwise true would be sent again.
    QTRY_VERIFY(_state->model()->find(_topicId) && _state->model()->find(_topicId)->isClosed);
    QCOMPARE(_state->choose(_topicId, "close"), QString("run"));
    QCOMPARE(waitBody("PATCH", path), QJsonObject({{"is_closed", false}}));
  }

  void deleteAsksFirst() {
    // Choosing delete sends nothing itself; it tells the caller to ask, and deleteTopic() does the
    // work once confirmed.
    QCOMPARE(_state->choose(_topicId, "delete"), QString("confirm"));
    QCOMPARE(_state->deleteTitle(_topicId), QString("Удалить тему «Релизы»?"));
    QCOMPARE(_state->choose(_topicId, QVariant()), QString("none"));  // dismissed
    QCOMPARE(_f.service->requestCount(QStringLiteral("/api/v1/topics")), 0);
    _state->deleteTopic(_topicId);
    QSignalSpy done(_state.get(), &TopicListState::requestDone);
    QVERIFY(done.wait(test::deadline(5000)));
    QVERIFY(done.first().first().toBool());
    // The general topic is the one left.
    QTRY_COMPARE(_state->model()->rowCount(), 1);
  }

  void dialogBodies() {
    const QString create = QStringLiteral("/api/v1/conversations/%1/topics").arg(_cid);
    // An id of -1 means a new topic. The name is trimmed, and a blank emoji is left out of the
    // body.
    _state->saveDialog(-1, "  Новая  ", "   ", 3);
    QCOMPARE(waitBody("POST", create), QJsonObject({{"name", "Новая"}, {"color", 3}}));
    // For an existing topic a blank emoji is sent as "", since leaving it out would not say that
    // it was removed. Colour 9 goes out as it is, not wrapped to the palette.
    _state->saveDialog(_topicId, "Релизы 2", " ", 9);
    QCOMPARE(waitBody("PATCH", QStringLiteral("/api/v1/topics/%1").arg(_topicId)),
             QJsonObject({{"name", "Релизы 2"}, {"emoji", ""}, {"color", 9}}));
    _f.service->clearLog();
    _state->saveDialog(-1, "   ", "🙂", 0);
    QTest::qWait(50);
    // A blank name must send no change. Reloads after the earlier saves may still be logged, so
    // GET requests are let through.
    for (const auto& r : _f.service->requests()) QCOMPARE(r.method, QByteArray("GET"));
    QVERIFY(_snacks.isEmpty());
  }

  void dialogKeepsOddColour() {
    // A tile would wrap 12 to a palette pair, but the dialog must hold the real number, or saving
    // another field would change the colour.
    forum().topics[1].color = 12;
    _topics->reload();
    QTRY_COMPARE(_state->dialogFields(_topicId).value("color").toInt(), 12);
    QCOMPARE(_state->dialogFields(-1).value("isNew").toBool(), true);
  }

  void failureShowsTheServiceText() {
    // The client still holds the old role, so it offers the action and sends it; the refusal has
    // to come from the service.
    forum().members[0].role = QStringLiteral("member");  // demoted meanwhile
    QCOMPARE(_state->choose(_topicId, "close"), QString("run"));
    QSignalSpy done(_state.get(), &TopicListState::requestDone);
    QVERIFY(done.wait(test::deadline(5000)));
    QVERIFY(!done.first().first().toBool());
    QCOMPARE(_snacks, QStringList{"Менять темы могут только администраторы."});
  }

  void graphemes() {
    // The family is one grapheme of three emoji held together by joiners, so a limit of 2 keeps it
    // and the rocket. Cutting by code units would split it.
    QCOMPARE(topic_rules::clampGraphemes(QStringLiteral("👨‍👩‍👧🚀🐞"), 2), QStringLiteral("👨‍👩‍👧🚀"));
    QCOMPARE(topic_rules::clampGraphemes(QStringLiteral("ab"), 2), QStringLiteral("ab"));
  }

  void postsRefetchCoalesced() {
    const int before = topicGets();
    _f.event(_cid, "MessageUpdated");
    QTest::qWait(30);
    QCOMPARE(topicGets(), before);
    // The first event starts a load and the other 49 share one queued behind it, so 50 events cost
    // 2 requests. MessageUpdated, sent above, costs none.
    for (int i = 0; i < 50; ++i) _f.event(_cid, "MessageSent");
    QVERIFY(_state->refetchQueued());
    QTRY_VERIFY(!_state->refetchQueued());
    QTest::qWait(50);
    QCOMPARE(topicGets() - before, 2);  // one in flight, one queued
  }

  void loadKeepsTheRepository() {
    // A finished load must not keep a share of the repository, so the owner count has to return to
    // where it was.
    const long before = _f.repository.use_count();
    QVERIFY(awaitTask(_topics->load()).ok());
    QCOMPARE(_f.repository.use_count(), before);
  }

  void barFollowsSelection() {
    auto selection = std::make_shared<TopicSelection>();
    TopicBarState bar(selection, _topics);
    QVERIFY(!bar.shown());
    selection->set(_topicId);
    QVERIFY(bar.shown());
    QCOMPARE(bar.badge(), QString("🚀"));
    QCOMPARE(bar.subtitle(), QString("Тема"));
    const int before = topicGets();
    // Going back clears the shared selection, which hides the bar, and reloads the list once.
    bar.back();
    QVERIFY(!bar.shown());
    QVERIFY(!selection->value());
    QTRY_COMPARE(topicGets(), before + 1);
  }

  void infoTitles_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("peer");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("body");
    QTest::newRow("private") << "private" << true << "Профиль" << "private";
    // A private conversation without another member gets the "saved" body, though its title stays
    // "Профиль". A channel has its own title but shares the group's body.
    QTest::newRow("saved") << "private" << false << "Профиль" << "saved";
    QTest::newRow("group") << "group" << false << "О группе" << "group";
    QTest::newRow("channel") << "channel" << false << "О канале" << "group";
  }
  void infoTitles() {
    QFETCH(QString, type);
    QFETCH(bool, peer);
    QFETCH(QString, title);
    QFETCH(QString, body);
    Conversation c;
    c.type = type;
    if (peer) c.otherMember = User{};
    QCOMPARE(ConversationInfoState::titleFor(c), title);
    QCOMPARE(ConversationInfoState::bodyFor(c), body);
  }
};

// The states and models work without a window, so no GUI application is started.
QTEST_GUILESS_MAIN(TestTopicList)
#include "tst_topic_list.moc"
