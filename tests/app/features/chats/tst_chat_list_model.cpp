/*
 * Checks that the chat list model turns a new list into the smallest set of row changes and
 * rebuilds only the tiles whose drawn content differs. Ready-made rows go in through setRows(),
 * where signal spies count moves, inserts, removals and data changes. Whole conversations go in
 * through setConversations(), where the tilesBuilt() counter shows how many tiles were made anew.
 * In both paths a first load sets the baseline and the second call is the one measured, so spies
 * and counters must be taken between the two.
 */
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>
#include <functional>

#include "features/chats/presentation/list/chat_list_model.h"

using namespace zelvo;

namespace {

using Ids = QList<qint64>;

// Rows by id; an id in `changed` draws differently from its first version.
QList<ConversationTileData> rows(const Ids& ids, const Ids& changed = {}) {
  // Ids are used as given, repeats included, which lets a test feed duplicates to the model.
  // Unchanged rows keep an empty preview text, and update() relies on that in its last check.
  QList<ConversationTileData> out;
  for (qint64 id : ids) {
    ConversationTileData d;
    d.id = id;
    d.title = QStringLiteral("чат %1").arg(id);
    if (changed.contains(id)) d.previewText = QStringLiteral("новое");
    out.append(d);
  }
  return out;
}

// Both ends are included: range(1, 3) gives 1, 2, 3. If from is greater than to, the list is
// empty.
Ids range(int from, int to) {
  Ids out;
  for (int i = from; i <= to; ++i) out.append(i);
  return out;
}

// A list as the service sends it: groups and private chats, each with an
// author's last message, some unread.
QList<Conversation> conversations(int count) {
  QList<Conversation> out;
  const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-3);
  for (int i = 1; i <= count; ++i) {
    Conversation c;
    c.id = i;
    // Multiples of 3 become private chats and the others groups, so chat 300 is private and has
    // the peer that the online case changes.
    c.type = i % 3 ? QStringLiteral("group") : QStringLiteral("private");
    c.name = QStringLiteral("Чат номер %1").arg(i);
    // Cycles from 0 to 6. Chat 701 gets 701 % 7 = 1 unread, so marking it as read really alters
    // its tile.
    c.unreadCount = i % 7;
    User author;
    // Author ids start at 10001, well clear of the user ids 1 and 2 set in the tests, so no
    // message counts as the user's own.
    author.id = 10000 + i;
    author.name = QStringLiteral("Автор %1").arg(i);
    if (!c.isGroup()) c.otherMember = author;
    Message m;
    m.id = 100000 + i;
    m.conversationId = i;
    m.user = author;
    m.body = QStringLiteral("Сообщение %1").arg(i);
    // Each chat's last message is a minute older than the one before, so the list is already in
    // newest-first order.
    m.createdAt = start.addSecs(-60 * i);
    c.lastMessage = m;
    out.append(c);
  }
  return out;
}

using Change = std::function<void(QList<Conversation>&)>;

// The reference points into the list and is good only until the list is next changed. An unknown
// id aborts the run, which is why no return follows the loop.
Conversation& byId(QList<Conversation>& list, qint64 id) {
  for (Conversation& c : list)
    if (c.id == id) return c;
  qFatal("no conversation %lld", qlonglong(id));
}

}  // namespace

// Lets a std::function travel through a QVariant, as a column of a Qt Test data table must. The
// macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Change)

class TestChatListModel : public QObject {
  Q_OBJECT

 private slots:
  void update_data();
  void update();
  void selection();
  void tilesRebuilt_data();
  void tilesRebuilt();
  void newUserRebuildsEveryTile();
};

void TestChatListModel::update_data() {
  QTest::addColumn<Ids>("before");
  QTest::addColumn<Ids>("after");
  QTest::addColumn<Ids>("changed");
  // Counted in rowsMoved signals, whereas the two columns after it count rows, however many
  // signals they are spread over.
  QTest::addColumn<int>("moves");
  QTest::addColumn<int>("inserted");
  QTest::addColumn<int>("removed");

  QTest::newRow("first load") << Ids{} << Ids{1, 2, 3} << Ids{} << 0 << 3 << 0;
  QTest::newRow("same list, nothing") << Ids{1, 2, 3} << Ids{1, 2, 3} << Ids{} << 0 << 0 << 0;
  QTest::newRow("one updated in place") << Ids{1, 2, 3} << Ids{1, 2, 3} << Ids{2} << 0 << 0 << 0;
  QTest::newRow("new message moves to top") << Ids{1, 2, 3, 4} << Ids{3, 1, 2, 4} << Ids{3} << 1 << 0 << 0;
  // The cheapest way is to take 1 to the bottom. Moving 2, 3 and 4 up instead would give the same
  // order but three signals.
  QTest::newRow("top moves down") << Ids{1, 2, 3, 4} << Ids{2, 3, 4, 1} << Ids{} << 1 << 0 << 0;
  QTest::newRow("new chat on top") << Ids{1, 2} << Ids{9, 1, 2} << Ids{} << 0 << 1 << 0;
  QTest::newRow("chat left") << Ids{1, 2, 3} << Ids{1, 3} << Ids{} << 0 << 0 << 1;
  QTest::newRow("last one left") << Ids{1, 2, 3} << Ids{1, 2} << Ids{} << 0 << 0 << 1;
  QTest::newRow("everything gone") << Ids{1, 2, 3} << Ids{} << Ids{} << 0 << 0 << 3;
  // 2 and 5 go, leaving 1, 3, 4. Then 4 moves ahead of 1, and 6 and 7 are inserted at the ends:
  // two removed, one move, two inserted.
  QTest::newRow("mixed") << Ids{1, 2, 3, 4, 5} << Ids{6, 4, 1, 3, 7} << Ids{3} << 1 << 2 << 2;
  // Only one row can stay where it is when the order is reversed, so the other three must move.
  QTest::newRow("reversed") << Ids{1, 2, 3, 4} << Ids{4, 3, 2, 1} << Ids{} << 3 << 0 << 0;
  // The first occurrence decides the position: 2, 1, 2 is treated as 2, 1, which is one move from
  // 1, 2.
  QTest::newRow("repeated id counts once") << Ids{1, 2} << Ids{2, 1, 2} << Ids{} << 1 << 0 << 0;
  // The 995 other rows keep their relative order, so only the five brought to the top may move.
  QTest::newRow("five of a thousand") << range(1, 1000)
                                       << (Ids{500, 20, 999, 7, 300} + [] {
                                            Ids rest = range(1, 1000);
                                            for (qint64 id : {500, 20, 999, 7, 300}) rest.removeOne(id);
                                            return rest;
                                          }())
                                       << Ids{500, 20, 999, 7, 300} << 5 << 0 << 0;
}

void TestChatListModel::update() {
  QFETCH(Ids, before);
  QFETCH(Ids, after);
  QFETCH(Ids, changed);
  QFETCH(int, moves);
  QFETCH(int, inserted);
  QFETCH(int, removed);

  ChatListModel model;
  // Attached before the first load, so it checks the model's signals and indexes for consistency
  // through both updates.
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
  model.setRows(rows(before));

  // Every surviving row keeps its identity through the update.
  QHash<qint64, QPersistentModelIndex> held;
  // Qt carries persistent indexes along through moves, inserts and removals. They show whether a
  // row was really moved or was removed and inserted again, which would leave its index invalid.
  for (int i = 0; i < model.count(); ++i) held.insert(model.row(i).id, QPersistentModelIndex(model.index(i)));

  // The spies are created after the first load, so what they count belongs to the second setRows()
  // alone.
  QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
  QSignalSpy layouts(&model, &QAbstractItemModel::layoutChanged);
  QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
  QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
  QSignalSpy removes(&model, &QAbstractItemModel::rowsRemoved);
  QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);

  model.setRows(rows(after, changed));

  Ids unique;
  for (qint64 id : after)
    if (!unique.contains(id)) unique.append(id);
  QCOMPARE(model.ids(), unique);
  // A reset or a layout change would also end with the right ids, but views would lose the
  // fine-grained changes, so neither may occur.
  QCOMPARE(resets.count(), 0);
  QCOMPARE(layouts.count(), 0);
  QCOMPARE(moved.count(), moves);
  int insertedRows = 0, removedRows = 0;
  // Arguments 1 and 2 of the signal are the first and last row, both included: 0 to 2 is three
  // rows. Summing them accepts one signal for a block as well as one for each row.
  for (const auto& args : inserts) insertedRows += args.at(2).toInt() - args.at(1).toInt() + 1;
  for (const auto& args : removes) removedRows += args.at(2).toInt() - args.at(1).toInt() + 1;
  QCOMPARE(insertedRows, inserted);
  QCOMPARE(removedRows, removed);

  for (auto it = held.begin(); it != held.end(); ++it) {
    if (!unique.contains(it.key())) {
      QVERIFY(!it.value().isValid());
      continue;
    }
    QVERIFY(it.value().isValid());
    QCOMPARE(it.value().data(ChatListModel::IdRole).toDouble(), double(it.key()));
  }

  // Content changes reach exactly the changed rows (besides the divider of
  // the rows that became or stopped being the last).
  QSet<qint64> contentChanged;
  // Row numbers are kept from the moment of the signal but looked up in the finished model. This
  // gives the right ids only if data changes are sent once all moves, inserts and removals are
  // done.
  for (const auto& args : changes) {
    const auto roles = args.at(2).value<QList<int>>();
    // Only a signal with the divider as its sole role is skipped. One that lists further roles
    // counts as a content change.
    if (roles == QList<int>{ChatListModel::DividerRole}) continue;
    for (int r = args.at(0).toModelIndex().row(); r <= args.at(1).toModelIndex().row(); ++r)
      contentChanged.insert(model.row(r).id);
  }
  // A changed chat that was not in the list before arrives as an insert, so no data change is
  // expected for it.
  QSet<qint64> expectedChanged;
  for (qint64 id : changed)
    if (before.contains(id)) expectedChanged.insert(id);
  QCOMPARE(contentChanged, expectedChanged);

  // Only the last row goes without a divider.
  for (int i = 0; i < model.count(); ++i)
    QCOMPARE(model.index(i).data(ChatListModel::DividerRole).toBool(), i < model.count() - 1);
  for (int i = 0; i < model.count(); ++i)
    QCOMPARE(model.index(i).data(ChatListModel::PreviewTextRole).toString(),
             changed.contains(model.row(i).id) ? QStringLiteral("новое") : QString());
}

void TestChatListModel::selection() {
  ChatListModel model;
  model.setRows(rows({1, 2, 3}));
  QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
  model.setSelectedId(2);
  // Nothing was selected before, so only the newly selected row reports a change.
  QCOMPARE(changes.count(), 1);
  QVERIFY(model.index(1).data(ChatListModel::SelectedRole).toBool());
  model.setSelectedId(3);
  // The spy keeps adding up: one signal from the first selection, then one each for the row that
  // loses the selection and the row that gains it.
  QCOMPARE(changes.count(), 3);
  QVERIFY(!model.index(1).data(ChatListModel::SelectedRole).toBool());
  QVERIFY(model.index(2).data(ChatListModel::SelectedRole).toBool());
  // The selection follows the row when it moves.
  model.setRows(rows({3, 1, 2}));
  QVERIFY(model.index(0).data(ChatListModel::SelectedRole).toBool());
  // No row has the id 0, so it clears the selection.
  model.setSelectedId(0);
  for (int i = 0; i < 3; ++i) QVERIFY(!model.index(i).data(ChatListModel::SelectedRole).toBool());
}

void TestChatListModel::tilesRebuilt_data() {
  QTest::addColumn<Change>("change");
  // The expected growth of tilesBuilt(). The next column counts the distinct existing rows that
  // report a content change, and the two differ when a tile belongs to an inserted row.
  QTest::addColumn<int>("built");
  QTest::addColumn<int>("rowsChanged");

  QTest::newRow("the same list again") << Change([](QList<Conversation>&) {}) << 0 << 0;
  // The elements are equal but sit in another list, so reuse must not depend on being handed the
  // very same list.
  QTest::newRow("an equal copy") << Change([](QList<Conversation>& l) {
    QList<Conversation> copy;
    for (const Conversation& c : l) copy.append(c);
    l = copy;
  }) << 0 << 0;
  QTest::newRow("one opened and read") << Change([](QList<Conversation>& l) { byId(l, 701).unreadCount = 0; }) << 1 << 1;
  QTest::newRow("a draft") << Change([](QList<Conversation>& l) { byId(l, 5).draft = QStringLiteral("пишу"); }) << 1 << 1;
  QTest::newRow("last message edited") << Change([](QList<Conversation>& l) {
    byId(l, 40).lastMessage->body = QStringLiteral("исправлено");
  }) << 1 << 1;
  QTest::newRow("peer came online") << Change([](QList<Conversation>& l) { byId(l, 300).otherMember->isOnline = true; })
                                    << 1 << 1;
  // The conversation differs but its tile would not, so neither a rebuild nor a row change is
  // allowed.
  QTest::newRow("a field no tile draws") << Change([](QList<Conversation>& l) {
    byId(l, 9).description = QStringLiteral("о чате");
  }) << 0 << 0;
  QTest::newRow("new message moves one to the top") << Change([](QList<Conversation>& l) {
    // A copy is taken because the reference from byId() doesn't outlive the removal below. Only
    // the chat's new content counts here; the move itself is not a data change.
    Conversation c = byId(l, 800);
    c.lastMessage->body = QStringLiteral("свежее");
    c.lastMessage->createdAt = QDateTime::currentDateTimeUtc();
    c.unreadCount = 3;
    l.removeIf([](const Conversation& x) { return x.id == 800; });
    l.prepend(c);
  }) << 1 << 1;
  QTest::newRow("one left") << Change([](QList<Conversation>& l) {
    l.removeIf([](const Conversation& x) { return x.id == 2; });
  }) << 0 << 0;
  QTest::newRow("a new chat") << Change([](QList<Conversation>& l) {
    Conversation c = l.first();
    // The id lies beyond the 1000 generated ones, so the chat is new: one tile is built, but it
    // comes in as an insert and no existing row changes.
    c.id = 5000;
    l.prepend(c);
  }) << 1 << 0;
}

// A click or a new message rebuilds the tiles of what it touched, not the list.
void TestChatListModel::tilesRebuilt() {
  QFETCH(Change, change);
  QFETCH(int, built);
  QFETCH(int, rowsChanged);

  ChatListModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
  // Set before the list, since a later change of user rebuilds every tile and would spoil the
  // count.
  model.setMyId(1);
  QList<Conversation> list = conversations(1000);
  model.setConversations(list);
  QCOMPARE(model.count(), 1000);
  // The counter runs on over the model's lifetime and already includes the first load, so the
  // tests compare differences.
  const qint64 before = model.tilesBuilt();
  // No case alters chat 999, so its preview must read the same after the update.
  const QString untouched = model.index(model.indexOf(999)).data(ChatListModel::PreviewTextRole).toString();

  QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
  change(list);
  model.setConversations(list);

  QCOMPARE(model.tilesBuilt() - before, built);
  QSet<qint64> changedIds;
  for (const auto& args : changes) {
    if (args.at(2).value<QList<int>>() == QList<int>{ChatListModel::DividerRole}) continue;
    for (int r = args.at(0).toModelIndex().row(); r <= args.at(1).toModelIndex().row(); ++r)
      changedIds.insert(model.row(r).id);
  }
  QCOMPARE(changedIds.size(), rowsChanged);
  // What the rows draw is what a fresh model draws for the same list.
  ChatListModel fresh;
  // The fresh model has nothing to reuse. Comparing row by row with it uncovers a stale tile that
  // the counters alone would miss.
  fresh.setMyId(1);
  fresh.setConversations(list);
  QCOMPARE(model.ids(), fresh.ids());
  for (int i = 0; i < model.count(); ++i) QVERIFY2(model.row(i) == fresh.row(i), qPrintable(QString::number(model.row(i).id)));
  QCOMPARE(model.index(model.indexOf(999)).data(ChatListModel::PreviewTextRole).toString(), untouched);
}

// The same message can read differently for another user, so tiles built for the old id can't be
// kept.
void TestChatListModel::newUserRebuildsEveryTile() {
  ChatListModel model;
  model.setMyId(1);
  model.setConversations(conversations(50));
  const qint64 before = model.tilesBuilt();
  model.setMyId(2);
  QCOMPARE(model.tilesBuilt() - before, 50);
  // Rows set directly leave nothing to reuse.
  model.setRows(rows({1, 2}));
  model.setConversations(conversations(50));
  QCOMPARE(model.count(), 50);
  // Still measured from the first baseline: 50 tiles from the change of user and 50 more now,
  // because setRows() left no tiles to reuse and builds none itself.
  QCOMPARE(model.tilesBuilt() - before, 100);
}

// Starts with a core application only, so these tests run without a display.
QTEST_GUILESS_MAIN(TestChatListModel)
#include "tst_chat_list_model.moc"
