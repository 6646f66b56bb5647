#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QHash>
#include <QSet>
#include <QString>

namespace zelvo {

// List models whose rows carry a key: a new list is applied row by row
// (removals, moves, inserts, changes), never as a reset, so views keep their
// delegates, scroll position and open menus.
class KeyedRowsModel : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;

 protected:
  // changed(old, next): whether a kept row must be announced as changed.
  template <class T, class KeyOf, class Changed>
  void syncRows(QList<T>& rows, const QList<T>& next, KeyOf keyOf, Changed changed) {
    QSet<decltype(keyOf(next.first()))> wanted;
    for (const T& row : next) wanted.insert(keyOf(row));
    for (int i = int(rows.size()) - 1; i >= 0; --i) {
      if (wanted.contains(keyOf(rows.at(i)))) continue;
      beginRemoveRows({}, i, i);
      rows.removeAt(i);
      endRemoveRows();
    }
    QSet<decltype(keyOf(next.first()))> present;
    present.reserve(rows.size());
    for (const T& row : rows) present.insert(keyOf(row));
    for (int target = 0; target < next.size(); ++target) {
      const T& row = next.at(target);
      if (!present.contains(keyOf(row))) {
        // A run of new rows goes in as one insertion: a list of thousands
        // arriving in an empty view is one change, not thousands.
        int end = target + 1;
        while (end < next.size() && !present.contains(keyOf(next.at(end)))) ++end;
        beginInsertRows({}, target, end - 1);
        QList<T> tail = rows.mid(target);
        rows.remove(target, rows.size() - target);
        rows.append(next.mid(target, end - target));
        rows.append(std::move(tail));
        endInsertRows();
        target = end - 1;
        continue;
      }
      int at = -1;
      for (int i = target; i < rows.size(); ++i)
        if (keyOf(rows.at(i)) == keyOf(row)) {
          at = i;
          break;
        }
      if (at < 0) {
        beginInsertRows({}, target, target);
        rows.insert(target, row);
        endInsertRows();
        continue;
      }
      if (at != target) {
        beginMoveRows({}, at, at, {}, target);
        rows.move(at, target);
        endMoveRows();
      }
      const bool announce = changed(rows.at(target), row);
      rows[target] = row;
      if (announce) emit dataChanged(index(target), index(target));
    }
    // Left over only when a key came twice: more kept rows than next has.
    if (rows.size() > next.size()) {
      beginRemoveRows({}, int(next.size()), int(rows.size()) - 1);
      rows.resize(next.size());
      endRemoveRows();
    }
  }
};

// The same for a model that holds its rows itself. Row needs a unique
// `QString key` member; kept rows are compared with `same(a, b)`.
template <class Row>
class KeyedListModel : public KeyedRowsModel {
 public:
  using KeyedRowsModel::KeyedRowsModel;

  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(_rows.size()); }
  const QList<Row>& rows() const { return _rows; }

  // Keys must be unique within next; see uniqueKey().
  void applyRows(const QList<Row>& next) {
    syncRows(_rows, next, [](const Row& row) { return row.key; },
             [this](const Row& old, const Row& row) { return !same(old, row); });
  }

  // base, or base with "#2", "#3"… when taken already.
  static QString uniqueKey(QHash<QString, int>& seen, const QString& base) {
    const int n = ++seen[base];
    return n == 1 ? base : base + QLatin1Char('#') + QString::number(n);
  }

 protected:
  virtual bool same(const Row& a, const Row& b) const = 0;

 private:
  QList<Row> _rows;
};

}  // namespace zelvo
