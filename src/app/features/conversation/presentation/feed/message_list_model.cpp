/*
 * Holds the feed's messages newest first, serves them to QML as roles, and turns each new list
 * into row removals, insertions, moves and changes instead of a model reset. setMessages() picks
 * applySorted(), a single merge pass for strictly descending ids, or applyGeneral() for other
 * orders. Both collect the rows whose look may have changed, and refreshRows() reports them once
 * row numbers are final. sameContent() decides whether two copies of a message are drawn alike.
 * data() reads the messages and the context through value(), with one extra last row while an
 * older page loads.
 */
#include "features/conversation/presentation/feed/message_list_model.h"

#include <QHash>
#include <algorithm>

#include "core/util/display_text.h"
#include "core/util/russian_plural.h"
#include "core/util/time_format.h"
#include "features/conversation/application/feed_merge.h"
#include "features/conversation/presentation/attachments/attachment_views.h"

namespace zelvo {

namespace {

// Copies of one text share their characters: equal without reading them.
bool sameText(const QString& a, const QString& b) {
  return a.size() == b.size() && (a.constData() == b.constData() || a == b);
}
bool sameText(const std::optional<QString>& a, const std::optional<QString>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || sameText(*a, *b);
}

// Holders of an optional part: std::optional or SharedOptional.
template <class Held>
bool sameUser(const Held& a, const Held& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  // What a role draws from a user has to be compared here; a field left out could change without
  // its row being refreshed.
  return a->id == b->id && sameText(a->name, b->name) && sameText(a->username, b->username) &&
         sameText(a->avatarUrl, b->avatarUrl);
}

bool samePoll(const SharedOptional<Poll>& a, const SharedOptional<Poll>& b) {
  // Past the has_value() check both sides are dereferenced, so two empty holders have to be
  // settled by this line.
  if (a.sharesWith(b)) return true;
  if (a.has_value() != b.has_value()) return false;
  if (a->question != b->question || a->closed != b->closed || a->totalVoters != b->totalVoters ||
      a->voted != b->voted || a->allowsMultiple != b->allowsMultiple || a->isQuiz != b->isQuiz ||
      a->myOptionIds != b->myOptionIds || a->options.size() != b->options.size())
    return false;
  // Options are compared by position, so the same options in another order count as a change and
  // redraw the poll.
  for (qsizetype i = 0; i < a->options.size(); ++i) {
    const PollOption& x = a->options.at(i);
    const PollOption& y = b->options.at(i);
    if (x.id != y.id || x.text != y.text || x.votes != y.votes || x.isCorrect != y.isCorrect) return false;
  }
  return true;
}

bool samePreview(const SharedOptional<LinkPreview>& a, const SharedOptional<LinkPreview>& b) {
  if (a.sharesWith(b)) return true;
  if (a.has_value() != b.has_value()) return false;
  return a->url == b->url && a->title == b->title && a->description == b->description && a->image == b->image;
}

bool sameAttachments(const QList<Attachment>& a, const QList<Attachment>& b) {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    const Attachment& x = a.at(i);
    const Attachment& y = b.at(i);
    if (x.id != y.id || x.kind != y.kind || x.url != y.url || x.thumbUrl != y.thumbUrl ||
        x.originalName != y.originalName || x.mime != y.mime || x.size != y.size || x.duration != y.duration)
      return false;
  }
  return true;
}

bool sameReactions(const QList<ReactionSummary>& a, const QList<ReactionSummary>& b) {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    if (a.at(i).emoji != b.at(i).emoji || a.at(i).count != b.at(i).count || a.at(i).reacted != b.at(i).reacted)
      return false;
  }
  return true;
}

bool strictlyDescending(const QList<Message>& list) {
  // Equal neighbours fail the test, so a true result also means that no id occurs twice.
  // applySorted() and its binary search rely on that. Empty and one-message lists pass.
  for (qsizetype i = 1; i < list.size(); ++i)
    if (list.at(i - 1).id <= list.at(i).id) return false;
  return true;
}

QVariant attachmentsOf(const Message& m) {
  QVariantList list;
  // Only the first ten are converted. With 13 attachments the row gets ten entries here, and
  // AttachmentsMoreRole sums up the other 3.
  const qsizetype shown = std::min<qsizetype>(m.attachments.size(), feed_rules::kShownAttachments);
  list.reserve(shown);
  for (qsizetype i = 0; i < shown; ++i) list.append(AttachmentViews::toVariant(m.attachments.at(i)));
  return list;
}

QVariant noUser() {
  QVariantMap map;
  // The keys are those of userMap(), so a delegate can read the fields of a missing contact
  // without meeting undefined values.
  map.insert(QStringLiteral("id"), 0.0);
  for (const char* key : {"name", "username", "initials", "avatarUrl"}) map.insert(QLatin1String(key), QString());
  return map;
}

QVariant userMap(const User& u) {
  QVariantMap map;
  // Ids go to QML as doubles, the number type of JavaScript, which holds whole numbers exactly up
  // to 2^53.
  map.insert(QStringLiteral("id"), double(u.id));
  map.insert(QStringLiteral("name"), ServiceText::forDisplay(u.name));
  map.insert(QStringLiteral("username"), u.username.value_or(QString()));
  map.insert(QStringLiteral("initials"), u.initials());
  map.insert(QStringLiteral("avatarUrl"), u.avatarUrl.value_or(QString()));
  return map;
}

QVariant previewOf(const Message& m) {
  QVariantMap map;
  if (!m.linkPreview) {
    // The same four keys as for a real preview, all empty, so bindings to them stay valid in rows
    // without one.
    for (const char* key : {"url", "title", "description", "image"}) map.insert(QLatin1String(key), QString());
    return map;
  }
  map.insert(QStringLiteral("url"), m.linkPreview->url);
  map.insert(QStringLiteral("title"), ServiceText::forDisplay(m.linkPreview->title));
  map.insert(QStringLiteral("description"), ServiceText::forDisplay(m.linkPreview->description.value_or(QString())));
  map.insert(QStringLiteral("image"), m.linkPreview->image.value_or(QString()));
  return map;
}

QVariant reactionsOf(const Message& m) {
  QVariantList list;
  const qsizetype shown = std::min<qsizetype>(m.reactions.size(), feed_rules::kShownReactions);
  list.reserve(shown);
  for (qsizetype i = 0; i < shown; ++i) {
    const ReactionSummary& r = m.reactions.at(i);
    QVariantMap item;
    // Shown cut; the whole text is what a tap toggles.
    item.insert(QStringLiteral("emoji"), r.emoji);
    item.insert(QStringLiteral("shown"), ServiceText::forDisplay(r.emoji, 8));
    item.insert(QStringLiteral("count"), countText(r.count));  // bounded by the reader
    item.insert(QStringLiteral("reacted"), r.reacted);
    list.append(item);
  }
  return list;
}

}  // namespace

MessageListModel::MessageListModel(QObject* parent) : QAbstractListModel(parent) {}

int MessageListModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  // The loading row comes after the oldest message, at index _messages.size(). With 40 messages it
  // is row 40, and the code below recognises it by that number.
  return int(_messages.size()) + (_loadingMore ? 1 : 0);
}

QHash<int, QByteArray> MessageListModel::roleNames() const {
  // These names are also the keys of the EntryRole map. A new role needs a line here and a case in
  // value(), and a case in blankEntry() too if its default is not an empty string.
  static const QHash<int, QByteArray> names{
      {KindRole, "kind"},
      {MessageIdRole, "messageId"},
      {ShowSeparatorRole, "showSeparator"},
      {DayLabelRole, "dayLabel"},
      {IsMineRole, "isMine"},
      {ShowAuthorRole, "showAuthor"},
      {LeadingRole, "leading"},
      {AuthorNameRole, "authorName"},
      {AuthorInitialsRole, "authorInitials"},
      {AuthorIdRole, "authorId"},
      {AuthorAvatarRole, "authorAvatar"},
      {ReadMarkRole, "readMark"},
      {HighlightedRole, "highlighted"},
      {HasThreadRole, "hasThread"},
      {CommentsLabelRole, "commentsLabel"},
      {IsStickerRole, "isSticker"},
      {BodyRole, "body"},
      {QuoteRole, "quote"},
      {ForwardedRole, "forwarded"},
      {EditedRole, "edited"},
      {TimeRole, "time"},
      {AttachmentsRole, "attachments"},
      {PollQuestionRole, "pollQuestion"},
      {ContactRole, "contact"},
      {LinkPreviewRole, "linkPreview"},
      {ReactionsRole, "reactions"},
      {SystemTextRole, "systemText"},
      {SystemIconRole, "systemIcon"},
      {SystemMissedRole, "systemMissed"},
      {SystemTurnedRole, "systemTurned"},
      {PinnedTargetRole, "pinnedTarget"},
      {HasContactRole, "hasContact"},
      {HasLinkPreviewRole, "hasLinkPreview"},
      {ReactionsMoreRole, "reactionsMore"},
      {AttachmentsMoreRole, "attachmentsMore"},
      {EntryRole, "entry"},
  };
  return names;
}

QVariantMap MessageListModel::blankEntry() {
  static const QVariantMap blank = [] {
    QVariantMap map;
    // The keys come from roleNames(), so the blank map covers the same roles as a real row. The
    // switch only picks defaults, whose types follow those value() returns, so a property keeps
    // its type when a row is a loading one.
    const QHash<int, QByteArray> names = MessageListModel().roleNames();
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
      QVariant v;
      switch (it.key()) {
        case MessageIdRole:
        case PinnedTargetRole:
          // No message and no pinned target: -1 as a double, the type in which value() returns
          // ids.
          v = -1.0;
          break;
        case AuthorIdRole:
          v = 0.0;
          break;
        case ReadMarkRole:
          v = -1;
          break;
        case LeadingRole:
          v = QStringLiteral("none");
          break;
        case AuthorInitialsRole:
          v = QStringLiteral("?");
          break;
        case ShowSeparatorRole:
        case IsMineRole:
        case ShowAuthorRole:
        case HighlightedRole:
        case HasThreadRole:
        case IsStickerRole:
        case ForwardedRole:
        case EditedRole:
        case SystemMissedRole:
        case SystemTurnedRole:
        case HasContactRole:
        case HasLinkPreviewRole:
          v = false;
          break;
        case AttachmentsRole:
        case ReactionsRole:
          v = QVariantList();
          break;
        case ContactRole:
          v = noUser();
          break;
        case LinkPreviewRole:
          v = previewOf(Message());
          break;
        case EntryRole:
          // The entry cannot contain itself, so this role gets no key in the map.
          continue;
        default:
          v = QString();
      }
      map.insert(QString::fromLatin1(it.value()), v);
    }
    return map;
  }();
  return blank;
}

QVariant MessageListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
  const int row = index.row();
  // A delegate can read a single role, or ask for EntryRole and get the whole row as one map keyed
  // by role name.
  if (role != EntryRole) return value(row, role);
  QVariantMap entry = blankEntry();
  if (row == _messages.size()) {
    // The loading row differs from the blank entry only in its kind. It has no message behind it,
    // so it must be answered before any message is looked up.
    entry.insert(QStringLiteral("kind"), QStringLiteral("loading"));
    return entry;
  }
  const QHash<int, QByteArray> names = roleNames();
  for (auto it = names.cbegin(); it != names.cend(); ++it)
    if (it.key() != EntryRole) entry.insert(QString::fromLatin1(it.value()), value(row, it.key()));
  return entry;
}

QVariant MessageListModel::value(int row, int role) const {
  if (row == _messages.size()) {
    // Treats the role numbers from KindRole up to EntryRole as one block. A role numbered after
    // EntryRole would come back empty for the loading row.
    if (role < KindRole || role >= EntryRole) return {};
    if (role == KindRole) return QStringLiteral("loading");
    return blankEntry().value(QString::fromLatin1(roleNames().value(role)));
  }
  const Message& m = _messages.at(row);
  const bool isGroup = !_ctx.isPrivate;
  switch (role) {
    case KindRole:
      return feed_rules::isSystem(m) ? QStringLiteral("system") : QStringLiteral("message");
    case MessageIdRole:
      return double(m.id);
    case ShowSeparatorRole:
      return feed_rules::showsDaySeparator(_messages, row);
    case DayLabelRole:
      return TimeFormat::dayLabel(m.createdAt);
    case IsMineRole:
      return feed_rules::isMine(m, _ctx.myId);
    case ShowAuthorRole:
      // A message without a user may still fall under showAuthor(), but it has no name to put
      // above the bubble.
      return feed_rules::showAuthor(m, _ctx) && m.user.has_value();
    case LeadingRole:
      switch (feed_rules::leading(_messages, row, _ctx)) {
        case feed_rules::Leading::None:
          return QStringLiteral("none");
        case feed_rules::Leading::Avatar:
          return QStringLiteral("avatar");
        case feed_rules::Leading::Empty:
          return QStringLiteral("empty");
      }
      return {};
    case AuthorNameRole:
      return m.user ? ServiceText::forDisplay(m.user->name) : QString();
    case AuthorInitialsRole:
      return m.user ? m.user->initials() : QStringLiteral("?");
    case AuthorIdRole:
      return m.user ? double(m.user->id) : 0.0;
    case AuthorAvatarRole:
      return m.user ? m.user->avatarUrl.value_or(QString()) : QString();
    case ReadMarkRole: {
      const auto mark = feed_rules::readMark(m, _ctx);
      // Three states in one number: -1 for no mark, 0 for sent but unread, 1 for read by the other
      // member.
      return mark ? (*mark ? 1 : 0) : -1;
    }
    case HighlightedRole:
      // With no highlight set this is false for each row, whatever the message's id.
      return _ctx.highlightId && *_ctx.highlightId == m.id;
    case HasThreadRole:
      return feed_rules::hasThreadButton(m);
    case CommentsLabelRole:
      return feed_rules::commentsLabel(m.commentsCount.value_or(0));
    case IsStickerRole:
      return m.isSticker();
    case BodyRole:
      // Shown whole; its direction controls end with their paragraph.
      return ServiceText::directionContained(m.body.value_or(QString()));
    case QuoteRole:
      return ServiceText::directionContained(m.quote.value_or(QString()));
    case ForwardedRole:
      return m.isForwarded;
    case EditedRole:
      return m.editedAt.has_value();
    case TimeRole:
      return TimeFormat::forMessage(m.createdAt);
    case AttachmentsRole:
      return attachmentsOf(m);
    case PollQuestionRole:
      return m.poll ? m.poll->question : QString();
    case ContactRole:
      return m.contact ? userMap(*m.contact) : noUser();
    case HasContactRole:
      return m.contact.has_value();
    case HasLinkPreviewRole:
      return m.linkPreview.has_value();
    case LinkPreviewRole:
      return previewOf(m);
    case ReactionsRole:
      return reactionsOf(m);
    case ReactionsMoreRole:
      return feed_rules::moreLabel(m.reactions.size(), feed_rules::kShownReactions);
    case AttachmentsMoreRole:
      return feed_rules::moreLabel(m.attachments.size(), feed_rules::kShownAttachments);
    case SystemTextRole:
      return feed_rules::isSystem(m) ? m.systemText(isGroup, _ctx.myId) : QString();
    case SystemIconRole:
      return feed_rules::iconFor(m.event.value_or(QString()));
    case SystemMissedRole:
      return m.isMissedCallFor(_ctx.myId, isGroup);
    case SystemTurnedRole:
      return m.callIsOver();
    case PinnedTargetRole: {
      const auto target = m.pinnedTargetId();
      return target ? double(*target) : -1.0;
    }
    default:
      return {};
  }
}

// Everything value() draws from a message has to be covered here, or its change would not reach
// the view. A zero fingerprint settles nothing, and different fingerprints do not prove a
// difference either: both cases go on to the field by field comparison.
bool MessageListModel::sameContent(const Message& a, const Message& b) {
  // Two copies of one service record: equal digests settle it.
  if (a.fingerprint != 0 && a.fingerprint == b.fingerprint && a.id == b.id) return true;
  // Cheap fields first; copies of one message share their texts and lists,
  // which the comparisons below find at once.
  if (a.id != b.id || a.conversationId != b.conversationId || a.isForwarded != b.isForwarded ||
      a.commentsCount != b.commentsCount || a.editedAt.has_value() != b.editedAt.has_value() ||
      a.pinnedAt.has_value() != b.pinnedAt.has_value() || a.reactions.size() != b.reactions.size() ||
      a.attachments.size() != b.attachments.size() || a.user.has_value() != b.user.has_value())
    return false;
  if (!sameText(a.body, b.body) || !sameText(a.quote, b.quote) || !sameText(a.event, b.event)) return false;
  // Lists sharing one buffer are equal, so the element by element comparison runs only for
  // separate buffers. Their sizes were already found equal above.
  if (a.reactions.constData() != b.reactions.constData() && !sameReactions(a.reactions, b.reactions)) return false;
  if (a.attachments.constData() != b.attachments.constData() && !sameAttachments(a.attachments, b.attachments))
    return false;
  if (!sameUser(a.user, b.user) || !(a.contact.sharesWith(b.contact) || sameUser(a.contact, b.contact)) || !samePreview(a.linkPreview, b.linkPreview) ||
      !samePoll(a.poll, b.poll) || a.eventPayload != b.eventPayload)
    return false;
  return a.createdAt == b.createdAt && a.editedAt == b.editedAt && a.pinnedAt == b.pinnedAt;
}

int MessageListModel::indexOfId(double id) const {
  // The list may be in any order, so it is searched from the newest row on. The result is a row
  // number, or -1 for a message that is not loaded.
  const qint64 wanted = qint64(id);
  for (qsizetype i = 0; i < _messages.size(); ++i)
    if (_messages.at(i).id == wanted) return int(i);
  return -1;
}

void MessageListModel::setMessages(const QList<Message>& messages, bool loadingMore) {
  // The order of steps matters. A finished loading row leaves first, then the messages change,
  // then a new loading row is added, and changed rows are reported last. Between the steps
  // rowCount() has to agree with what the view was told, so _loadingMore is switched inside the
  // begin and end calls.
  const int before = rowCount();
  const bool wasLoading = _loadingMore;
  if (wasLoading && !loadingMore) {
    beginRemoveRows({}, int(_messages.size()), int(_messages.size()));
    _loadingMore = false;
    endRemoveRows();
  }
  // Ids of rows whose neighbours changed, resolved to rows at the end.
  QSet<int> touched;
  // Whether the held rows are in id order is known from the last update.
  if (_sorted && strictlyDescending(messages)) {
    // Both lists descend, so the result does too and _sorted stays true.
    applySorted(messages, touched);
  } else {
    applyGeneral(messages, touched);
    // Tested on the rows now held, so one unordered list does not keep later ordered ones from the
    // merge pass.
    _sorted = strictlyDescending(_messages);
  }
  if (!wasLoading && loadingMore) {
    beginInsertRows({}, int(_messages.size()), int(_messages.size()));
    _loadingMore = true;
    endInsertRows();
  }
  refreshRows(touched);
  // The count alone can miss a change: 40 messages with a loading row and 41 messages without one
  // are both 41 rows. Hence the flag is compared as well.
  if (before != rowCount() || wasLoading != _loadingMore) emit countChanged();
}

void MessageListModel::applySorted(const QList<Message>& next, QSet<int>& touched) {
  // Rows whose neighbours change are noted by id and found once the pass is done.
  QList<qint64> ids;
  auto touch = [&](qsizetype row) {
    // Rows outside the list are ignored, so callers may name the neighbours of the first and last
    // rows without checking.
    if (row >= 0 && row < _messages.size()) ids.append(_messages.at(row).id);
  };
  qsizetype i = 0;  // row in _messages
  qsizetype j = 0;  // position in next
  // Rows before i already match the entries of next before j. Held 9, 7, 5 against next 10, 9, 5,
  // 4: 10 is inserted at row 0, 9 is compared, 7 is removed, 5 is compared and 4 is added at the
  // end.
  while (i < _messages.size() || j < next.size()) {
    if (i < _messages.size() && (j >= next.size() || _messages.at(i).id > next.at(j).id)) {
      // Both lists descend, so a held id above next's current one cannot come later in next: it is
      // gone. Adjacent rows of this kind leave in one removal.
      qsizetype end = i;
      while (end < _messages.size() && (j >= next.size() || _messages.at(end).id > next.at(j).id)) ++end;
      beginRemoveRows({}, int(i), int(end - 1));
      _messages.remove(i, end - i);
      endRemoveRows();
      // The rows on both sides of the gap are neighbours now, which can change a day separator or
      // an avatar slot.
      touch(i - 1);
      touch(i);
    } else if (i >= _messages.size() || next.at(j).id > _messages.at(i).id) {
      // Collects the new ids above the held one, so a whole page goes in as one insertion. Held 5
      // against next 8, 7, 5 gives a run of 2. Once the held rows are used up, all the rest is the
      // run.
      qsizetype end = j;
      const bool atEnd = i >= _messages.size();
      const qint64 stop = atEnd ? 0 : _messages.at(i).id;
      while (end < next.size() && (atEnd || next.at(end).id > stop)) ++end;
      const qsizetype run = end - j;
      if (atEnd) feed::makeRoomForOlder(_messages, run);
      beginInsertRows({}, int(i), int(i + run - 1));
      // Blank messages open the gap with one shift of the tail, then the copy fills it. Both
      // happen before endInsertRows(), after which the view may read the new rows.
      _messages.insert(i, run, Message());
      std::copy(next.begin() + j, next.begin() + end, _messages.begin() + i);
      endInsertRows();
      touch(i - 1);
      // The inserted rows are read afresh by the view anyway; only the old rows on either side
      // need a refresh.
      touch(i + run);
      i += run;
      j = end;
    } else {
      if (!sameContent(_messages.at(i), next.at(j))) {
        _messages[i] = next.at(j);
        // The newer row i - 1 compares its day with this message's time, and the older row i + 1
        // chooses its avatar slot by this message's author, so both may look different.
        touch(i - 1);
        touch(i);
        touch(i + 1);
      } else if (_messages.at(i).fingerprint != next.at(j).fingerprint) {
        // Drawn the same: the newer copy is kept silently, so its digest settles the next sync.
        _messages[i] = next.at(j);
      }
      ++i;
      ++j;
    }
  }
  // The list is now strictly descending: binary search each id.
  for (qint64 id : ids) {
    // The comparison is reversed because ids fall as rows rise. A noted id may have been removed
    // later in the pass; it is then not found and skipped.
    auto it = std::lower_bound(_messages.cbegin(), _messages.cend(), id,
                               [](const Message& m, qint64 v) { return m.id > v; });
    if (it != _messages.cend() && it->id == id) touched.insert(int(it - _messages.cbegin()));
  }
}

// Works for any order and for repeated ids: drops the rows missing from next, makes row j hold
// next's entry j one after another, then cuts the tail. Held 1, 2, 3 against next 3, 1, 4: 2 is
// removed, 3 moves to row 0, 1 stays and 4 is inserted at row 2.
void MessageListModel::applyGeneral(const QList<Message>& next, QSet<int>& touched) {
  QSet<qint64> keep;
  keep.reserve(next.size());
  for (const Message& m : next) keep.insert(m.id);
  QSet<qint64> touchedIds;
  auto touchRow = [&](qsizetype row) {
    if (row >= 0 && row < _messages.size()) touchedIds.insert(_messages.at(row).id);
  };
  // Runs from the end, so a removal does not shift the rows still to be visited.
  for (qsizetype i = _messages.size() - 1; i >= 0; --i) {
    if (keep.contains(_messages.at(i).id)) continue;
    beginRemoveRows({}, int(i), int(i));
    _messages.removeAt(i);
    endRemoveRows();
    touchRow(i - 1);
    touchRow(i);
  }
  for (qsizetype j = 0; j < next.size(); ++j) {
    const Message& m = next.at(j);
    if (j < _messages.size() && _messages.at(j).id == m.id) {
      if (!sameContent(_messages.at(j), m)) {
        _messages[j] = m;
        touchedIds.insert(m.id);
        touchRow(j - 1);
        touchRow(j + 1);
      } else if (_messages.at(j).fingerprint != m.fingerprint) {
        // Looks the same, so no row is reported; only the stored copy and its fingerprint are
        // renewed.
        _messages[j] = m;
      }
      continue;
    }
    qsizetype from = -1;
    // Rows up to j - 1 are settled and row j holds another id, so the search starts after j.
    for (qsizetype k = j + 1; k < _messages.size(); ++k) {
      if (_messages.at(k).id == m.id) {
        from = k;
        break;
      }
    }
    if (from >= 0) {
      // The old neighbours are noted before the move, while the row number still points at them.
      // The new ones are noted after it.
      touchRow(from - 1);
      touchRow(from + 1);
      // The row moves up, since from is greater than j. In that direction Qt's destination is the
      // final row itself, with no offset to add.
      beginMoveRows({}, int(from), int(from), {}, int(j));
      _messages.move(from, j);
      endMoveRows();
      // The new copy is stored without a comparison, and the row is reported as changed in any
      // case.
      _messages[j] = m;
      touchedIds.insert(m.id);
    } else {
      beginInsertRows({}, int(j), int(j));
      _messages.insert(j, m);
      endInsertRows();
    }
    touchRow(j - 1);
    touchRow(j + 1);
  }
  // Rows beyond the new list (duplicates in the old one) go.
  if (_messages.size() > next.size()) {
    // Held 5, 5, 3 against next 5, 3: moving 3 up to row 1 leaves 5, 3, 5, and the last row is cut
    // here.
    beginRemoveRows({}, int(next.size()), int(_messages.size() - 1));
    _messages.resize(next.size());
    endRemoveRows();
  }
  if (touchedIds.isEmpty()) return;
  // The order is not known to be sorted, so one pass over the rows turns ids into row numbers. An
  // id that occurs twice marks both its rows.
  for (qsizetype i = 0; i < _messages.size(); ++i)
    if (touchedIds.contains(_messages.at(i).id)) touched.insert(int(i));
}

void MessageListModel::refreshRows(const QSet<int>& rows) {
  if (rows.isEmpty()) return;
  QList<int> sorted(rows.begin(), rows.end());
  std::sort(sorted.begin(), sorted.end());
  // Neighbouring rows go out as one range each.
  qsizetype start = 0;
  // One step past the end closes the last range. Rows 2, 3, 4 and 9 are sent as 2 to 4 and 9 to 9.
  for (qsizetype k = 1; k <= sorted.size(); ++k) {
    if (k == sorted.size() || sorted.at(k) != sorted.at(k - 1) + 1) {
      const int first = sorted.at(start);
      // Keeps the range within the messages: the loading row shows nothing that could need a
      // refresh.
      const int last = std::min(sorted.at(k - 1), int(_messages.size()) - 1);
      // No roles are named, which in Qt means that all of them may have changed, EntryRole
      // included.
      if (first <= last) emit dataChanged(index(first), index(last));
      start = k;
    }
  }
}

void MessageListModel::setContext(const FeedContext& context) {
  if (context == _ctx) return;
  const FeedContext old = _ctx;
  // Stored before any signal goes out, because the view reads the roles again while dataChanged is
  // being handled.
  _ctx = context;
  if (_messages.isEmpty()) return;
  const bool onlyMarks = old.myId == context.myId && old.isPrivate == context.isPrivate &&
                         old.readMarks == context.readMarks;
  if (!onlyMarks) {
    emit dataChanged(index(0), index(int(_messages.size()) - 1));
    return;
  }
  QSet<int> rows;
  if (old.highlightId != context.highlightId) {
    for (qsizetype i = 0; i < _messages.size(); ++i) {
      const qint64 id = _messages.at(i).id;
      // Both the row that loses the highlight and the one that gains it have to be redrawn.
      if ((old.highlightId && *old.highlightId == id) || (context.highlightId && *context.highlightId == id))
        rows.insert(int(i));
    }
  }
  if (old.peerLastReadId != context.peerLastReadId) {
    const qint64 lo = std::min(old.peerLastReadId, context.peerLastReadId);
    const qint64 hi = std::max(old.peerLastReadId, context.peerLastReadId);
    for (qsizetype i = 0; i < _messages.size(); ++i) {
      const qint64 id = _messages.at(i).id;
      // A step from 50 to 53 changes the marks of 51, 52 and 53 only; 50 was read before as well.
      // Taking the smaller and larger value makes this hold for a step back too.
      if (id > lo && id <= hi) rows.insert(int(i));
    }
  }
  // Rows found by both searches are in the set once, so they are reported once.
  refreshRows(rows);
}

}  // namespace zelvo
