/*
 * Checks how a newest-first list of messages becomes feed rows, first through the plain functions
 * of feed_rules and then through MessageListModel. Small builders make the lists with times
 * derived from the ids, and one builder goes through the JSON parser for the tests on repeated
 * pages. A clock fixed in initTestCase() keeps the day labels independent of the day of the run.
 * The tests of single rows set a context and messages and then read roles. The tests of updates
 * give the same model a second list or context and use signal spies to see which rows were
 * announced.
 */
#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include "core/util/time_format.h"
#include "features/conversation/presentation/feed/feed_rules.h"
#include "features/conversation/presentation/feed/message_list_model.h"

using namespace zelvo;

namespace {

// Noon leaves room on both sides: the offsets of seconds and minutes used below stay within the
// same local day, and addDays(-1) lands on the day before.
const QDateTime kNoon(QDate(2026, 12, 16), QTime(12, 0));

// The name follows from the id, so a check can expect "User 5" for user(5) without more setup.
User user(qint64 id) {
  User u;
  u.id = id;
  u.name = QStringLiteral("User %1").arg(id);
  return u;
}

// author 0: none; event: a system message.
Message msg(qint64 id, qint64 author, QDateTime at = kNoon, const QString& event = {}) {
  Message m;
  m.id = id;
  m.conversationId = 7;
  // With author 0 the user stays unset, which is different from a user whose id is 0.
  if (author) m.user = user(author);
  // An invalid time is replaced by noon plus `id` minutes, so msg(41, 2, {}) is stamped 12:41. A
  // test that needs an unreadable time must therefore clear createdAt after this call.
  m.createdAt = at.isValid() ? at : kNoon.addSecs(id * 60);
  // A message has either an event or a body here, never both.
  if (!event.isEmpty()) m.event = event;
  else m.body = QStringLiteral("text %1").arg(id);
  return m;
}

// Keeps the order of the ids as given and does not sort. Each message is stamped `id` seconds
// after noon, so a higher id is also newer and all of them share one day. One author for the whole
// list makes it a single run.
QList<Message> feedOf(std::initializer_list<qint64> ids, qint64 author = 2) {
  QList<Message> list;
  for (qint64 id : ids) list << msg(id, author, kNoon.addSecs(id));
  return list;
}

// Message 2 of a parsed feed {3, 2, 1}, as the service sends it, with
// `change` merged into its record.
QList<Message> parsedFeed(const QJsonObject& change = {}) {
  QList<Message> list;
  for (qint64 id : {3, 2, 1}) {
    // The fields depend only on the id, so two calls without a change give equal records. The
    // tests of repeated pages rely on that.
    QJsonObject json{{"id", id},
                     {"conversation_id", 7},
                     {"user", QJsonObject{{"id", 2}, {"name", "Борис"}}},
                     {"body", QStringLiteral("text %1").arg(id)},
                     {"created_at", kNoon.addSecs(id).toUTC().toString(Qt::ISODate)},
                     {"reactions", QJsonArray{QJsonObject{{"emoji", "👍"}, {"count", 1}, {"reacted", false}}}},
                     {"contact", QJsonObject{{"id", 5}, {"name", "Вера"}}},
                     {"seq", id}};
    // insert() replaces a key that is already there, so a change of "body" overrides the text
    // above, while a new key such as "edited_at" is added.
    if (id == 2)
      for (auto it = change.begin(); it != change.end(); ++it) json.insert(it.key(), it.value());
    // The result is dereferenced directly, so `change` must leave a record that still parses.
    list << *Message::fromJson(json);
  }
  return list;
}

// Goes by messageCount() and not rowCount(), which leaves out the loading row. Ids come back as
// doubles, which hold whole numbers exactly up to 2^53.
QList<qint64> idsOf(const MessageListModel& model) {
  QList<qint64> ids;
  for (int i = 0; i < model.messageCount(); ++i)
    ids << qint64(model.data(model.index(i), MessageListModel::MessageIdRole).toDouble());
  return ids;
}

}  // namespace

class MessageListTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // One hour after kNoon on the same day, so messages from kNoon's day are labelled as today and
    // those a day earlier as yesterday.
    TimeFormat::setClock([] { return kNoon.addSecs(3600); });
  }

  // Newest first: a message whose time could not be read starts no day, and
  // the day above a read one is told by the next older read time.
  void daySeparatorsPassUnreadableTimes_data() {
    QTest::addColumn<QList<int>>("days");  // per message, newest first: its day, or -1 for no time
    QTest::addColumn<QList<bool>>("separators");
    QTest::newRow("one day") << QList<int>{0, 0, 0} << QList<bool>{false, false, true};
    QTest::newRow("an unreadable time within a day") << QList<int>{0, -1, 0} << QList<bool>{false, false, true};
    // Row 0 is on day 1. The next row has no time and is passed over, and the one after it is on
    // day 0, so row 0 starts a day. The oldest row has nothing below it and starts one too.
    QTest::newRow("an unreadable time between days") << QList<int>{1, -1, 0} << QList<bool>{true, false, true};
    QTest::newRow("only unreadable times") << QList<int>{-1, -1} << QList<bool>{false, false};
    // No older read time is left to compare with, so the read message counts as the first of its
    // day.
    QTest::newRow("the oldest unreadable") << QList<int>{0, -1} << QList<bool>{true, false};
  }
  void daySeparatorsPassUnreadableTimes() {
    QFETCH(QList<int>, days);
    QFETCH(QList<bool>, separators);
    QList<Message> list;
    for (qsizetype i = 0; i < days.size(); ++i) {
      Message m = msg(days.size() - i, 2);
      // Set after msg() has built the message, because msg() would swap an invalid time for a
      // valid one.
      m.createdAt = days[i] < 0 ? QDateTime() : kNoon.addDays(days[i]);
      list << m;
    }
    QList<bool> shown;
    for (qsizetype i = 0; i < list.size(); ++i) shown << feed_rules::showsDaySeparator(list, i);
    QCOMPARE(shown, separators);
  }

  // Following new messages and the scroll button, by the lowest visible row
  // when one message arrives: from others, from the user, or a system event.
  void followAndButton_data() {
    // Two limits are tested, and they differ. Rows 0 and 1 count as near the bottom and are
    // followed, while the button needs row 3. At row 2 a message from others is counted but no
    // button shows yet. The user's own message is expected to scroll only when near, and neither
    // it nor a system event is counted.
    QTest::addColumn<int>("lowest");
    QTest::addColumn<QString>("arrival");
    QTest::addColumn<bool>("scrolls");
    QTest::addColumn<int>("counted");
    QTest::addColumn<bool>("button");
    const QStringList kinds{"other", "own", "system"};
    for (int lowest = 0; lowest <= 3; ++lowest) {
      for (const QString& kind : kinds) {
        const bool near = lowest < 2;
        const int counted = !near && kind == QLatin1String("other") ? 1 : 0;
        QTest::addRow("lowest %d, %s", lowest, qPrintable(kind)) << lowest << kind << near << counted << (lowest > 2);
      }
    }
  }
  void followAndButton() {
    QFETCH(int, lowest);
    QFETCH(QString, arrival);
    QFETCH(bool, scrolls);
    QFETCH(int, counted);
    QFETCH(bool, button);
    const qint64 me = 1;
    const QList<Message> before = feedOf({40, 39, 38, 37, 36, 35, 34, 33, 32, 31});
    QList<Message> after = before;
    if (arrival == QLatin1String("other")) after.prepend(msg(41, 2));
    else if (arrival == QLatin1String("own")) after.prepend(msg(41, me));
    else after.prepend(msg(41, 2, {}, QStringLiteral("member_join")));

    const feed_rules::VisibleRange range{lowest, lowest + 5};
    // With false passed as the third argument, `changed` is expected exactly when the button
    // shows. With true passed the expectation would differ.
    const feed_rules::PositionsStep pos = feed_rules::onPositions(range, int(before.size()), false);
    QCOMPARE(pos.showScrollDown, button);
    QCOMPARE(pos.changed, button);
    // Nearness is taken from the range as it was before the arrival, since the new row would shift
    // the positions.
    const feed_rules::FollowStep step = feed_rules::follow(before, after, feed_rules::isNearBottom(range), me);
    QCOMPARE(step.scrollToLatest, scrolls);
    QCOMPARE(step.countNew, counted);
  }

  void followEdges() {
    const QList<Message> list = feedOf({3, 2, 1});
    // No data on either side, nothing new at the newest end, an empty list.
    QCOMPARE(feed_rules::follow(std::nullopt, list, false, 1), feed_rules::FollowStep{});
    QCOMPARE(feed_rules::follow(list, std::nullopt, false, 1), feed_rules::FollowStep{});
    // The extra message stands at the old end, as when an older page is loaded. It is no arrival,
    // so it is neither counted nor scrolled to.
    QCOMPARE(feed_rules::follow(list, list + feedOf({0}), false, 1), feed_rules::FollowStep{});
    // The position is near the bottom here, yet a list that became empty has nothing to scroll to.
    QCOMPARE(feed_rules::follow(list, QList<Message>{}, true, 1), feed_rules::FollowStep{});
    // From empty, every message of others counts; one without author too.
    QList<Message> next = feedOf({5, 4});
    next.prepend(msg(6, 0));
    // Messages 6, 5 and 4 make three. Message 6 has no author, so it is not the user's own and
    // counts.
    QCOMPARE(feed_rules::follow(QList<Message>{}, next, false, 1).countNew, 3);
    // Before any row has been laid out there is no range, and that counts as being at the bottom.
    QVERIFY(feed_rules::isNearBottom(std::nullopt));
  }

  // The rows fit a limit of count - 4: with 30 messages index 26 loads and 25 does not, and with 5
  // messages index 1 already does. An empty feed would also pass that limit, as 0 is above -4, so
  // it needs its own exception.
  void loadMore_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("highest");
    QTest::addColumn<bool>("loads");
    QTest::newRow("nothing loaded") << 0 << 0 << false;
    QTest::newRow("30, highest 25") << 30 << 25 << false;
    QTest::newRow("30, highest 26") << 30 << 26 << true;
    QTest::newRow("5, highest 1") << 5 << 1 << true;
  }
  void loadMore() {
    QFETCH(int, count);
    QFETCH(int, highest);
    QFETCH(bool, loads);
    QCOMPARE(feed_rules::onPositions(feed_rules::VisibleRange{0, highest}, count, false).loadMore, loads);
    // Without visible rows nothing is loaded, however many messages are held.
    QCOMPARE(feed_rules::onPositions(std::nullopt, count, false).loadMore, false);
  }

  // Zero gives an empty text and not "0". The number is written out up to 99, and 100 is the first
  // value to get the short form.
  void badge_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << "";
    QTest::newRow("1") << 1 << "1";
    QTest::newRow("99") << 99 << "99";
    QTest::newRow("100") << 100 << "99+";
  }
  void badge() {
    QFETCH(int, count);
    QFETCH(QString, text);
    QCOMPARE(feed_rules::badgeText(count), text);
  }

  // Separators, avatar runs, read marks and thread buttons over one fixed
  // feed (newest first), in a group and in a private chat.
  void rowRules_data() {
    // Row 2 is the system event. The loop skips it before it compares `leading` and `readMark`, so
    // "-" and the -1 at that place are only fillers that keep the indexes aligned.
    QTest::addColumn<bool>("isPrivate");
    QTest::addColumn<bool>("readMarks");
    QTest::addColumn<QStringList>("leading");
    QTest::addColumn<QList<int>>("readMark");
    QTest::newRow("group") << false << true
                           << QStringList{"none", "avatar", "-", "avatar", "empty", "none", "avatar"}
                           << QList<int>{-1, -1, -1, -1, -1, -1, -1};
    // For readMark, -1 means no mark, 0 unread and 1 read. The peer has read up to 12, so own
    // message 17 gets 0 and own message 12 gets 1. The others are not the user's own and get -1.
    QTest::newRow("private") << true << true << QStringList{"none", "none", "none", "none", "none", "none", "none"}
                             << QList<int>{0, -1, -1, -1, -1, 1, -1};
    // A private chat with read marks switched off: the own messages at rows 0 and 5 now get -1 as
    // well.
    QTest::newRow("saved messages") << true << false
                                    << QStringList{"none", "none", "none", "none", "none", "none", "none"}
                                    << QList<int>{-1, -1, -1, -1, -1, -1, -1};
  }
  void rowRules() {
    QFETCH(bool, isPrivate);
    QFETCH(bool, readMarks);
    QFETCH(QStringList, leading);
    QFETCH(QList<int>, readMark);
    const QDateTime yesterday = kNoon.addDays(-1);
    QList<Message> feed{
        msg(17, 1, kNoon.addSecs(50)),                                // own, unread by the peer
        msg(16, 2, kNoon.addSecs(40)),                                // other, after a system event
        msg(15, 0, kNoon.addSecs(30), QStringLiteral("member_join")),  // system
        msg(14, 2, kNoon.addSecs(20)),                                // end of a run of 2
        msg(13, 2, kNoon.addSecs(10)),                                // upper of the run: empty slot
        msg(12, 1, yesterday.addSecs(10)),                           // own, read by the peer
        msg(11, 3, yesterday),                                        // oldest
    };
    // Zero comments is not the same as no count. Message 13 with 0 still has a thread button, with
    // an invitation as its label, while message 16, whose count is not set, has none.
    feed[4].commentsCount = 0;
    feed[3].commentsCount = 4;
    // Message 13 is from author 2 like 14 above it, so 14 ends the run; 13 keeps the slot.
    MessageListModel model;
    // Checks on each change that the model's signals, indexes and row counts agree with each
    // other.
    QAbstractItemModelTester tester(&model);
    FeedContext ctx;
    ctx.myId = 1;
    ctx.isPrivate = isPrivate;
    ctx.readMarks = readMarks;
    ctx.peerLastReadId = 12;
    model.setContext(ctx);
    model.setMessages(feed, false);
    QCOMPARE(model.rowCount(), 7);
    auto role = [&](int row, int r) { return model.data(model.index(row), r); };
    // Row 4 is the oldest message of today, because the one below it is from yesterday. Row 6 is
    // the oldest of all. The separators do not depend on the kind of chat, so one list serves all
    // data rows.
    const QList<bool> separators{false, false, false, false, true, false, true};
    for (int row = 0; row < 7; ++row) {
      QCOMPARE(role(row, MessageListModel::ShowSeparatorRole).toBool(), separators[row]);
      if (role(row, MessageListModel::KindRole).toString() == QLatin1String("system")) continue;
      QCOMPARE(role(row, MessageListModel::LeadingRole).toString(), leading[row]);
      QCOMPARE(role(row, MessageListModel::ReadMarkRole).toInt(), readMark[row]);
      // In a group the author is shown on messages of others, even at row 4 where the avatar slot
      // is empty. Rows 0 and 5 are the user's own.
      QCOMPARE(role(row, MessageListModel::ShowAuthorRole).toBool(), !isPrivate && row != 0 && row != 5);
    }
    QCOMPARE(role(2, MessageListModel::KindRole).toString(), QStringLiteral("system"));
    QCOMPARE(role(3, MessageListModel::HasThreadRole).toBool(), true);
    QCOMPARE(role(3, MessageListModel::CommentsLabelRole).toString(), QStringLiteral("4 комментариев"));
    QCOMPARE(role(4, MessageListModel::HasThreadRole).toBool(), true);
    QCOMPARE(role(4, MessageListModel::CommentsLabelRole).toString(), QStringLiteral("Комментировать"));
    QCOMPARE(role(1, MessageListModel::HasThreadRole).toBool(), false);
    QCOMPARE(role(6, MessageListModel::DayLabelRole).toString(), QStringLiteral("Вчера"));
    QCOMPARE(role(4, MessageListModel::DayLabelRole).toString(), QStringLiteral("Сегодня"));
  }

  // `turned` goes with the missed call event itself. `missed` needs more: the call came from
  // someone else and the chat is private. The first three rows change one of these conditions at a
  // time.
  void systemChips_data() {
    QTest::addColumn<QString>("event");
    QTest::addColumn<qint64>("author");
    QTest::addColumn<bool>("isPrivate");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<bool>("missed");
    QTest::addColumn<bool>("turned");
    QTest::newRow("missed, private") << "call_missed" << qint64(2) << true << "phone" << true << true;
    QTest::newRow("missed, group") << "call_missed" << qint64(2) << false << "phone" << false << true;
    QTest::newRow("own missed") << "call_missed" << qint64(1) << true << "phone" << false << true;
    QTest::newRow("started") << "call_started" << qint64(2) << true << "phone" << false << false;
    QTest::newRow("join") << "member_join" << qint64(2) << false << "user-plus" << false << false;
    QTest::newRow("remove") << "member_remove" << qint64(2) << false << "user-minus" << false << false;
    QTest::newRow("pinned") << "pinned" << qint64(2) << false << "pin" << false << false;
    QTest::newRow("avatar") << "group_avatar_removed" << qint64(2) << false << "image" << false << false;
    QTest::newRow("other") << "group_created" << qint64(2) << false << "users" << false << false;
  }
  void systemChips() {
    QFETCH(QString, event);
    QFETCH(qint64, author);
    QFETCH(bool, isPrivate);
    QFETCH(QString, icon);
    QFETCH(bool, missed);
    QFETCH(bool, turned);
    MessageListModel model;
    FeedContext ctx;
    ctx.myId = 1;
    ctx.isPrivate = isPrivate;
    model.setContext(ctx);
    model.setMessages({msg(5, author, kNoon, event)}, false);
    QCOMPARE(model.data(model.index(0), MessageListModel::SystemIconRole).toString(), icon);
    QCOMPARE(model.data(model.index(0), MessageListModel::SystemMissedRole).toBool(), missed);
    QCOMPARE(model.data(model.index(0), MessageListModel::SystemTurnedRole).toBool(), turned);
    // Only asks that there is some text, so rewording a chip does not break this test.
    QVERIFY(!model.data(model.index(0), MessageListModel::SystemTextRole).toString().isEmpty());
  }

  void pinnedTarget() {
    MessageListModel model;
    Message withTarget = msg(9, 2, kNoon, QStringLiteral("pinned"));
    withTarget.eventPayload = QJsonObject{{"message_id", 4}};
    Message without = msg(8, 2, kNoon, QStringLiteral("pinned"));
    without.eventPayload = QJsonObject{};
    model.setMessages({withTarget, without}, false);
    QCOMPARE(model.data(model.index(0), MessageListModel::PinnedTargetRole).toDouble(), 4.0);
    // A payload without a message id gives -1, which a caller can tell apart from a real target.
    QCOMPARE(model.data(model.index(1), MessageListModel::PinnedTargetRole).toDouble(), -1.0);
  }

  // Changes go row by row by id: rows that stay keep their index objects,
  // nothing is reset, and the neighbours of a change are refreshed.
  // Every role of every row is defined, the loading row's too, and the entry
  // holds them all with the same values: a view refilled from any row never
  // reads an undefined value. The blank entry has every role with no content.
  void entriesAreComplete() {
    MessageListModel model;
    FeedContext ctx;
    ctx.myId = 1;
    ctx.isPrivate = false;
    model.setContext(ctx);
    // Gives four rows: message 9 with a contact, the join event 7, message 8 without a contact,
    // and the loading row. That covers each kind of row in one model.
    QList<Message> list = feedOf({9, 8});
    // Has to come before the insert below, though index 0 would still be message 9 after it.
    list[0].contact = user(5);
    list.insert(1, msg(7, 2, {}, QStringLiteral("member_join")));
    model.setMessages(list, true);
    QCOMPARE(model.rowCount(), 4);
    const QHash<int, QByteArray> names = model.roleNames();
    const QVariantMap blank = MessageListModel::blankEntry();
    for (int row = 0; row < model.rowCount(); ++row) {
      const QVariantMap entry = model.data(model.index(row), MessageListModel::EntryRole).toMap();
      for (auto it = names.cbegin(); it != names.cend(); ++it) {
        // The entry is the map being checked and does not hold itself.
        if (it.key() == MessageListModel::EntryRole) continue;
        const QString name = QString::fromLatin1(it.value());
        const QVariant value = model.data(model.index(row), it.key());
        QVERIFY2(value.isValid(), qPrintable(QStringLiteral("row %1, %2").arg(row).arg(name)));
        QVERIFY2(entry.value(name) == value, qPrintable(QStringLiteral("row %1, %2").arg(row).arg(name)));
        // The blank entry needs a valid value for each role, even if that value is an empty text
        // or list. A missing key would read as undefined in QML.
        QVERIFY2(blank.contains(name) && blank.value(name).isValid(), qPrintable(name));
      }
    }
    QCOMPARE(model.data(model.index(0), MessageListModel::HasContactRole).toBool(), true);
    QCOMPARE(model.data(model.index(0), MessageListModel::ContactRole).toMap().value("name").toString(),
             QStringLiteral("User 5"));
    QCOMPARE(model.data(model.index(2), MessageListModel::HasContactRole).toBool(), false);
    QCOMPARE(model.data(model.index(3), MessageListModel::KindRole).toString(), QStringLiteral("loading"));
    // The loading row has no message behind it, yet its list roles are empty lists and not invalid
    // values.
    QCOMPARE(model.data(model.index(3), MessageListModel::AttachmentsRole).toList().size(), 0);
    QCOMPARE(blank.value("kind").toString(), QString());
    QCOMPARE(blank.value("body").toString(), QString());
  }

  // Takes one model through a series of lists and watches the signals. The spy on resets is
  // attached before the first fill and never cleared, so its final check covers all the steps.
  void rowByRow() {
    MessageListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setMessages(feedOf({10, 9, 8, 7, 6}), false);
    QCOMPARE(idsOf(model), (QList<qint64>{10, 9, 8, 7, 6}));
    // A persistent index moves along with its row. It starts at row 2 and must be at row 4 once
    // two messages have been inserted above it. Removing and adding the row again would make it
    // invalid.
    QPersistentModelIndex eight(model.index(2));

    // A sync: two new ones at the newest end, 9 edited, 7 deleted.
    QList<Message> next = feedOf({12, 11, 10, 9, 8, 6});
    // Index 3 of the new list is message 9, which is in both lists and so can only be told by a
    // data change.
    next[3].editedAt = kNoon;
    inserted.clear();
    removed.clear();
    changed.clear();
    model.setMessages(next, false);
    QCOMPARE(idsOf(model), (QList<qint64>{12, 11, 10, 9, 8, 6}));
    // The two new messages must arrive as one insertion. Arguments 1 and 2 of rowsInserted are its
    // first and last row, here 0 and 1.
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(inserted.at(0).at(1).toInt(), 0);
    QCOMPARE(inserted.at(0).at(2).toInt(), 1);
    QCOMPARE(removed.size(), 1);
    QCOMPARE(eight.row(), 4);
    QVERIFY(!changed.isEmpty());

    // The same list again changes nothing.
    inserted.clear();
    removed.clear();
    changed.clear();
    model.setMessages(next, false);
    QVERIFY(inserted.isEmpty() && removed.isEmpty() && changed.isEmpty());

    // The loading row comes and goes at the top; an older page goes above the held rows.
    model.setMessages(next, true);
    // Six messages and the loading row. It has the highest index, because index 0 is the newest
    // message.
    QCOMPARE(model.rowCount(), 7);
    QCOMPARE(model.data(model.index(6), MessageListModel::KindRole).toString(), QStringLiteral("loading"));
    model.setMessages(next + feedOf({5, 4}), false);
    // Six held messages plus two older ones. The loading row is gone, otherwise there would be
    // nine.
    QCOMPARE(model.rowCount(), 8);
    QCOMPARE(idsOf(model).last(), 4);

    // Not in id order (a jump's page mixed in): still by id, with moves.
    QList<Message> shuffled = feedOf({8, 12, 3, 11});
    // Messages 8, 12 and 11 are already held and only change places, 3 is new, and the rest go.
    // The model must follow the order of the list and not sort by id.
    model.setMessages(shuffled, false);
    QCOMPARE(idsOf(model), (QList<qint64>{8, 12, 3, 11}));
    QCOMPARE(resets.size(), 0);
  }

  // A page parsed again: only a row whose drawing changed is announced, told
  // apart without comparing every field when the record is the same.
  void reparsedRows_data() {
    QTest::addColumn<QJsonObject>("change");
    QTest::addColumn<bool>("announced");
    QTest::newRow("same record") << QJsonObject{} << false;
    // The record differs, but nothing on the row would look different, so no view has to redraw
    // it.
    QTest::newRow("a field not drawn") << QJsonObject{{"seq", 99}} << false;
    QTest::newRow("body") << QJsonObject{{"body", "исправлено"}} << true;
    QTest::newRow("reaction count")
        << QJsonObject{{"reactions", QJsonArray{QJsonObject{{"emoji", "👍"}, {"count", 2}, {"reacted", true}}}}}
        << true;
    QTest::newRow("contact") << QJsonObject{{"contact", QJsonObject{{"id", 5}, {"name", "Вера К."}}}} << true;
    QTest::newRow("edited") << QJsonObject{{"edited_at", kNoon.toUTC().toString(Qt::ISODate)}} << true;
  }
  void reparsedRows() {
    QFETCH(QJsonObject, change);
    QFETCH(bool, announced);
    MessageListModel model;
    model.setMessages(parsedFeed(), false);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    const QList<Message> next = parsedFeed(change);
    model.setMessages(next, false);
    bool toldRow1 = false;
    for (const auto& args : changed)
      toldRow1 = toldRow1 || (args.at(0).toModelIndex().row() <= 1 && args.at(1).toModelIndex().row() >= 1);
    QCOMPARE(toldRow1, announced);
    // The newer copy is held either way, so the next sync settles at once.
    QCOMPARE(model.messages().at(1).fingerprint, next.at(1).fingerprint);
  }

  // A new newest message from the same author takes the avatar from the one below.
  void neighboursFollow() {
    MessageListModel model;
    FeedContext ctx;
    ctx.myId = 1;
    ctx.isPrivate = false;
    model.setContext(ctx);
    model.setMessages(feedOf({5, 4}), false);
    QCOMPARE(model.data(model.index(0), MessageListModel::LeadingRole).toString(), QStringLiteral("avatar"));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Message 5 is equal in both lists. Only its place in the run changes, so comparing messages
    // alone would not announce its row.
    model.setMessages(feedOf({6, 5, 4}), false);
    QCOMPARE(model.data(model.index(1), MessageListModel::LeadingRole).toString(), QStringLiteral("empty"));
    bool toldRow1 = false;
    for (const auto& args : changed) {
      const int first = args.at(0).toModelIndex().row();
      const int last = args.at(1).toModelIndex().row();
      toldRow1 = toldRow1 || (first <= 1 && last >= 1);
    }
    QVERIFY(toldRow1);
  }

  // The peer's read mark and the highlight refresh only the rows they touch.
  void marksRefreshRows() {
    MessageListModel model;
    FeedContext ctx;
    // feedOf() writes as user 2, so with this id all six messages are the user's own and can carry
    // a read mark.
    ctx.myId = 2;
    ctx.isPrivate = true;
    model.setContext(ctx);
    model.setMessages(feedOf({10, 9, 8, 7, 6, 5}), false);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    ctx.peerLastReadId = 8;
    model.setContext(ctx);
    // Messages 8, 7, 6 and 5 at rows 2 to 5 turn from unread to read in one signal. Rows 0 and 1,
    // with ids 10 and 9, are above the mark and stay unread, so they must not be announced.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 2);
    QCOMPARE(changed.at(0).at(1).toModelIndex().row(), 5);
    QCOMPARE(model.data(model.index(2), MessageListModel::ReadMarkRole).toInt(), 1);
    QCOMPARE(model.data(model.index(1), MessageListModel::ReadMarkRole).toInt(), 0);
    changed.clear();
    // The read mark is unchanged in this context, so the single signal has to come from the
    // highlight, starting at row 1 where message 9 is.
    ctx.highlightId = 9;
    model.setContext(ctx);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 1);
    QVERIFY(model.data(model.index(1), MessageListModel::HighlightedRole).toBool());
  }
};

QTEST_MAIN(MessageListTest)
#include "tst_message_list.moc"
