/*
 * Checks that KeyedRowsModel::syncRows turns one list into another through fine-grained model
 * signals and never a reset. Lists are written as short texts, parsed by items() and printed back
 * by text(), so that a whole row list compares as one string. Each row fills a small model,
 * attaches the spies, applies the second list and then compares contents and signal counts.
 */
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

#include "core/util/keyed_rows.h"

using namespace zelvo;

namespace {

struct Item {
  QString key;
  int value = 0;
};

// "a1 b2 a3": key a with value 1, key b with 2, key a again with 3.
QList<Item> items(const QString& text) {
  QList<Item> list;
  // Skipping empty parts makes "" an empty list; otherwise it would give one Item with an empty
  // key and value 0.
  for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
    list.append(Item{word.left(1), word.mid(1).toInt()});
  return list;
}

// The inverse of items() for words parted by single spaces, which is how the table writes its
// lists.
QString text(const QList<Item>& list) {
  QStringList words;
  for (const Item& i : list) words << i.key + QString::number(i.value);
  return words.join(QLatin1Char(' '));
}

class ItemModel : public KeyedRowsModel {
 public:
  // A valid parent has no children: the model is a flat list.
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows.size()); }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= rows.size() || role != Qt::DisplayRole) return {};
    return rows.at(index.row()).value;
  }
  void apply(const QList<Item>& next) {
    // The first function says which rows are the same, the second whether a kept row counts as
    // changed and is announced by dataChanged.
    syncRows(rows, next, [](const Item& i) { return i.key; },
             [](const Item& old, const Item& row) { return old.value != row.value; });
  }
  QList<Item> rows;
};

}  // namespace

class TestKeyedRows : public QObject {
  Q_OBJECT

 private slots:
  void applies_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("changed");
    // Insertions announced: a run of new rows is one.
    QTest::addColumn<int>("inserts");
    // Row b goes and d comes as the one insertion; a and c swap places with their values kept, so
    // nothing counts as changed.
    QTest::newRow("insert, remove, move") << "a1 b2 c3" << "c3 d4 a1" << 0 << 1;
    QTest::newRow("kept row with a new value") << "a1 b2" << "a1 b5" << 1 << 0;
    QTest::newRow("to empty") << "a1 b2" << "" << 0 << 0;
    QTest::newRow("from empty") << "" << "a1 b2" << 0 << 1;
    // a1 lands before the kept b2 and c3 d4 e5 after it, hence two runs.
    QTest::newRow("runs of new rows") << "b2" << "a1 b2 c3 d4 e5" << 0 << 2;
    // A key that comes twice still ends with exactly the new list.
    QTest::newRow("duplicate key dropped") << "a1 a2 b3" << "a1 b3" << 0 << 0;
    QTest::newRow("duplicate key added") << "a1 b3" << "a1 a2 b3" << 0 << 1;
    QTest::newRow("duplicates reordered") << "a1 b2 a3" << "b2 a1 a3 a4" << 0 << 1;
  }
  void applies() {
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(int, changed);
    QFETCH(int, inserts);
    ItemModel model;
    model.apply(items(before));
    // Attached after the first fill, so the tester and the spies see just the step from before to
    // after.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    model.apply(items(after));
    QCOMPARE(text(model.rows), after);
    QCOMPARE(model.rowCount(), int(items(after).size()));
    QCOMPARE(int(changes.size()), changed);
    QCOMPARE(int(resets.size()), 0);
    QCOMPARE(int(inserted.size()), inserts);
  }
};

QTEST_GUILESS_MAIN(TestKeyedRows)
#include "tst_keyed_rows.moc"
