// libFuzzer target: arbitrary bytes through the JSON reader into every
// shared record, and through every operation on what parses. Any crash,
// sanitizer report or escaping exception is a bug. Built by scripts/fuzz.sh.
#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <cstddef>
#include <cstdint>

#include "core/models/attachment.h"
#include "core/models/conversation.h"
#include "core/models/json_fields.h"
#include "core/models/message.h"
#include "core/models/poll.h"
#include "core/models/sticker.h"
#include "core/models/topic.h"
#include "core/models/user.h"
#include "features/calls/data/group_call_peer.h"
#include "features/contacts/application/contact_invite.h"
#include "features/contacts/data/contact.h"
#include "features/profile/data/phone_state.h"
#include "features/reports/data/report_reason.h"
#include "core/network/reply_format_error.h"
#include "features/stickers/data/sticker_replies.h"
#include "features/conversation/presentation/header/admin_log_entry.h"
#include "features/conversation/presentation/scheduled/scheduled_rules.h"
#include "features/stickers/presentation/sticker_rows.h"

// The REST error built from a reply body takes the same untrusted bytes.
#if __has_include("core/network/api_exception.h")
#include "core/network/api_exception.h"
#define ZELVO_FUZZ_API_EXCEPTION 1
#endif

using namespace zelvo;

namespace {

template <class T>
void sink(const T& v) {
  asm volatile("" : : "r"(&v) : "memory");
}

void useUser(const User& u) { sink(u.initials()); }

void useMessage(const Message& m) {
  for (bool group : {false, true}) {
    for (std::optional<qint64> me : {std::optional<qint64>(), std::optional<qint64>(m.id),
                                     m.user ? std::optional<qint64>(m.user->id) : std::nullopt}) {
      sink(m.previewText(group, me));
      sink(m.systemText(group, me));
      sink(m.isMissedCallFor(me, group));
    }
  }
  sink(m.isCallEvent());
  sink(m.callIsOver());
  sink(m.pinnedTargetId());
  sink(m.isSticker());
  if (m.user) useUser(*m.user);
  if (m.contact) useUser(*m.contact);
  if (m.poll) sink(m.poll->totalVotes());
  for (const Attachment& a : m.attachments) sink(a.isImage() || a.isSticker());
}

void useConversation(const Conversation& c) {
  sink(c.initials());
  sink(c.isGroup() || c.isChannel() || c.isPrivate());
  if (c.lastMessage) useMessage(*c.lastMessage);
  if (c.otherMember) useUser(*c.otherMember);
}

// A row of the sticker catalogue, as the packs screen shows it.
void useCatalogueEntry(const QJsonObject& o) {
  sink(sticker_rows::slug(o));
  sink(sticker_rows::name(o));
  sink(sticker_rows::coverUrl(o));
  sink(sticker_rows::coverMime(o));
  sink(sticker_rows::installed(o));
  sink(sticker_rows::countText(o));
  sink(sticker_rows::actionText(o));
}

// A scheduled entry, as its screen shows it, at midday and at the turn of
// a year.
void useScheduledEntry(const QJsonObject& o) {
  static const QDateTime nows[] = {QDateTime(QDate(2026, 12, 16), QTime(12, 0), Qt::UTC),
                                   QDateTime(QDate(2026, 12, 31), QTime(23, 59), Qt::UTC)};
  for (const QDateTime& now : nows) sink(scheduled_rules::subtitle(o, now));
  sink(scheduled_rules::itemId(o));
  sink(o.value(QLatin1String("body")).toString());
}

// Whole replies read the way their screens read them.
void stickerAndScheduledReplies(const QJsonObject& reply) {
  try {
    for (const StickerPack& p : sticker_replies::installedPacks(reply)) sink(sticker_rows::cellMaps(p));
  } catch (const ReplyFormatError&) {
  }
  try {
    for (const QJsonObject& entry : sticker_replies::catalogue(reply)) useCatalogueEntry(entry);
  } catch (const ReplyFormatError&) {
  }
  const QJsonValue d = reply.value(QLatin1String("data"));
  if (d.isArray())
    for (const QJsonValue& entry : d.toArray())
      if (entry.isObject()) useScheduledEntry(entry.toObject());
}

// A contact as its list row and its invitation use it.
void useContact(const Contact& c) {
  if (c.user) useUser(*c.user);
  const std::optional<QString> number = contact_invite::smsNumber(c.phone);
  if (number) sink(contact_invite::smsUrl(*number, contact_invite::text(QStringLiteral("https://zelvo.example"), c.user)));
}

void everyRecord(const QJsonObject& o) {
  if (auto c = Contact::fromJson(o)) useContact(*c);
  if (auto u = User::fromJson(o)) useUser(*u);
  if (auto c = Conversation::fromJson(o)) useConversation(*c);
  if (auto m = Message::fromJson(o)) useMessage(*m);
  if (auto a = Attachment::fromJson(o)) sink(a->isImage());
  if (auto p = Poll::fromJson(o)) sink(p->totalVotes());
  if (auto p = PollOption::fromJson(o)) sink(p->isCorrect);
  if (auto r = ReactionSummary::fromJson(o)) sink(r->count);
  if (auto t = Topic::fromJson(o)) {
    sink(t->paletteIndex());
    sink(t->paletteIndex(3));
  }
  if (auto s = Sticker::fromJson(o)) sink(s->url);
  if (auto p = StickerPack::fromJson(o)) sink(p->stickers.size());
  sink(LinkPreview::fromJson(o));
  // An admin-log entry and a call's participant list.
  sink(admin_log::actionLabel(o.value(QLatin1String("action"))));
  sink(admin_log::subtitle(o));
  sink(admin_log::timeText(o));
  if (auto p = GroupCallPeer::fromJson(o)) sink(p->name);
  // The phone state is read from a reply's top level.
  if (auto p = PhoneState::fromJson(o)) sink(p->phoneFormatted.value_or(p->phone.value_or(QString())));
  if (auto r = ReportReason::fromJson(o)) sink(r->label);
  useCatalogueEntry(o);
  useScheduledEntry(o);
  sink(GroupCallPeer::listFromJson(o.value(QLatin1String("participants"))).size());
}

// The records find their keys through key tables; a table must find exactly
// what looking each key up in the object finds.
void keyTableAgrees(const QJsonObject& o) {
  static const json::KeyTable table{"id",   "name",       "type",     "user",  "body",
                                    "data", "created_at", "url",      "kind",  "emoji",
                                    "text", "options",    "stickers", "title", "seq"};
  json::FieldReader fast(o, table);
  json::FieldReader slow(o);
  for (const json::Key& k :
       {json::Key("seq"), json::Key("id"), json::Key("name"), json::Key("type"), json::Key("user"),
        json::Key("body"), json::Key("data"), json::Key("created_at"), json::Key("url"),
        json::Key("kind"), json::Key("emoji"), json::Key("event"), json::Key("text"),
        json::Key("options"), json::Key("stickers"), json::Key("title"), json::Key("id")}) {
    if (fast.value(k) != slow.value(k)) __builtin_trap();
  }
}

void everyList(const QJsonArray& a) {
  for (const User& u : json::recordsFromJson<User>(a)) useUser(u);
  for (const Conversation& c : json::recordsFromJson<Conversation>(a)) useConversation(c);
  for (const Message& m : json::recordsFromJson<Message>(a)) useMessage(m);
  sink(json::recordsFromJson<Attachment>(a));
  sink(json::recordsFromJson<Poll>(a));
  sink(json::recordsFromJson<PollOption>(a));
  sink(json::recordsFromJson<ReactionSummary>(a));
  sink(json::recordsFromJson<Topic>(a));
  sink(json::recordsFromJson<Sticker>(a));
  sink(json::recordsFromJson<StickerPack>(a));
  sink(ReportReason::listFromJson(a).size());
  for (const Contact& c : json::recordsFromJson<Contact>(a)) useContact(c);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));

  // Short inputs double as time texts.
  if (size <= 64) sink(json::parseIsoTime(QString::fromUtf8(bytes)));

  const QJsonDocument doc = QJsonDocument::fromJson(bytes);
  if (doc.isObject()) {
    const QJsonObject o = doc.object();
    keyTableAgrees(o);
    everyRecord(o);
    stickerAndScheduledReplies(o);
    // Replies carry records and lists under "data".
    const QJsonValue d = o.value(QLatin1String("data"));
    if (d.isObject()) everyRecord(d.toObject());
    if (d.isArray()) everyList(d.toArray());
    if (auto contacts = Contact::listFromReply(o))
      for (const Contact& c : *contacts) useContact(c);
    // Every nested object gets a turn as a record of its own.
    for (auto it = o.begin(); it != o.end(); ++it) {
      if (!it.value().isObject()) continue;
      keyTableAgrees(it.value().toObject());
      everyRecord(it.value().toObject());
    }
  } else if (doc.isArray()) {
    everyList(doc.array());
  }

#ifdef ZELVO_FUZZ_API_EXCEPTION
  for (int status : {401, 422, 500}) {
    ClientFailure failure;
    failure.kind = ClientFailure::Kind::BadStatus;
    failure.status = status;
    failure.body = bytes;
    const ApiException e = ApiException::fromClientError(failure);
    sink(e.message());
    sink(e.errorFor(QStringLiteral("email")));
    sink(e.errorFor(QStringLiteral("password")));
    sink(e.what());
  }
#endif
  return 0;
}
