#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QString>

namespace zelvo {

// A list model whose rows carry a unique text key. A new list is applied
// row by row: removals, moves and inserts by key, and an update for every
// kept row that changed, so views keep their scroll position and delegates.
// Row needs a `QString key` member; rows are compared with `same(a, b)`.
template <class Row>
class KeyedListModel : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(_rows.size()); }
  const QList<Row>& rows() const { return _rows; }

  // Keys must be unique within next; see uniqueKey().
  void applyRows(QList<Row> next) {
    QHash<QString, int> wanted;
    for (int i = 0; i < next.size(); ++i) wanted.insert(next[i].key, i);
    // Rows that go.
    for (int i = int(_rows.size()) - 1; i >= 0; --i) {
      if (wanted.contains(_rows[i].key)) continue;
      int first = i;
      while (first > 0 && !wanted.contains(_rows[first - 1].key)) --first;
      beginRemoveRows({}, first, i);
      _rows.remove(first, i - first + 1);
      endRemoveRows();
      i = first;
    }
    // Rows that stay, move or come, in their new order.
    for (int i = 0; i < next.size(); ++i) {
      if (i < _rows.size() && _rows[i].key == next[i].key) {
        update(i, std::move(next[i]));
        continue;
      }
      int from = -1;
      for (int j = i + 1; j < _rows.size(); ++j) {
        if (_rows[j].key == next[i].key) {
          from = j;
          break;
        }
      }
      if (from >= 0) {
        beginMoveRows({}, from, from, {}, i);
        _rows.move(from, i);
        endMoveRows();
        update(i, std::move(next[i]));
      } else {
        beginInsertRows({}, i, i);
        _rows.insert(i, std::move(next[i]));
        endInsertRows();
      }
    }
  }

  // base, or base with "#2", "#3"… when taken already.
  static QString uniqueKey(QHash<QString, int>& seen, const QString& base) {
    const int n = ++seen[base];
    return n == 1 ? base : base + QLatin1Char('#') + QString::number(n);
  }

 protected:
  virtual bool same(const Row& a, const Row& b) const = 0;

 private:
  void update(int i, Row row) {
    if (same(_rows[i], row)) return;
    _rows[i] = std::move(row);
    const QModelIndex at = index(i);
    emit dataChanged(at, at);
  }

  QList<Row> _rows;
};

}  // namespace zelvo
