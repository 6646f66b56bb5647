#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

#include "features/chats/presentation/list/chat_list_model.h"

using namespace zelvo;

namespace {

using Ids = QList<qint64>;

// Rows by id; an id in `changed` draws differently from its first version.
QList<ConversationTileData> rows(const Ids& ids, const Ids& changed = {}) {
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

Ids range(int from, int to) {
  Ids out;
  for (int i = from; i <= to; ++i) out.append(i);
  return out;
}

}  // namespace

class TestChatListModel : public QObject {
  Q_OBJECT

 private slots:
  void update_data();
  void update();
  void selection();
};

void TestChatListModel::update_data() {
  QTest::addColumn<Ids>("before");
  QTest::addColumn<Ids>("after");
  QTest::addColumn<Ids>("changed");
  QTest::addColumn<int>("moves");
  QTest::addColumn<int>("inserted");
  QTest::addColumn<int>("removed");

  QTest::newRow("first load") << Ids{} << Ids{1, 2, 3} << Ids{} << 0 << 3 << 0;
  QTest::newRow("same list, nothing") << Ids{1, 2, 3} << Ids{1, 2, 3} << Ids{} << 0 << 0 << 0;
  QTest::newRow("one updated in place") << Ids{1, 2, 3} << Ids{1, 2, 3} << Ids{2} << 0 << 0 << 0;
  QTest::newRow("new message moves to top") << Ids{1, 2, 3, 4} << Ids{3, 1, 2, 4} << Ids{3} << 1 << 0 << 0;
  QTest::newRow("top moves down") << Ids{1, 2, 3, 4} << Ids{2, 3, 4, 1} << Ids{} << 1 << 0 << 0;
  QTest::newRow("new chat on top") << Ids{1, 2} << Ids{9, 1, 2} << Ids{} << 0 << 1 << 0;
  QTest::newRow("chat left") << Ids{1, 2, 3} << Ids{1, 3} << Ids{} << 0 << 0 << 1;
  QTest::newRow("last one left") << Ids{1, 2, 3} << Ids{1, 2} << Ids{} << 0 << 0 << 1;
  QTest::newRow("everything gone") << Ids{1, 2, 3} << Ids{} << Ids{} << 0 << 0 << 3;
  QTest::newRow("mixed") << Ids{1, 2, 3, 4, 5} << Ids{6, 4, 1, 3, 7} << Ids{3} << 1 << 2 << 2;
  QTest::newRow("reversed") << Ids{1, 2, 3, 4} << Ids{4, 3, 2, 1} << Ids{} << 3 << 0 << 0;
  QTest::newRow("repeated id counts once") << Ids{1, 2} << Ids{2, 1, 2} << Ids{} << 1 << 0 << 0;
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
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
  model.setRows(rows(before));

  // Every surviving row keeps its identity through the update.
  QHash<qint64, QPersistentModelIndex> held;
  for (int i = 0; i < model.count(); ++i) held.insert(model.row(i).id, QPersistentModelIndex(model.index(i)));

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
  QCOMPARE(resets.count(), 0);
  QCOMPARE(layouts.count(), 0);
  QCOMPARE(moved.count(), moves);
  int insertedRows = 0, removedRows = 0;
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
  for (const auto& args : changes) {
    const auto roles = args.at(2).value<QList<int>>();
    if (roles == QList<int>{ChatListModel::DividerRole}) continue;
    for (int r = args.at(0).toModelIndex().row(); r <= args.at(1).toModelIndex().row(); ++r)
      contentChanged.insert(model.row(r).id);
  }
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
  QCOMPARE(changes.count(), 1);
  QVERIFY(model.index(1).data(ChatListModel::SelectedRole).toBool());
  model.setSelectedId(3);
  QCOMPARE(changes.count(), 3);
  QVERIFY(!model.index(1).data(ChatListModel::SelectedRole).toBool());
  QVERIFY(model.index(2).data(ChatListModel::SelectedRole).toBool());
  // The selection follows the row when it moves.
  model.setRows(rows({3, 1, 2}));
  QVERIFY(model.index(0).data(ChatListModel::SelectedRole).toBool());
  model.setSelectedId(0);
  for (int i = 0; i < 3; ++i) QVERIFY(!model.index(i).data(ChatListModel::SelectedRole).toBool());
}

QTEST_GUILESS_MAIN(TestChatListModel)
#include "tst_chat_list_model.moc"
