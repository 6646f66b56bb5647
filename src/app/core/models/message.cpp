/*
 * Builds messages, reactions and link previews from JSON records and derives Russian display text
 * from them. Message::fromJson reads the keys through one FieldReader and hands nested objects to
 * the parsers of their own types. The other Message methods work on the parsed fields alone and
 * change nothing. A present event takes precedence: previewText passes such a message to
 * systemText and looks at poll, body and attachments only when there is none.
 */
#include "core/models/message.h"

#include "core/models/json_fields.h"
#include "core/util/display_text.h"

namespace zelvo {

namespace {

// Matched as a prefix, so an unfamiliar "call_" event still counts as a call and gets generic
// wording.
const QLatin1String kCallPrefix("call_");

// A payload number cut to an integer; anything else counts as absent.
std::optional<qint64> payloadNumber(const QJsonObject& payload, QLatin1String key) {
  // A missing key yields an Undefined value, which is not a number and so gives none; 12.9 gives
  // 12.
  return json::asTruncatedNumber(payload.value(key));
}

// Pads but never cuts: 5 becomes "05", 42 stays as it is.
QString twoDigits(qint64 v) { return QString::number(v).rightJustified(2, u'0'); }

// "m:ss" under an hour, "h:mm:ss" from one on.
QString formatDuration(qint64 seconds) {
  if (seconds < 0) seconds = 0;  // a negative duration is a service fault, not a time
  // 3725 seconds give 1 hour, 125 / 60 = 2 minutes and 5 seconds, so "1:02:05"; 65 seconds give
  // "1:05".
  const qint64 hours = seconds / 3600;
  const qint64 minutes = (seconds % 3600) / 60;
  const qint64 rest = seconds % 60;
  if (hours > 0)
    return QString::number(hours) + u':' + twoDigits(minutes) + u':' + twoDigits(rest);
  return QString::number(minutes) + u':' + twoDigits(rest);
}

}  // namespace

std::optional<LinkPreview> LinkPreview::fromJson(const QJsonValue& json) {
  // An absent or null key arrives here as Undefined and ends as no preview.
  if (!json.isObject()) return std::nullopt;
  static const json::KeyTable keys{"url", "title", "description", "image"};
  // The reader keeps a reference to the object, so this copy needs a name and must outlive r.
  const QJsonObject o = json.toObject();
  json::FieldReader r(o, keys);
  std::optional<QString> url = r.optionalString("url");
  std::optional<QString> title = r.optionalString("title");
  // Both were read as optional, which never fails the reader, so the pair has to be checked by
  // hand.
  if (!url || !title) return std::nullopt;
  std::optional<QString> description = r.optionalString("description", json::kMaxTextUnits);
  std::optional<QString> image = r.optionalString("image");
  return LinkPreview{std::move(*url), std::move(*title), std::move(description), std::move(image)};
}

std::optional<ReactionSummary> ReactionSummary::fromJson(const QJsonObject& json) {
  static const json::KeyTable keys{"emoji", "count", "reacted"};
  json::FieldReader r(json, keys);
  ReactionSummary s;
  // The emoji is what a summary is of; without it there is nothing to show.
  s.emoji = r.requiredString("emoji");
  // 2.7 is kept as 2, and 3000000000 is clamped to 2147483647.
  s.count = r.countOr("count");
  s.reacted = r.boolOr("reacted", false);
  // One check at the end is enough: once "emoji" fails, the later reads do nothing.
  if (!r.ok()) return std::nullopt;
  return s;
}

std::optional<Message> Message::fromJson(const QJsonObject& json) {
  // Listed in the order of the reads below, so each read finds its key in the next slot. A read
  // out of that order takes the slower search; keep the two in step when adding a field.
  static const json::KeyTable keys{
      "id", "conversation_id", "user", "body", "quote", "created_at", "edited_at",
      "event", "event_payload", "is_forwarded", "poll", "pinned_at", "link_preview",
      "contact", "comments_count", "attachments", "reactions"};
  json::FieldReader r(json, keys);
  Message m;
  m.id = r.requiredInt("id");
  // Leaves before the nested records are parsed and the whole object is hashed.
  if (!r.ok()) return std::nullopt;
  // Everything but the id takes its default when it cannot be read: one odd
  // field must neither drop the message nor the page that carries it.
  m.conversationId = r.optionalId("conversation_id").value_or(0);
  m.user = r.optionalRecord<User>("user");
  m.body = r.optionalString("body", json::kMaxTextUnits);
  m.quote = r.optionalString("quote", json::kMaxTextUnits);
  m.createdAt = r.lenientTime("created_at").value_or(QDateTime());
  m.editedAt = r.lenientTime("edited_at");
  m.event = r.optionalString("event");
  m.eventPayload = r.optionalObject("event_payload");
  m.isForwarded = r.boolOr("is_forwarded", false);
  m.poll = r.optionalRecord<Poll>("poll");
  m.pinnedAt = r.lenientTime("pinned_at");
  m.linkPreview = LinkPreview::fromJson(r.value("link_preview"));
  m.contact = r.optionalRecord<User>("contact");
  // Stays optional, so an absent count can be told from a count of 0.
  m.commentsCount = r.optionalCount("comments_count");
  m.attachments = r.recordList<Attachment>("attachments");
  m.reactions = r.recordList<ReactionSummary>("reactions");
  // Hashes the whole object, so a change in a key that is not read above also changes the digest.
  // The seed is fixed to keep digests of equal records comparable.
  m.fingerprint = qHash(json, 1);
  return m;
}

bool Message::isCallEvent() const { return event && event->startsWith(kCallPrefix); }

bool Message::callIsOver() const {
  return isCallEvent() && *event != QLatin1String("call_started");
}

// The author of a call event is the caller, so the call is missed for everyone else. A declined
// call counts too, and with myId or the author unknown the answer is true.
bool Message::isMissedCallFor(std::optional<qint64> myId, bool isGroup) const {
  if (isGroup) return false;
  if (!event || (*event != QLatin1String("call_missed") && *event != QLatin1String("call_declined")))
    return false;
  return !(myId && user && user->id == *myId);
}

std::optional<qint64> Message::pinnedTargetId() const {
  // The payload is tested last but before it is dereferenced below.
  if (!event || *event != QLatin1String("pinned") || !eventPayload) return std::nullopt;
  return payloadNumber(*eventPayload, QLatin1String("message_id"));
}

bool Message::isSticker() const {
  // The size test comes first because front() needs a non-empty list. A body of blanks alone is
  // still a body here, though previewText ignores it.
  return attachments.size() == 1 && attachments.front().isSticker() && (!body || body->isEmpty());
}

QString Message::previewText(bool isGroup, std::optional<qint64> myId) const {
  if (event) {
    const QString text = systemText(isGroup, myId);
    return isCallEvent() ? QStringLiteral("📞 ") + text : text;
  }
  // One line of someone else's text: in its stored order.
  if (poll) return QStringLiteral("📊 ") + ServiceText::withoutDirectionControls(poll->question);
  if (body) {
    // Controls are removed before trimming, since one at the edge would shield the blanks behind
    // it. A body left empty falls through to the attachments.
    QString trimmed = ServiceText::withoutDirectionControls(*body).trimmed();
    if (!trimmed.isEmpty()) return trimmed;
  }
  if (attachments.isEmpty()) return QString();
  // Only the first attachment names the message: a photo followed by a file reads as a photo.
  const Attachment& first = attachments.front();
  // The MIME type decides first, so a video note with a video type reads as video.
  if (first.mime && first.mime->startsWith(QLatin1String("video/"))) return QStringLiteral("📹 Видео");
  if (first.kind == QLatin1String("image")) return QStringLiteral("📷 Фото");
  if (first.kind == QLatin1String("voice")) return QStringLiteral("🎤 Голосовое сообщение");
  if (first.kind == QLatin1String("video_note")) return QStringLiteral("📹 Видеосообщение");
  if (first.kind == QLatin1String("sticker")) return QStringLiteral("🩵 Стикер");
  return QStringLiteral("📎 Файл");
}

// Compares the event name with the known ones in turn. Without an event the name is empty, matches
// none and ends in the generic sentence.
QString Message::systemText(bool isGroup, std::optional<qint64> myId) const {
  // An absent payload becomes an empty object, so the look-ups below simply find nothing.
  const QJsonObject payload = eventPayload.value_or(QJsonObject());
  const QString actor = user ? ServiceText::withoutDirectionControls(user->name) : QStringLiteral("Кто-то");
  // In a call event the author placed the call, so "mine" reads as outgoing.
  const bool mine = myId && user && user->id == *myId;
  const QString ev = event.value_or(QString());

  // Names the member acted on. The id is compared before the name is read: with myId 7 and
  // "target_id" 7 the result is "вас" whatever "target_name" holds. Without a text name it is
  // empty.
  auto target = [&]() -> QString {
    const std::optional<qint64> targetId = payloadNumber(payload, QLatin1String("target_id"));
    if (myId && targetId && *targetId == *myId) return QStringLiteral("вас");
    const QJsonValue name = payload.value(QLatin1String("target_name"));
    return name.isString() ? ServiceText::withoutDirectionControls(name.toString()) : QString();
  };
  auto duration = [&]() {
    // A call without a readable duration shows "0:00".
    return formatDuration(payloadNumber(payload, QLatin1String("duration")).value_or(0));
  };

  // Must stay ahead of the private wording, or a missed group call would read as a private one.
  // Every group call event returns inside this block.
  if (isGroup && ev.startsWith(kCallPrefix)) {
    if (ev == QLatin1String("call_started"))
      return mine ? QStringLiteral("Вы начали групповой звонок")
                  : actor + QStringLiteral(" начал(а) групповой звонок");
    if (ev == QLatin1String("call_ended")) return QStringLiteral("Групповой звонок · ") + duration();
    return QStringLiteral("Групповой звонок");
  }

  if (ev == QLatin1String("call_started")) return QStringLiteral("Звонок…");
  if (ev == QLatin1String("call_ended"))
    return (mine ? QStringLiteral("Исходящий звонок · ") : QStringLiteral("Входящий звонок · ")) +
           duration();
  // The same event reads differently by side: cancelled for the caller, missed for the other.
  if (ev == QLatin1String("call_missed"))
    return mine ? QStringLiteral("Отменённый звонок") : QStringLiteral("Пропущенный звонок");
  if (ev == QLatin1String("call_declined"))
    return mine ? QStringLiteral("Звонок отклонён") : QStringLiteral("Вы отклонили звонок");
  if (ev == QLatin1String("member_join"))
    return mine ? QStringLiteral("Вы вступили в группу") : actor + QStringLiteral(" вступил(а) в группу");
  // An empty target must leave no trailing blank.
  if (ev == QLatin1String("member_add"))
    return (mine ? QStringLiteral("Вы добавили ") + target()
                 : actor + QStringLiteral(" добавил(а) ") + target())
        .trimmed();
  if (ev == QLatin1String("member_leave"))
    return mine ? QStringLiteral("Вы покинули группу") : actor + QStringLiteral(" покинул(а) группу");
  if (ev == QLatin1String("member_remove"))
    return (mine ? QStringLiteral("Вы исключили ") + target()
                 : actor + QStringLiteral(" исключил(а) ") + target())
        .trimmed();
  if (ev == QLatin1String("group_created"))
    return mine ? QStringLiteral("Вы создали группу") : actor + QStringLiteral(" создал(а) группу");
  if (ev == QLatin1String("group_avatar"))
    return mine ? QStringLiteral("Вы обновили фото группы")
                : actor + QStringLiteral(" обновил(а) фото группы");
  if (ev == QLatin1String("group_avatar_removed"))
    return mine ? QStringLiteral("Вы удалили фото группы")
                : actor + QStringLiteral(" удалил(а) фото группы");
  if (ev == QLatin1String("pinned"))
    return mine ? QStringLiteral("Вы закрепили сообщение")
                : actor + QStringLiteral(" закрепил(а) сообщение");
  // Also reached by unknown "call_" names in a private chat.
  return QStringLiteral("Системное сообщение");
}

}  // namespace zelvo
