// The lists inside one message cost what the bubble shows: a poll of 10,000
// options draws its first rows and "Ещё N вариантов", 2,000 reactions their
// first chips and "ещё N", a message of many files its first files; a
// reaction's count shows as its record's reader bounds it.
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtTest>

#include "core/theme/app_fonts.h"
#include "core/theme/theme_controller.h"
#include "features/conversation/presentation/feed/conversation_screen_state.h"
#include "features/conversation/presentation/feed/feed_rules.h"
#include "features/conversation/presentation/feed/message_list_model.h"
#include "features/conversation/presentation/polls/poll_view_model.h"
#include "local_service/local_service.h"
#include "local_service/state/conversation_store.h"
#include "support/conversation_screen_window.h"
#include "support/quick_find.h"
#include "support/shots.h"
#include "support/signed_in_test.h"

using namespace zelvo;

namespace {

// Three tests store one oversized message in a fresh group of a local service, open the
// conversation screen on it and count the items really visible in the item tree. The message is
// posted before the screen is built, so the feed's first load already brings it. Waiting for the
// feed status to reach "data" comes next, and after it the tests poll for the "more" control,
// because rows are made later than the data arrives. The label and count tests need no window:
// they call the poll's label function and the message model directly.
constexpr qint64 kMe = 1;
constexpr qint64 kPeer = 2;

using Screen = test::ConversationScreenWindow;

// Visible items named name, or whose name starts with name when it ends in "_".
int countShown(QQuickItem* item, const QString& name) {
  // An invisible item ends the walk for its whole subtree. Nothing is missed by that, since in Qt
  // Quick a child of an invisible item is invisible too.
  if (!item || !item->isVisible()) return 0;
  const QString own = item->objectName();
  // With "pollOption_" any name beginning so counts; "reactionChip" must match exactly. A match
  // does not stop the walk, so items nested inside it are examined as well.
  int n = (name.endsWith(u'_') ? own.startsWith(name) : own == name) ? 1 : 0;
  for (QQuickItem* child : item->childItems()) n += countShown(child, name);
  return n;
}

}  // namespace

class TestBubbleLists : public QObject, test::SignedInTest {
  Q_OBJECT

  qint64 makeGroup() {
    auto& store = _service->state().conversations;
    local_service::DemoConversation c;
    c.type = QStringLiteral("group");
    c.name = QStringLiteral("Большие списки");
    // The members go to the stored conversation this reference names, not to the local c, and its
    // id is the one the caller needs.
    local_service::DemoConversation& made = store.addConversation(c);
    store.addMember(made, kMe, QStringLiteral("owner"));
    store.addMember(made, kPeer);
    return made.id;
  }
  // addMessage gets nothing but the message, so the caller must have set conversationId in it.
  void post(local_service::DemoMessage m) { _service->state().conversations.addMessage(std::move(m)); }
  void waitForData(Screen& screen) {
    QVERIFY(screen.root);
    // state() is tested first because the polling may begin before the screen has one.
    QTRY_VERIFY_WITH_TIMEOUT(screen.state() && screen.state()->feedStatus() == QLatin1String("data"), 20000);
  }

 private slots:
  void initTestCase() {
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    AppFonts::install();
    ThemeController::instance()->setMode(ThemeMode::Light, false);
  }
  void init() { QVERIFY(startSignedIn(kMe)); }
  void cleanup() { stopAll(); }

  void pollOfTenThousandOptions() {
    const qint64 cid = makeGroup();
    local_service::DemoMessage m;
    m.conversationId = cid;
    m.userId = kPeer;
    local_service::DemoPoll poll;
    poll.id = 900;
    poll.question = QStringLiteral("Какой вариант лучший?");
    // Ids run from 100000 to 109999, while the texts count from 1.
    for (int i = 0; i < 10000; ++i) poll.options.append({100000 + i, QStringLiteral("Вариант %1").arg(i + 1), {}});
    m.poll = poll;
    post(m);
    Screen screen(cid, QSize(900, 1000));
    waitForData(screen);
    QQuickItem* view = nullptr;
    // The pointer is assigned inside the polled condition, so it holds the item found by the last,
    // successful try.
    QTRY_VERIFY_WITH_TIMEOUT((view = screen.find("pollView")) && screen.find("pollMore"), 10000);
    QTRY_COMPARE(countShown(view, "pollOption_"), PollViewModel::kShownOptions);
    QQuickItem* more = screen.find("pollMore");
    QVERIFY(more->isVisible());
    auto* model = view->property("model").value<PollViewModel*>();
    QVERIFY(model);
    // 10,000 options less the 10 shown leave 9,990, and a number ending in 0 takes the plural
    // "вариантов".
    QCOMPARE(model->moreLabel(), QStringLiteral("Ещё 9990 вариантов"));
    // The model itself holds just the shown rows; the rest are not merely hidden delegates.
    QCOMPARE(model->options()->rowCount(), PollViewModel::kShownOptions);
    QVERIFY(test::look(screen.window, QStringLiteral("bubble_poll_10000"), 300));
    // "Ещё" shows the next rows, and only those.
    QMetaObject::invokeMethod(more, "clicked");
    QTRY_COMPARE(countShown(view, "pollOption_"), 2 * PollViewModel::kShownOptions);
    QCOMPARE(model->moreLabel(), QStringLiteral("Ещё 9980 вариантов"));
  }

  void moreLabels_data() {
    QTest::addColumn<qint64>("hidden");
    QTest::addColumn<QString>("label");
    QTest::newRow("none") << qint64(0) << "";
    // The rows follow the Russian plural rules: 1 takes "вариант", 3 takes "варианта", and 11
    // takes "вариантов" although it ends in 1. Nothing hidden gives an empty label.
    QTest::newRow("one") << qint64(1) << "Ещё 1 вариант";
    QTest::newRow("few") << qint64(3) << "Ещё 3 варианта";
    QTest::newRow("many") << qint64(11) << "Ещё 11 вариантов";
    // Thousands are parted by U+202F, the narrow no-break space, so an ordinary space in the label
    // would fail the comparison.
    QTest::newRow("grouped") << qint64(99990) << "Ещё 99\u202f990 вариантов";
  }
  void moreLabels() {
    QFETCH(qint64, hidden);
    QFETCH(QString, label);
    QCOMPARE(PollViewModel::moreLabelFor(hidden), label);
  }

  void twoThousandReactions() {
    const qint64 cid = makeGroup();
    local_service::DemoMessage m;
    m.conversationId = cid;
    m.userId = kPeer;
    m.body = QStringLiteral("Сообщение со множеством реакций");
    for (int i = 0; i < 2000; ++i) {
      local_service::DemoReaction r;
      const char32_t face = char32_t(0x1F600 + i % 80);
      // There are just 80 faces, so the number keeps the 2,000 reactions distinct: i = 0 and i =
      // 80 share a face but end in "0" and "80".
      r.emoji = QString::fromUcs4(&face, 1) + QString::number(i);
      r.users = {kPeer};
      if (i == 0) r.users.append(kMe);
      m.reactions.append(r);
    }
    post(m);
    Screen screen(cid, QSize(900, 800));
    waitForData(screen);
    QQuickItem* more = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((more = screen.find("reactionsMore")) && more->isVisible(), 10000);
    // 2,000 reactions less the 20 shown.
    QCOMPARE(more->property("text").toString(), QStringLiteral("ещё 1980"));
    // Counting over the whole window works because the group holds this one message.
    QCOMPARE(countShown(screen.window.contentItem(), "reactionChip"), feed_rules::kShownReactions);
    QVERIFY(test::look(screen.window, QStringLiteral("bubble_reactions_2000"), 400));
  }

  void manyAttachments() {
    const qint64 cid = makeGroup();
    local_service::DemoMessage m;
    m.conversationId = cid;
    m.userId = kPeer;
    for (int i = 0; i < 300; ++i) {
      local_service::DemoAttachment a;
      a.id = 5000 + i;
      a.kind = QStringLiteral("file");
      // The address counts from 0 and the visible name from 1: report-0.pdf is shown as "Отчёт
      // 1.pdf".
      a.url = QStringLiteral("/media/files/report-%1.pdf").arg(i);
      a.originalName = QStringLiteral("Отчёт %1.pdf").arg(i + 1);
      a.mime = QStringLiteral("application/pdf");
      a.size = 1024 * (i + 1);
      m.attachments.append(a);
    }
    post(m);
    Screen screen(cid, QSize(900, 1000));
    waitForData(screen);
    QQuickItem* more = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((more = screen.find("attachmentsMore")) && more->isVisible(), 10000);
    // 300 files less the 10 shown.
    QCOMPARE(more->property("text").toString(), QStringLiteral("ещё 290"));
    QCOMPARE(countShown(screen.window.contentItem(), "attachmentView"), feed_rules::kShownAttachments);
  }

  // A chip shows the count as the record's reader bounds it: past 2^31 (and
  // up to what a 64-bit count holds) it is the bound, below 0 it is none.
  void hugeCounts_data() {
    QTest::addColumn<double>("count");
    QTest::addColumn<QString>("shown");
    QTest::newRow("small") << 7.0 << "7";
    // This is above 2,147,483,647, the largest 32-bit signed value, so the expected text is that
    // bound with its digits grouped.
    QTest::newRow("past 32 bits") << 3'567'585'416.0 << "2\u202f147\u202f483\u202f647";
    // As a double the largest qint64 rounds up to 2^63, which no longer fits a qint64, so the
    // bound has to hold for a value outside the integer's range.
    QTest::newRow("largest") << double(std::numeric_limits<qint64>::max()) << "2\u202f147\u202f483\u202f647";
    QTest::newRow("negative") << -5.0 << "0";
  }
  void hugeCounts() {
    QFETCH(double, count);
    QFETCH(QString, shown);
    Message m;
    m.id = 10;
    m.body = QStringLiteral("x");
    const std::optional<ReactionSummary> r = ReactionSummary::fromJson(QJsonObject{{"emoji", "👍"}, {"count", count}});
    // A negative count still gives a reaction; it is shown with "0" rather than dropped.
    QVERIFY(r);
    m.reactions.append(*r);
    MessageListModel model;
    model.setMessages({m}, false);
    const QVariantList reactions = model.data(model.index(0), MessageListModel::ReactionsRole).toList();
    QCOMPARE(reactions.size(), 1);
    // The model hands the count over as text already grouped, so this checks the formatting
    // together with the bound.
    QCOMPARE(reactions.first().toMap().value("count").toString(), shown);
  }
};

QTEST_MAIN(TestBubbleLists)
#include "tst_bubble_lists.moc"
