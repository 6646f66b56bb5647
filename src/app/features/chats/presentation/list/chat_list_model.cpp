/*
 * Turns conversations into the chat list's tiles and tells the view only what changed, so that a
 * small update doesn't reset the list. setConversations() reuses the tiles that would draw the
 * same and builds the others; applyRows() drops repeated ids, has applyOrder() remove, insert and
 * move rows if the order differs, and then reports changed content. _rebuildAll turns reuse off
 * for one pass, after a new own id or after rows set directly. Selection and dividers are not part
 * of a tile, so their roles are signalled separately.
 */
#include "features/chats/presentation/list/chat_list_model.h"

#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QQuickWindow>
#include <QSet>
#include <algorithm>

#include "core/util/time_format.h"
#include "zelvo/engine/startup_trace.h"

namespace zelvo {

namespace {

// Indexes (into seq) of one longest strictly increasing subsequence.
QList<int> longestIncreasing(const QList<int>& seq) {
  QList<int> tails;  // index into seq of the smallest tail of each length
  QList<int> prev(seq.size(), -1);
  for (int i = 0; i < seq.size(); ++i) {
    // tails holds indexes, so the comparison looks up their values, which ascend. For {2, 0, 1,
    // 3}, the 0 replaces the 2 as the best tail of length one, then 1 and 3 extend it: the result
    // is the indexes 1, 2, 3. An equal value replaces a tail and never extends it, which keeps the
    // sequence strict.
    auto it = std::lower_bound(tails.begin(), tails.end(), seq[i],
                               [&](int index, int value) { return seq[index] < value; });
    const int at = int(it - tails.begin());
    if (at > 0) prev[i] = tails[at - 1];
    if (it == tails.end()) tails.append(i);
    else *it = i;
  }
  QList<int> out(tails.size());
  int k = tails.isEmpty() ? -1 : tails.last();
  // prev links each element to the one before it in its subsequence, so the result is filled from
  // the back.
  for (int n = int(tails.size()) - 1; n >= 0; --n) {
    out[n] = k;
    k = prev[k];
  }
  return out;
}

// With the start-up trace on: the first frame that draws a list with rows,
// and the resident memory then.
void traceFirstRows(int rows) {
  static const bool tracing = qEnvironmentVariableIsSet("ZELVO_STARTUP_TRACE");
  static bool done = false;
  if (!tracing || done) return;
  // Set before a window is looked for: if there is no QQuickWindow yet, the frame is not traced
  // later either.
  done = true;
  engine::traceStartup(QByteArray("chat list rows: " + QByteArray::number(rows)).constData());
  for (QWindow* w : QGuiApplication::topLevelWindows()) {
    auto* quick = qobject_cast<QQuickWindow*>(w);
    if (!quick) continue;
    // With a threaded render loop frameSwapped comes from the render thread, and a direct
    // connection runs the lambda there, so it captures nothing. Single shot limits it to one
    // frame.
    QObject::connect(
        quick, &QQuickWindow::frameSwapped, quick,
        [] {
          QFile statm(QStringLiteral("/proc/self/statm"));
          const QList<QByteArray> pages = statm.open(QIODevice::ReadOnly) ? statm.readAll().split(' ') : QList<QByteArray>{};
          // The second field of statm is the resident size in pages: 25600 pages of 4096 bytes
          // give 100.0 MiB. An unreadable file gives 0.
          const double mib = pages.size() > 1 ? pages.at(1).toDouble() * 4096 / (1024 * 1024) : 0;
          engine::traceStartup(QByteArray("chat list drawn, rss " + QByteArray::number(mib, 'f', 1) + " MiB").constData());
        },
        Qt::ConnectionType(Qt::DirectConnection | Qt::SingleShotConnection));
    break;
  }
}

}  // namespace

ChatListModel::ChatListModel(QObject* parent) : QAbstractListModel(parent) {}

int ChatListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(_rows.size()); }

QHash<int, QByteArray> ChatListModel::roleNames() const {
  return {
      {IdRole, "conversationId"},  {TitleRole, "title"},         {InitialsRole, "initials"},
      {AvatarUrlRole, "avatarUrl"}, {TypeIconRole, "typeIcon"},   {OnlineRole, "online"},
      {ActiveCallRole, "activeCall"}, {MutedRole, "muted"},      {PreviewRole, "preview"},
      {PreviewTextRole, "previewText"}, {TimeLabelRole, "timeLabel"}, {UnreadRole, "unread"},
      {BadgeTextRole, "badgeText"}, {ShowBadgeRole, "showBadge"}, {ShowPinRole, "showPin"},
      {SelectedRole, "selected"},  {DividerRole, "divider"},
  };
}

QVariant ChatListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= _rows.size()) return {};
  const ConversationTileData& r = _rows.at(index.row());
  switch (role) {
    case IdRole: return double(r.id);
    case TitleRole: return r.title;
    case InitialsRole: return r.initials;
    case AvatarUrlRole: return r.avatarUrl;
    case TypeIconRole: return r.typeIcon;
    case OnlineRole: return r.online;
    case ActiveCallRole: return r.activeCall;
    case MutedRole: return r.muted;
    case PreviewRole: return ConversationTileData::previewName(r.preview);
    case PreviewTextRole: return r.previewText;
    case TimeLabelRole: return r.timeLabel;
    case UnreadRole: return r.unreadCount > 0;
    case BadgeTextRole: return r.badgeText;
    case ShowBadgeRole: return r.showBadge;
    case ShowPinRole: return r.showPin;
    case SelectedRole: return _selectedId != 0 && r.id == _selectedId;
    // Depends on the row's place, not on its tile, so applyRows() has to signal it when another
    // row becomes the last.
    case DividerRole: return _dividers && index.row() < _rows.size() - 1;
    default: return {};
  }
}

QList<qint64> ChatListModel::ids() const {
  QList<qint64> out;
  out.reserve(_rows.size());
  for (const auto& r : _rows) out.append(r.id);
  return out;
}

int ChatListModel::indexOf(double id) const {
  const qint64 wanted = qint64(id);
  for (int i = 0; i < _rows.size(); ++i)
    if (_rows[i].id == wanted) return i;
  return -1;
}

void ChatListModel::setConversations(const QList<Conversation>& conversations) {
  const QDateTime now = TimeFormat::now();
  const QDate today = now.toLocalTime().date();
  // A new day changes the time labels of every tile.
  const bool reuse = !_rebuildAll && today == _labelsDay;
  // The same list again (a selection, a filter that keeps every row).
  if (reuse && conversations.isSharedWith(_conversations)) return;
  _timeLabels.setNow(now);
  _labelsDay = today;

  QHash<qint64, int> source;  // id → where it was in the list the rows came from
  QHash<qint64, int> shown;   // id → its row
  if (reuse) {
    source.reserve(_conversations.size());
    // Goes backwards because insert() overwrites: for a repeated id the first position remains,
    // the one whose tile applyRows() kept.
    for (int i = int(_conversations.size()) - 1; i >= 0; --i) source.insert(_conversations[i].id, i);
    shown.reserve(_rows.size());
    for (int i = 0; i < _rows.size(); ++i) shown.insert(_rows[i].id, i);
  }
  QList<ConversationTileData> rows;
  rows.reserve(conversations.size());
  for (const Conversation& c : conversations) {
    if (reuse) {
      const auto was = source.constFind(c.id);
      const auto row = shown.constFind(c.id);
      // A tile is reused only if its chat was in the previous list, has a row now, and draws the
      // same for the current _myId.
      if (was != source.constEnd() && row != shown.constEnd() &&
          ConversationTileData::drawsAlike(_conversations.at(*was), c, _myId)) {
        rows.append(_rows.at(*row));
        continue;
      }
    }
    rows.append(ConversationTileData::from(c, _myId, _timeLabels));
    ++_tilesBuilt;
  }
  // Kept for the next call, which compares against it both the shared list data and each chat.
  _conversations = conversations;
  _rebuildAll = false;
  applyRows(rows);
}

void ChatListModel::setMyId(std::optional<qint64> myId) {
  if (_myId == myId) return;
  _myId = myId;
  // Must come before the call: the list passed is the stored one, so without the flag
  // setConversations() would return at once.
  _rebuildAll = true;
  setConversations(_conversations);
}

void ChatListModel::setDividers(bool on) {
  if (_dividers == on) return;
  _dividers = on;
  if (!_rows.isEmpty()) emit dataChanged(index(0), index(int(_rows.size()) - 1), {DividerRole});
}

void ChatListModel::setSelectedId(qint64 id) {
  if (_selectedId == id) return;
  const int before = indexOf(double(_selectedId));
  // Changed before the signals, since data() compares against it when the view reads the role
  // again.
  _selectedId = id;
  const int after = indexOf(double(id));
  if (before >= 0) notifyRow(before, {SelectedRole});
  if (after >= 0) notifyRow(after, {SelectedRole});
  emit selectedIdChanged();
}

void ChatListModel::notifyRow(int row, const QList<int>& roles) { emit dataChanged(index(row), index(row), roles); }

void ChatListModel::setRows(const QList<ConversationTileData>& rows) {
  // These rows need not match _conversations, so the next setConversations() must neither reuse
  // them nor return early.
  _rebuildAll = true;
  applyRows(rows);
}

void ChatListModel::applyRows(const QList<ConversationTileData>& incoming) {
  // A repeated id would make the order ambiguous: the first one counts.
  QList<ConversationTileData> rows;
  rows.reserve(incoming.size());
  QSet<qint64> seen;
  for (const auto& r : incoming)
    if (!seen.contains(r.id)) {
      seen.insert(r.id);
      rows.append(r);
    }

  const int countBefore = int(_rows.size());
  const qint64 lastBefore = _rows.isEmpty() ? 0 : _rows.last().id;
  // Most updates (a chat read, a draft, a presence) keep the order.
  bool sameOrder = _rows.size() == rows.size();
  // Different sizes end the loop before its first step, so neither list is read past its end.
  for (int i = 0; sameOrder && i < rows.size(); ++i) sameOrder = _rows[i].id == rows[i].id;
  if (!sameOrder) applyOrder(rows);

  // Order and identity now match; report what each row draws differently.
  int first = -1;
  // Runs one step past the last row to report a run that reaches the end. If rows 1, 2 and 4 of
  // five differ, the signals cover 1 to 2 and then 4 to 4.
  for (int i = 0; i <= _rows.size(); ++i) {
    const bool differs = i < _rows.size() && !(_rows[i] == rows[i]);
    if (differs) {
      _rows[i] = rows[i];
      if (first < 0) first = i;
    } else if (first >= 0) {
      emit dataChanged(index(first), index(i - 1));
      first = -1;
    }
  }
  // Only the last row has no divider.
  const qint64 lastAfter = _rows.isEmpty() ? 0 : _rows.last().id;
  // The former last row, if still here, gains a divider and the new last one loses it; their tiles
  // may be unchanged, so the loop above can miss both.
  if (lastAfter != lastBefore && _dividers) {
    const int was = indexOf(double(lastBefore));
    if (was >= 0) notifyRow(was, {DividerRole});
    if (!_rows.isEmpty()) notifyRow(int(_rows.size()) - 1, {DividerRole});
  }
  if (countBefore != _rows.size()) emit countChanged();
  if (!_rows.isEmpty()) traceFirstRows(int(_rows.size()));
}

void ChatListModel::applyOrder(const QList<ConversationTileData>& rows) {
  QHash<qint64, int> target;  // id → index in the new order
  target.reserve(rows.size());
  for (int i = 0; i < rows.size(); ++i) target.insert(rows[i].id, i);

  // 1. Rows that left, in runs from the end.
  for (int i = int(_rows.size()) - 1; i >= 0;) {
    if (target.contains(_rows[i].id)) {
      --i;
      continue;
    }
    // Working from the end keeps the indexes of the rows still to be checked valid.
    int first = i;
    while (first > 0 && !target.contains(_rows[first - 1].id)) --first;
    beginRemoveRows({}, first, i);
    _rows.remove(first, i - first + 1);
    endRemoveRows();
    i = first - 1;
  }

  // 2. The rows that stay where they are: the longest run already in the new
  // relative order. Every other row moves once, next to its new predecessor.
  QList<int> seq;
  seq.reserve(_rows.size());
  // Each id is found in target, as the rows without one are gone. A B C D becoming D A B C gives
  // {1, 2, 3, 0}: A, B and C stay and only D moves.
  for (const auto& r : _rows) seq.append(target.value(r.id));
  QSet<qint64> stable;
  for (int k : longestIncreasing(seq)) stable.insert(_rows[k].id);
  QSet<qint64> present;
  for (const auto& r : _rows) present.insert(r.id);

  // Searches from hint to the end first, where a row not yet placed usually stands, then the part
  // before it.
  auto find = [this](qint64 id, int hint) {
    const int n = int(_rows.size());
    for (int k = std::max(0, hint); k < n; ++k)
      if (_rows[k].id == id) return k;
    for (int k = 0; k < std::min(hint, n); ++k)
      if (_rows[k].id == id) return k;
    return -1;
  };

  int prevPos = -1;  // where rows[i - 1] stands now
  for (int i = 0; i < rows.size();) {
    const qint64 id = rows[i].id;
    if (stable.contains(id)) {
      // Rows still waiting for their move may stand between the last placed row and this one, so
      // its position has to be looked up.
      prevPos = find(id, prevPos + 1);
      ++i;
      continue;
    }
    const int dest = prevPos + 1;
    if (!present.contains(id)) {
      // A run of new rows goes in with one insertion.
      int end = i + 1;
      while (end < rows.size() && !present.contains(rows[end].id)) ++end;
      beginInsertRows({}, dest, dest + (end - i) - 1);
      for (int k = i; k < end; ++k) _rows.insert(dest + (k - i), rows[k]);
      endInsertRows();
      prevPos = dest + (end - i) - 1;
      i = end;
      continue;
    }
    const int from = find(id, dest);
    // A row already in place must be skipped, because beginMoveRows() rejects a move onto itself.
    // The other rejected target, just after the row, can't occur: the predecessor stands at dest -
    // 1.
    if (from == dest) {
      prevPos = dest;
    } else if (from > dest) {
      beginMoveRows({}, from, from, {}, dest);
      _rows.move(from, dest);
      endMoveRows();
      prevPos = dest;
    } else {
      // Moving down: after taking it out, its predecessor shifts up by one.
      beginMoveRows({}, from, from, {}, dest);
      // beginMoveRows() counts the target before the row is taken out, QList::move() after. For A
      // B C becoming B C A, A goes from 0 to dest 3, which is move(0, 2).
      _rows.move(from, dest - 1);
      endMoveRows();
      prevPos = dest - 1;
    }
    ++i;
  }
}

}  // namespace zelvo
