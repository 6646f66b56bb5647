#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <exception>
#include <optional>

#include "core/models/conversation_member.h"
#include "core/models/message.h"
#include "core/widgets/kit/input_limits.h"

namespace zelvo::composer {

inline constexpr int kMaxCandidates = 6;
inline constexpr int kMaxQueryLength = 32;
inline constexpr int kSendErrorLimit = 120;
inline constexpr qint64 kTypingIntervalUs = 2'000'000;
inline constexpr int kDraftDelayMs = 900;
inline constexpr int kContactSearchDelayMs = 350;
inline constexpr int kContactMinLength = 2;
// The longest message body the field takes, in user-perceived characters.
// The service names no limit of its own; this bound keeps a paste of
// megabytes from ever reaching the text item.
inline constexpr int kMaxBodyCharacters = input_limits::kMessageBody;

// "@" and up to 32 letters, digits or underscores ending exactly at the end
// of the text before the caret.
struct MentionMatch {
  int start = 0;  // index of the "@"
  QString query;  // the part after "@", as typed
};
std::optional<MentionMatch> mentionQuery(const QString& beforeCaret);

// The first six members whose user name or name starts with the query,
// compared lower-cased, in the list's order.
QList<ConversationMember> mentionCandidates(const QList<ConversationMember>& members, const QString& query,
                                            int limit = kMaxCandidates);

// A chosen suggestion: the query from its "@" up to the caret becomes "@",
// the user name and a blank; the text after the caret stays.
struct Edit {
  QString text;
  int caret = 0;
  bool operator==(const Edit&) const = default;
};
std::optional<Edit> applyMention(const QString& text, int caret, const std::optional<QString>& username);

// The chip of a suggestion: the initial and "@" + user name (or name).
QString chipInitial(const ConversationMember& member);
QString chipLabel(const ConversationMember& member);

// The quote of a reply: the target's body, else its one-line preview.
QString quoteFor(const Message& target);
// The reply and editing bars' second line.
QString replyLine(const Message& target);
QString replyAuthor(const Message& target);

// The snack bar of a failed send.
QString sendErrorText(std::exception_ptr error);
// The text of an error for the debug line.
QString errorDescription(std::exception_ptr error);
// Keeps at most `limit` UTF-16 units without splitting a surrogate pair,
// then "…" when something was cut.
QString cutText(const QString& text, int limit);

// What a key press in the field does.
enum class KeyAction { Field, Send, SubmitEdit };
KeyAction keyAction(int key, Qt::KeyboardModifiers modifiers, bool editing);

// A text taken from the field goes back before what is there now.
Edit restoreBefore(const QString& restored, const QString& current);

// The attach menu, in its order.
struct AttachEntry {
  QString source;  // "gallery", "video", "file", "poll", "contact"
  QString icon;
  QString label;
};
const QList<AttachEntry>& attachEntries();

// Every attach source; the menu offers five of them.
enum class AttachSource { Gallery, Camera, Video, VideoNote, Poll, Contact, File };
QString attachSourceName(AttachSource source);  // "_AttachSource.gallery"
std::optional<AttachSource> attachSourceFromKey(const QString& key);

}  // namespace zelvo::composer
