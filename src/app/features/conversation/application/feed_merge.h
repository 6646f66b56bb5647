#pragma once

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

#include "core/models/message.h"
#include "features/conversation/data/message_page.h"

// The feed's pure rules: how pages merge into the held list and what a
// realtime event of the conversation's channel asks for. The held list is
// newest first by id; no id ever occurs twice in a list these return, ids in
// `removed` never come back, and within the span a page covers the list
// holds what that page said, whatever it held before.
namespace zelvo::feed {

struct SyncResult {
  QList<Message> messages;  // the value forms only
  bool reached = true;      // the page reaches the newest shown message
  bool hadNewer = false;
  int newer = 0;            // how many went in front
  bool whole = false;       // the list is the page now: its cursor is the list's
};

// The newest page onto the held list: when the page reaches the newest shown
// message (or the list is empty) its newer messages go in front; otherwise
// only shown copies are replaced, so no gap hides between them.
// Within the span the page covers (from its oldest message up) held messages
// it no longer lists go, except those in `keep` (placed while the page was
// on its way). `newer` counts the messages above the newest one kept.
SyncResult mergeLatest(const QList<Message>& current, const MessagePage& page, const QSet<qint64>& removed,
                       const QSet<qint64>& keep = {});
// An older page behind the held messages; only messages older than the
// oldest held one are taken.
QList<Message> appendOlder(const QList<Message>& current, const QList<Message>& older, const QSet<qint64>& removed);
// Copies replaced by id; unknown ids change nothing.
QList<Message> replaceCopies(const QList<Message>& current, const QList<Message>& fresh);
// In place of its copy, else into id order (the top for a new message).
QList<Message> placeMessage(const QList<Message>& current, const Message& message);
// The same rules applied to a list held only here, changed in place: no copy
// of the whole list when it is not shared (the hot paths of a long feed).
SyncResult mergeLatestInto(QList<Message>& list, const MessagePage& page, const QSet<qint64>& removed,
                           const QSet<qint64>& keep = {});
// A page around a held message: between its oldest and newest message (as
// far as the list reaches) the list takes what it lists, nothing else but
// `keep`.
void replaceSpanInto(QList<Message>& list, const QList<Message>& page, const QSet<qint64>& removed,
                     const QSet<qint64>& keep = {});
void appendOlderInto(QList<Message>& list, const QList<Message>& older, const QSet<qint64>& removed);
// Room for `more` messages at the end, taken for a long history at once: a
// list of thousands that grows by doubling copies itself into new memory,
// and the frame its page comes in stalls (30-45 ms at 4,000 messages). Room
// not yet written costs address space only. Nothing for an empty list.
void makeRoomForOlder(QList<Message>& list, qsizetype more);
void replaceCopiesInto(QList<Message>& list, const QList<Message>& fresh);
// True when the message was new to the list.
bool placeInto(QList<Message>& list, const Message& message);
bool removeInto(QList<Message>& list, qint64 id);

// A page's list with removed ids and repeats dropped.
QList<Message> withoutRemoved(const QList<Message>& messages, const QSet<qint64>& removed);
// A page as the feed of the conversation takes it: its own messages only
// (one without a readable conversation id counts as its own),
// each id once (the first copy), newest first, at most `limit` of them (the
// newest; the page then has more, from the oldest kept). 0: no limit.
MessagePage pageOf(MessagePage page, qint64 conversationId, qsizetype limit = 0);

// What an event asks of the feed.
struct EventAction {
  enum class Kind { None, Sync, Updated, Remove, Typing, Read };
  Kind kind = Kind::None;
  std::optional<qint64> id;  // Updated (when an integer), Remove, Read (the mark)
};
// me: the signed-in user's id.
EventAction classify(const QString& event, const QJsonObject& data, std::optional<qint64> me);

}  // namespace zelvo::feed
