#pragma once

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

#include "core/models/message.h"
#include "features/conversation/data/message_page.h"

// The feed's pure rules: how pages merge into the held list and what a
// realtime event of the conversation's channel asks for. No id ever occurs
// twice in a list these return, and ids in `removed` never come back.
namespace zelvo::feed {

struct SyncResult {
  QList<Message> messages;  // the value forms only
  bool reached = true;      // the page reaches the newest shown message
  bool hadNewer = false;
  int newer = 0;            // how many went in front
};

// The newest page onto the held list: when the page reaches the newest shown
// message (or the list is empty) its newer messages go in front; otherwise
// only shown copies are replaced, so no gap hides between them.
SyncResult mergeLatest(const QList<Message>& current, const MessagePage& page, const QSet<qint64>& removed);
// An older page behind the held messages; ids already held are skipped.
QList<Message> appendOlder(const QList<Message>& current, const QList<Message>& older, const QSet<qint64>& removed);
// Copies replaced by id; unknown ids change nothing.
QList<Message> replaceCopies(const QList<Message>& current, const QList<Message>& fresh);
// In place of its copy, else into id order (the top for a new message).
QList<Message> placeMessage(const QList<Message>& current, const Message& message);
// The same rules applied to a list held only here, changed in place: no copy
// of the whole list when it is not shared (the hot paths of a long feed).
SyncResult mergeLatestInto(QList<Message>& list, const MessagePage& page, const QSet<qint64>& removed);
void appendOlderInto(QList<Message>& list, const QList<Message>& older, const QSet<qint64>& removed);
void replaceCopiesInto(QList<Message>& list, const QList<Message>& fresh);
// True when the message was new to the list.
bool placeInto(QList<Message>& list, const Message& message);
bool removeInto(QList<Message>& list, qint64 id);

// A page's list with removed ids and repeats dropped.
QList<Message> withoutRemoved(const QList<Message>& messages, const QSet<qint64>& removed);

// What an event asks of the feed.
struct EventAction {
  enum class Kind { None, Sync, Updated, Remove, Typing, Read };
  Kind kind = Kind::None;
  std::optional<qint64> id;  // Updated (when an integer), Remove, Read (the mark)
};
// me: the signed-in user's id.
EventAction classify(const QString& event, const QJsonObject& data, std::optional<qint64> me);

}  // namespace zelvo::feed
