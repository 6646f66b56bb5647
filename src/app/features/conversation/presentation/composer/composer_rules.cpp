/*
 * Holds the composer's decisions as free functions that keep no state besides constant tables. For
 * mentions, mentionQuery() finds the text being typed after "@", mentionCandidates() filters
 * members by it, and applyMention() runs mentionQuery() again on the current text and caret before
 * replacing the query. The other functions choose reply and error texts, map keys to actions, join
 * restored text and translate attach sources to and from their keys.
 */
#include "features/conversation/presentation/composer/composer_rules.h"

#include <stdexcept>

#include "core/network/api_exception.h"
#include "core/network/failure_text.h"

namespace zelvo::composer {

namespace {

// ASCII only: an accented or Cyrillic letter ends the run. mentionCandidates() relies on this for
// its prefix test.
bool isWordUnit(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}

}  // namespace

std::optional<MentionMatch> mentionQuery(const QString& beforeCaret) {
  // Walk back over at most 32 word characters; the one before them must be "@".
  const int end = int(beforeCaret.size());
  // The loop may take a 33rd character, which is how an overlong run is told from one of exactly
  // 32.
  int i = end;
  while (i > 0 && end - i <= kMaxQueryLength && isWordUnit(beforeCaret.at(i - 1))) --i;
  // A longer run leaves a word character, not "@", before its last 32.
  if (end - i > kMaxQueryLength) return std::nullopt;
  // The test for 0 comes first, since there is no character before the start of the text.
  if (i == 0 || beforeCaret.at(i - 1) != QLatin1Char('@')) return std::nullopt;
  // For "hi @an" the walk stops at 4, giving start 3 and query "an". A lone "@" matches with an
  // empty query.
  return MentionMatch{i - 1, beforeCaret.mid(i)};
}

QList<ConversationMember> mentionCandidates(const QList<ConversationMember>& members, const QString& query,
                                            int limit) {
  QList<ConversationMember> out;
  const QString q = query.toLower();
  for (const ConversationMember& m : members) {
    if (out.size() >= limit) break;
    // An absent user name counts as empty text, so the display name decides for a non-empty query.
    const QString username = m.user.username.value_or(QString());
    // The query is ASCII, so a case-blind prefix test equals comparing the
    // lower-cased texts, without copying them.
    if (username.startsWith(q, Qt::CaseInsensitive) || m.user.name.startsWith(q, Qt::CaseInsensitive)) out.append(m);
  }
  return out;
}

std::optional<Edit> applyMention(const QString& text, int caret, const std::optional<QString>& username) {
  if (!username || username->isEmpty()) return std::nullopt;
  // left() returns the whole text for a negative or too large length, so a bad caret must be
  // stopped here.
  if (caret < 0 || caret > text.size()) return std::nullopt;
  const std::optional<MentionMatch> match = mentionQuery(text.left(caret));
  if (!match) return std::nullopt;
  Edit edit;
  const QString inserted = QLatin1Char('@') + *username + QLatin1Char(' ');
  edit.text = text.left(match->start) + inserted + text.mid(caret);
  // With "hi @an!", caret 6 and user name "anna", the text becomes "hi @anna !" and the caret 3 +
  // 6 = 9, just after the blank.
  edit.caret = int(match->start + inserted.size());
  return edit;
}

QString chipInitial(const ConversationMember& member) { return member.user.initials(); }

QString chipLabel(const ConversationMember& member) {
  const QString username = member.user.username.value_or(QString());
  return QLatin1Char('@') + (username.isEmpty() ? member.user.name : username);
}

QString quoteFor(const Message& target) {
  if (target.body && !target.body->isEmpty()) return *target.body;
  return target.previewText();
}

QString replyLine(const Message& target) { return quoteFor(target); }

QString replyAuthor(const Message& target) {
  return target.user ? target.user->name : QStringLiteral("Ответ");
}

QString cutText(const QString& text, int limit) {
  // The ellipsis is not counted in the limit, so a cut text can be limit + 1 units long.
  if (text.size() <= limit) return text;
  int cut = limit;
  // Never leave half of a surrogate pair behind.
  if (cut > 0 && text.at(cut - 1).isHighSurrogate()) --cut;
  return text.left(cut) + QStringLiteral("…");
}

QString errorDescription(std::exception_ptr error) {
  if (!error) return {};
  return describeFailure(error, QStringLiteral("неизвестная ошибка"));
}

QString sendErrorText(std::exception_ptr error) {
  // Rethrowing is how the stored exception's type is found, and it needs a non-null pointer. An
  // ApiException supplies the whole text, without prefix or cut; other errors fall through to the
  // line below.
  if (error) {
    try {
      std::rethrow_exception(error);
    } catch (const ApiException& e) {
      return e.message();
    } catch (...) {
    }
  }
  return QStringLiteral("Не удалось отправить: ") + cutText(errorDescription(error), kSendErrorLimit);
}

KeyAction keyAction(int key, Qt::KeyboardModifiers modifiers, bool editing) {
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return KeyAction::Field;
  // Return with one of these modifiers stays with the field. The keypad modifier is not among
  // them, so the keypad's Enter submits too.
  if (modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) return KeyAction::Field;
  return editing ? KeyAction::SubmitEdit : KeyAction::Send;
}

// Restoring "a" before "b" gives "a", a line break and "b", with the caret at 3, the end of the
// joined text.
Edit restoreBefore(const QString& restored, const QString& current) {
  if (current.isEmpty()) return {restored, int(restored.size())};
  const QString text = restored + QLatin1Char('\n') + current;
  return {text, int(text.size())};
}

const QList<AttachEntry>& attachEntries() {
  // Built on the first call and kept, so the returned reference stays valid. The first text of
  // each entry must be spelled as in kSourceKeys for attachSourceFromKey() to find it.
  static const QList<AttachEntry> entries{
      {QStringLiteral("gallery"), QStringLiteral("image"), QStringLiteral("Фото")},
      {QStringLiteral("video"), QStringLiteral("video"), QStringLiteral("Видео")},
      {QStringLiteral("file"), QStringLiteral("file"), QStringLiteral("Файл")},
      {QStringLiteral("poll"), QStringLiteral("poll"), QStringLiteral("Опрос")},
      {QStringLiteral("contact"), QStringLiteral("user"), QStringLiteral("Контакт")},
  };
  return entries;
}

namespace {
// Indexed by the value of AttachSource, so the order must match the enum: "videoNote" at 3 is
// VideoNote.
const char* const kSourceKeys[] = {"gallery", "camera", "video", "videoNote", "poll", "contact", "file"};
}

QString attachSourceName(AttachSource source) {
  return QStringLiteral("_AttachSource.") + QLatin1String(kSourceKeys[int(source)]);
}

std::optional<AttachSource> attachSourceFromKey(const QString& key) {
  // The bound equals the length of kSourceKeys; a new source needs the enum, the table and this
  // number changed together. The match is exact and takes the bare key, not the prefixed form from
  // attachSourceName().
  for (int i = 0; i < 7; ++i)
    if (key == QLatin1String(kSourceKeys[i])) return AttachSource(i);
  return std::nullopt;
}

}  // namespace zelvo::composer
