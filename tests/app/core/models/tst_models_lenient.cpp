// Every record the client reads stands on its id alone: each other field,
// sent wrong in turn (another type, null, 1e300, a huge text), takes its
// default or is cut to its bound, and the rest of the record is as read
// without it; a list keeps its good records around a bad one.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>
#include <functional>

#include "core/models/attachment.h"
#include "core/models/conversation.h"
#include "core/models/conversation_member.h"
#include "core/models/json_fields.h"
#include "core/models/message.h"
#include "core/models/poll.h"
#include "core/models/sticker.h"
#include "core/models/topic.h"
#include "core/models/user.h"
#include "features/calls/data/group_call_peer.h"
#include "features/chats/data/chat_folder.h"
#include "features/contacts/data/contact.h"
#include "features/conversation/data/message_page.h"
#include "features/profile/data/profile_repository.h"
#include "features/profile/presentation/privacy/privacy_settings_screen.h"
#include "features/stories/data/story.h"
#include "features/stories/domain/story_layer.h"

using namespace zelvo;

// The slots on full records, odd fields and unreadable keys work from the table in kinds(): they
// change a kind's full JSON through with(), read it through the kind's dump and look at the list
// of texts that comes back. The other slots bring their own JSON for lists, counts, privacy levels
// and pages. A slot with a _data partner runs once per row of it.
class TestModelsLenient : public QObject {
  Q_OBJECT

 private slots:
  void fullRecordsRead();
  void oddFieldTakesItsDefault_data();
  void oddFieldTakesItsDefault();
  void unreadableKeyFailsTheRecord_data();
  void unreadableKeyFailsTheRecord();
  void listKeepsTheGoodRecords_data();
  void listKeepsTheGoodRecords();
  void countsStayWithin32Bits_data();
  void countsStayWithin32Bits();
  void unknownPrivacyReadsAsTheDefault();
  void pageTakesMessagesWithoutConversationId();
};

namespace {

// Text that does not parse, or that is not an object, ends the whole run, since the mistake is
// then in the test itself. An empty object in its place would let the rows of
// unreadableKeyFailsTheRecord pass for the wrong reason, as they expect a record not to read.
QJsonObject object(const QByteArray& text) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) qFatal("bad test JSON: %s", text.constData());
  return doc.object();
}

// One field of a record as a short text: long texts by length and hash, so
// a failure prints what differs without megabytes.
QString shown(const QString& s) {
  // Up to 64 units a text prints whole and in quotes, so an empty one shows as '' and stays apart
  // from the - of an absent one. A longer one is known by its length and hash, so texts cut at
  // different bounds already differ in the length.
  if (s.size() <= 64) return u'\'' + s + u'\'';
  return QStringLiteral("text of %1 units #%2").arg(s.size()).arg(qHash(s));
}
QString shown(const std::optional<QString>& s) { return s ? shown(*s) : QStringLiteral("-"); }
// The argument has to match an overload closely: a plain int converts equally well to qint64, bool
// and double, so the call would be ambiguous and not compile. The cast on the story layer's id
// picks this one.
QString shown(qint64 v) { return QString::number(v); }
QString shown(const std::optional<qint64>& v) { return v ? QString::number(*v) : QStringLiteral("-"); }
QString shown(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
QString shown(const std::optional<bool>& v) { return v ? shown(*v) : QStringLiteral("-"); }
// Valid times are turned to UTC, so the same moment in two zones prints the same. An invalid time
// prints as -, just like an absent one, so a dump does not tell these two apart.
QString shown(const QDateTime& t) { return t.isValid() ? t.toUTC().toString(Qt::ISODateWithMs) : QStringLiteral("-"); }
QString shown(const std::optional<QDateTime>& t) { return t ? shown(*t) : QStringLiteral("-"); }
// QJsonObject keeps its keys sorted, so equal objects give the same compact text whatever order
// the keys were sent in.
QString shown(const std::optional<QJsonObject>& o) {
  return o ? QString::fromUtf8(QJsonDocument(*o).toJson(QJsonDocument::Compact)) : QStringLiteral("-");
}
// An empty list prints as [], so a list that lost its items still leaves an entry to compare.
QString shown(const QList<qint64>& l) {
  QStringList out;
  for (qint64 v : l) out << QString::number(v);
  return u'[' + out.join(u',') + u']';
}
// Seventeen significant digits tell any two different doubles apart, so a value that was rounded
// or clamped on the way cannot print like the one that was sent.
QString shown(double v) { return QString::number(v, 'g', 17); }

// A record's fields, one "key=value" each; none when it does not read.
using Fields = QStringList;
using Dump = std::function<std::optional<Fields>(const QJsonObject&)>;

// Each entry carries the key beside the value, so a failed comparison names the field. A member
// not listed here is not compared at all; for a key in the kind's table fullRecordsRead notices
// that, because leaving the key out would then change nothing.
Fields userFields(const User& u) {
  return {"id=" + shown(u.id), "name=" + shown(u.name), "username=" + shown(u.username), "bio=" + shown(u.bio),
          "avatar_url=" + shown(u.avatarUrl), "last_active_at=" + shown(u.lastActiveAt),
          "is_online=" + shown(u.isOnline), "privacy_last_seen=" + shown(u.privacyLastSeen),
          "privacy_photo=" + shown(u.privacyPhoto), "privacy_bio=" + shown(u.privacyBio),
          "privacy_messages=" + shown(u.privacyMessages), "privacy_groups=" + shown(u.privacyGroups),
          "privacy_discovery=" + shown(u.privacyDiscovery)};
}

// A nested user shows as name and id, such as Оля#2. That is enough to see whether it was read;
// the rest of a user is tested by the user kind.
QString shown(const std::optional<User>& u) { return u ? u->name + u'#' + QString::number(u->id) : QStringLiteral("-"); }

Fields attachmentFields(const Attachment& a) {
  return {"id=" + shown(a.id),          "kind=" + shown(a.kind),  "url=" + shown(a.url),
          "thumb_url=" + shown(a.thumbUrl), "original_name=" + shown(a.originalName), "mime=" + shown(a.mime),
          "size=" + shown(a.size),      "duration=" + shown(a.duration)};
}

Fields pollOptionFields(const PollOption& o) {
  return {"id=" + shown(o.id), "text=" + shown(o.text), "votes=" + shown(o.votes), "is_correct=" + shown(o.isCorrect)};
}

Fields pollFields(const Poll& p) {
  Fields f{"question=" + shown(p.question), "allows_multiple=" + shown(p.allowsMultiple),
           "is_quiz=" + shown(p.isQuiz),    "closed=" + shown(p.closed),
           "total_voters=" + shown(p.totalVoters), "voted=" + shown(p.voted),
           "my_option_ids=" + shown(p.myOptionIds)};
  // Options follow the fixed entries, one entry each and in their order, so an option that is
  // lost, added or moved changes the dump.
  for (const PollOption& o : p.options) f << "option:" + pollOptionFields(o).join(u',');
  return f;
}

Fields reactionFields(const ReactionSummary& r) {
  return {"emoji=" + shown(r.emoji), "count=" + shown(r.count), "reacted=" + shown(r.reacted)};
}

// The poll and the link preview are flattened into one entry each, with - when absent, so a wrong
// value deep inside them still changes the message's dump. The link preview kind depends on this,
// as it tests its fields through a whole message. The contact is turned into an optional so that
// the overload for a nested user serves it too.
Fields messageFields(const Message& m) {
  Fields f{"id=" + shown(m.id),
           "conversation_id=" + shown(m.conversationId),
           "user=" + shown(m.user),
           "body=" + shown(m.body),
           "quote=" + shown(m.quote),
           "created_at=" + shown(m.createdAt),
           "edited_at=" + shown(m.editedAt),
           "event=" + shown(m.event),
           "event_payload=" + shown(m.eventPayload),
           "is_forwarded=" + shown(m.isForwarded),
           "poll=" + (m.poll ? pollFields(*m.poll).join(u',') : QStringLiteral("-")),
           "pinned_at=" + shown(m.pinnedAt),
           "link_preview=" + (m.linkPreview ? m.linkPreview->url + u'|' + m.linkPreview->title + u'|' +
                                                  shown(m.linkPreview->description) + u'|' + shown(m.linkPreview->image)
                                            : QStringLiteral("-")),
           "contact=" + shown(m.contact ? std::optional<User>(*m.contact) : std::nullopt),
           "comments_count=" + shown(m.commentsCount)};
  for (const Attachment& a : m.attachments) f << "attachment:" + attachmentFields(a).join(u',');
  for (const ReactionSummary& r : m.reactions) f << "reaction:" + reactionFields(r).join(u',');
  return f;
}

// The last message goes in with all the entries of messageFields, so a conversation's dump also
// changes when a field of that message does.
Fields conversationFields(const Conversation& c) {
  return {"id=" + shown(c.id),
          "type=" + shown(c.type),
          "name=" + shown(c.name),
          "slug=" + shown(c.slug),
          "description=" + shown(c.description),
          "is_public=" + shown(c.isPublic),
          "avatar_url=" + shown(c.avatarUrl),
          "unread_count=" + shown(c.unreadCount),
          "is_muted=" + shown(c.isMuted),
          "pinned_at=" + shown(c.pinnedAt),
          "archived_at=" + shown(c.archivedAt),
          "draft=" + shown(c.draft),
          "peer_last_read_message_id=" + shown(c.peerLastReadMessageId),
          "slow_mode_seconds=" + shown(c.slowModeSeconds),
          "auto_delete_seconds=" + shown(c.autoDeleteSeconds),
          "is_forum=" + shown(c.isForum),
          "my_role=" + shown(c.myRole),
          "last_message=" + (c.lastMessage ? messageFields(*c.lastMessage).join(u',') : QStringLiteral("-")),
          "other_member=" + shown(c.otherMember),
          "has_active_call=" + shown(c.hasActiveCall)};
}

// Elements show by their number alone. What is inside one is compared by the story layer kind, so
// a change within an element does not show in a story's dump.
Fields storyFields(const Story& s) {
  return {"id=" + shown(s.id),          "kind=" + shown(s.kind),       "text=" + shown(s.text),
          "background=" + shown(s.background), "media_url=" + shown(s.mediaUrl), "liked=" + shown(s.liked),
          "views_count=" + shown(s.viewsCount), "elements=" + QString::number(s.elements.size())};
}

// Joins T::fromJson and a function that lists the fields into one Dump, so records of unrelated
// types fit the same table. A record that does not read comes out as nullopt, which is not the
// same as an empty list. T has to be named in the call, because it cannot be deduced from a plain
// function such as userFields.
template <class T>
Dump dumpOf(std::function<Fields(const T&)> fields) {
  // The function is captured by copy, since the Dump outlives this call and stays in the static
  // table of kinds().
  return [fields](const QJsonObject& o) -> std::optional<Fields> {
    const std::optional<T> r = T::fromJson(o);
    if (!r) return std::nullopt;
    return fields(*r);
  };
}

// How a field answers a huge text or 1e300.
enum class Sort {
  Line,    // a one-line text: a huge one is cut to kMaxLineUnits
  Long,    // a long text: cut to kMaxTextUnits
  Count,   // a count: 1e300 is clamped to kMaxCount
  Number,  // any finite number, bounded where it is drawn: 1e300 is kept
  Object,  // an object value of its own: another object is a value too
  List,    // a list of its own: another list is read for what it holds
  Other,   // anything else: every wrong value gives the default
};

// The key may be a path such as link_preview.url, which with() follows into the nested object. It
// is a bare pointer, so it must point to a literal or to other storage that lives as long as the
// table.
struct Field {
  const char* key;
  Sort sort;
};

// Entries of the table are filled by position, so the order of these members matters. The name
// must be unique: a test row carries only the name, and kindNamed() gives the first kind that has
// it.
struct Kind {
  const char* name;
  QByteArray full;          // every field with a good value
  QList<const char*> keys;  // what the record stands on: each fails it
  // The sort of each field decides which wrong values it gets a row for and what each of them
  // should read as.
  QList<Field> fields;
  Dump dump;
};

// The user and member kinds both start from this object, and so does
// unknownPrivacyReadsAsTheDefault, which counts on privacy_groups being "nobody". A change here
// reaches all three.
const QByteArray kUser =
    R"({"id":42,"name":"Анна","username":"anna","bio":"Привет","avatar_url":"http://h/a.png",
        "last_active_at":"2025-03-14T09:26:53Z","is_online":true,"privacy_last_seen":"contacts",
        "privacy_photo":"everyone","privacy_bio":"nobody","privacy_messages":"contacts",
        "privacy_groups":"nobody","privacy_discovery":"everyone"})";

// Each nested record carries what it stands on, an id or for the reaction its emoji. Without that
// it would not be read, its field would look the same as an absent one, and fullRecordsRead would
// fail.
const QByteArray kMessage =
    R"({"id":100,"conversation_id":10,"user":{"id":2,"name":"Оля"},"body":"текст","quote":"цитата",
        "created_at":"2025-03-14T09:26:53Z","edited_at":"2025-03-14T10:00:00Z","event":"pinned",
        "event_payload":{"message_id":12},"is_forwarded":true,
        "poll":{"id":1,"question":"q","options":[{"id":3,"text":"a","votes":2}]},
        "pinned_at":"2025-03-15T00:00:00Z",
        "link_preview":{"url":"https://e.org","title":"E","description":"about","image":"https://e.org/i.png"},
        "contact":{"id":3,"name":"Петя"},"comments_count":4,
        "attachments":[{"id":5,"kind":"voice","url":"http://h/v.m4a"}],
        "reactions":[{"emoji":"👍","count":2,"reacted":true}]})";

// Built on the first call and shared from then on, so references into it stay valid for the run.
// It copies kUser and kMessage, which are set up before main, so it must first be called from a
// running test. In a new entry give every field a value other than its default, or leaving it out
// will not show.
const QList<Kind>& kinds() {
  static const QList<Kind> all = [] {
    QList<Kind> k;
    // The privacy fields hold text but are Sort::Other, because only a known level is kept: a huge
    // text there must read as the default and not as its first part.
    k.append({"user", kUser, {"id"},
              {{"name", Sort::Line}, {"username", Sort::Line}, {"bio", Sort::Long}, {"avatar_url", Sort::Line},
               {"last_active_at", Sort::Other}, {"is_online", Sort::Other}, {"privacy_last_seen", Sort::Other},
               {"privacy_photo", Sort::Other}, {"privacy_bio", Sort::Other}, {"privacy_messages", Sort::Other},
               {"privacy_groups", Sort::Other}, {"privacy_discovery", Sort::Other}},
              dumpOf<User>(userFields)});
    // peer_last_read_message_id is a number but no count, so 1e300 gives its default and is not
    // clamped; a clamped id would point at some other message. last_message and other_member are
    // Sort::Other because an object without an id is as wrong for them as a text.
    k.append({"conversation",
              R"({"id":10,"type":"group","name":"Оля","slug":"olya","description":"d","is_public":true,
                  "avatar_url":"http://h/c.png","unread_count":3,"is_muted":true,"pinned_at":"2025-03-14T09:00:00Z",
                  "archived_at":"2025-03-14T06:00:00Z","draft":"черновик","peer_last_read_message_id":99,
                  "slow_mode_seconds":30,"auto_delete_seconds":86400,"is_forum":true,"my_role":"admin",
                  "last_message":{"id":99,"conversation_id":10,"created_at":"2025-03-14T09:26:53Z","body":"hi"},
                  "other_member":{"id":2,"name":"Оля"},"has_active_call":true})",
              {"id"},
              {{"type", Sort::Line}, {"name", Sort::Line}, {"slug", Sort::Line}, {"description", Sort::Long},
               {"is_public", Sort::Other}, {"avatar_url", Sort::Line}, {"unread_count", Sort::Count},
               {"is_muted", Sort::Other}, {"pinned_at", Sort::Other}, {"archived_at", Sort::Other},
               {"draft", Sort::Line}, {"peer_last_read_message_id", Sort::Other},
               {"slow_mode_seconds", Sort::Count}, {"auto_delete_seconds", Sort::Count}, {"is_forum", Sort::Other},
               {"my_role", Sort::Line}, {"last_message", Sort::Other}, {"other_member", Sort::Other},
               {"has_active_call", Sort::Other}},
              dumpOf<Conversation>(conversationFields)});
    // event_payload is the one Sort::Object of the table: it is kept as the JSON it came as, so an
    // object with unknown keys is a good value. The user, the poll, the link preview and the
    // contact are objects too, but they are read as records, and {"a":1} lacks what those need.
    k.append({"message", kMessage, {"id"},
              {{"conversation_id", Sort::Other}, {"user", Sort::Other}, {"body", Sort::Long}, {"quote", Sort::Long},
               {"created_at", Sort::Other}, {"edited_at", Sort::Other}, {"event", Sort::Line},
               {"event_payload", Sort::Object}, {"is_forwarded", Sort::Other}, {"poll", Sort::Other},
               {"pinned_at", Sort::Other}, {"link_preview", Sort::Other}, {"contact", Sort::Other},
               {"comments_count", Sort::Count}, {"attachments", Sort::List}, {"reactions", Sort::List}},
              dumpOf<Message>(messageFields)});
    // size and duration part ways at 1e300: the size reads as its default, the duration is clamped
    // to kMaxCount.
    k.append({"attachment",
              R"({"id":5,"kind":"voice","url":"http://h/v.m4a","thumb_url":"http://h/t","original_name":"v.m4a",
                  "mime":"audio/mp4","size":2048,"duration":7})",
              {"id"},
              {{"kind", Sort::Line}, {"url", Sort::Line}, {"thumb_url", Sort::Line}, {"original_name", Sort::Line},
               {"mime", Sort::Line}, {"size", Sort::Other}, {"duration", Sort::Count}},
              dumpOf<Attachment>(attachmentFields)});
    // The preview is tested in its place, through dotted keys inside the full message, so the key
    // that must read is the message's id. The rows therefore also show that an odd preview field
    // leaves the message around it as it was.
    k.append({"link preview (in a message)", kMessage, {"id"},
              {{"link_preview.url", Sort::Line}, {"link_preview.title", Sort::Line},
               {"link_preview.description", Sort::Long}, {"link_preview.image", Sort::Line}},
              dumpOf<Message>(messageFields)});
    // A reaction has no id and stands on its emoji, which is why unreadableKeyFailsTheRecord sends
    // a number for this key and not a text.
    k.append({"reaction",
              R"({"emoji":"👍","count":2,"reacted":true})",
              {"emoji"},
              {{"count", Sort::Count}, {"reacted", Sort::Other}},
              dumpOf<ReactionSummary>(reactionFields)});
    k.append({"poll",
              R"({"id":1,"question":"Когда?","allows_multiple":true,"is_quiz":true,"closed":true,"total_voters":4,
                  "voted":true,"my_option_ids":[11],"options":[{"id":11,"text":"Сегодня","votes":3,"is_correct":true}]})",
              {"id"},
              {{"question", Sort::Line}, {"allows_multiple", Sort::Other}, {"is_quiz", Sort::Other},
               {"closed", Sort::Other}, {"total_voters", Sort::Count}, {"voted", Sort::Other},
               {"my_option_ids", Sort::List}, {"options", Sort::List}},
              dumpOf<Poll>(pollFields)});
    k.append({"poll option", R"({"id":11,"text":"Сегодня","votes":3,"is_correct":true})", {"id"},
              {{"text", Sort::Line}, {"votes", Sort::Count}, {"is_correct", Sort::Other}},
              dumpOf<PollOption>(pollOptionFields)});
    k.append({"topic",
              R"({"id":3,"name":"Новости","emoji":"📰","color":5,"is_general":true,"is_closed":true,"unread_count":4,
                  "last_posted_at":"2025-03-14T09:26:53Z","last_author":"Оля","last_preview":"привет"})",
              {"id"},
              {{"name", Sort::Line}, {"emoji", Sort::Line}, {"color", Sort::Other}, {"is_general", Sort::Other},
               {"is_closed", Sort::Other}, {"unread_count", Sort::Count}, {"last_posted_at", Sort::Other},
               {"last_author", Sort::Line}, {"last_preview", Sort::Line}},
              dumpOf<Topic>(std::function<Fields(const Topic&)>([](const Topic& t) {
                return Fields{"id=" + shown(t.id),          "name=" + shown(t.name),
                              "emoji=" + shown(t.emoji),    "color=" + shown(t.color),
                              "is_general=" + shown(t.isGeneral), "is_closed=" + shown(t.isClosed),
                              "unread_count=" + shown(t.unreadCount), "last_posted_at=" + shown(t.lastPostedAt),
                              "last_author=" + shown(t.lastAuthor),   "last_preview=" + shown(t.lastPreview)};
              }))});
    // The slug is not in the dump, so its rows show only that an odd one leaves the pack readable
    // and its other entries unchanged. The sticker's keyword, the contact's name and the folder's
    // position are listed below in the same way.
    k.append({"sticker pack",
              R"({"id":2,"slug":"cats","name":"Коты","stickers":[{"id":1,"url":"http://h/1.svg","mime":"image/svg+xml"}]})",
              {"id"},
              {{"slug", Sort::Other}, {"name", Sort::Line}, {"stickers", Sort::List}},
              dumpOf<StickerPack>(std::function<Fields(const StickerPack&)>([](const StickerPack& p) {
                Fields f{"name=" + shown(p.name)};
                for (const Sticker& s : p.stickers)
                  f << "sticker:" + shown(s.id) + u',' + shown(s.url) + u',' + shown(s.mime);
                return f;
              }))});
    k.append({"sticker", R"({"id":1,"url":"http://h/1.svg","mime":"image/svg+xml","keyword":"кот"})", {"id"},
              {{"url", Sort::Line}, {"mime", Sort::Line}, {"keyword", Sort::Other}},
              dumpOf<Sticker>(std::function<Fields(const Sticker&)>([](const Sticker& s) {
                return Fields{"id=" + shown(s.id), "url=" + shown(s.url), "mime=" + shown(s.mime)};
              }))});
    {
      // A member is a user's object with role and title beside the user's own keys, so it is built
      // from kUser. Only name and privacy_bio of the user are tried again, but the dump lists the
      // whole user, so a bad role that disturbed it would show.
      QJsonObject member = object(kUser);
      member.insert("role", "admin");
      member.insert("title", "модератор");
      k.append({"member", QJsonDocument(member).toJson(), {"id"},
                {{"name", Sort::Line}, {"privacy_bio", Sort::Other}, {"role", Sort::Line}, {"title", Sort::Line}},
                dumpOf<ConversationMember>(std::function<Fields(const ConversationMember&)>(
                    [](const ConversationMember& m) {
                      // userFields() returns a temporary list and << gives back a reference to it.
                      // The lambda returns by value, so the list is copied out before the
                      // temporary goes.
                      return userFields(m.user) << "role=" + shown(m.role) << "title=" + shown(m.title);
                    }))});
    }
    k.append({"contact",
              R"({"id":7,"name":"x","display_name":"Мама","source":"import","phone":"+79990000000",
                  "user":{"id":2,"name":"Оля"}})",
              {"id"},
              {{"name", Sort::Other}, {"display_name", Sort::Line}, {"source", Sort::Line}, {"phone", Sort::Line},
               {"user", Sort::Other}},
              dumpOf<Contact>(std::function<Fields(const Contact&)>([](const Contact& c) {
                return Fields{"display_name=" + shown(c.displayName), "source=" + shown(c.source),
                              "phone=" + shown(c.phone), "user=" + shown(c.user)};
              }))});
    k.append({"folder", R"({"id":4,"name":"Работа","conversation_ids":[1,2],"position":1})", {"id"},
              {{"name", Sort::Line}, {"conversation_ids", Sort::List}, {"position", Sort::Other}},
              dumpOf<ChatFolder>(std::function<Fields(const ChatFolder&)>([](const ChatFolder& f) {
                return Fields{"id=" + shown(f.id), "name=" + shown(f.name),
                              "conversation_ids=" + shown(f.conversationIds)};
              }))});
    // As the dump gives only the number of elements, this record needs at least one that reads.
    // With an empty list, leaving the key out would change nothing and fullRecordsRead would fail.
    k.append({"story",
              R"({"id":8,"kind":"text","text":"Привет","background":"sunset","media_url":"http://h/s.jpg","liked":true,
                  "views_count":12,"elements":[{"type":"emoji","emoji":"🙂"}]})",
              {"id"},
              {{"kind", Sort::Line}, {"text", Sort::Long}, {"background", Sort::Line}, {"media_url", Sort::Line},
               {"liked", Sort::Other}, {"views_count", Sort::Count}, {"elements", Sort::List}},
              dumpOf<Story>(storyFields)});
    // A group stands on a whole user object, so a text or a number under that key fails it just as
    // a missing one does.
    k.append({"story group",
              R"({"user":{"id":2,"name":"Оля"},"has_unseen":true,"stories":[{"id":8,"kind":"photo"}]})",
              {"user"},
              {{"has_unseen", Sort::Other}, {"stories", Sort::List}},
              dumpOf<StoryGroup>(std::function<Fields(const StoryGroup&)>([](const StoryGroup& g) {
                Fields f{"user=" + shown(std::optional<User>(g.user)), "has_unseen=" + shown(g.hasUnseen)};
                for (const Story& s : g.stories) f << "story:" + storyFields(s).join(u',');
                return f;
              }))});
    // One object holds the fields of several types of layer at once, so a single record can test
    // them all. The font is Sort::Other: a huge text there must fall back to the default name and
    // not be cut.
    k.append({"story layer",
              R"({"type":"text","x":10,"y":20,"text":"Привет","color":"rose","size":30,"rotate":15,"font":"neon",
                  "highlight":true,"emoji":"🙂","url":"https://e.org","label":"E","username":"anna",
                  "question":"Q?","options":["a","b"]})",
              {"type"},
              {{"x", Sort::Number}, {"y", Sort::Number}, {"text", Sort::Long}, {"color", Sort::Line},
               {"size", Sort::Number}, {"rotate", Sort::Number}, {"font", Sort::Other}, {"highlight", Sort::Other},
               {"emoji", Sort::Line}, {"url", Sort::Line}, {"label", Sort::Line}, {"username", Sort::Line},
               {"question", Sort::Line}, {"options", Sort::List}},
              [](const QJsonObject& o) -> std::optional<Fields> {
                // This reader takes a second argument, so dumpOf(), which passes the object alone,
                // does not fit. The argument is the same for each read and cannot make two dumps
                // differ.
                const std::optional<StoryLayer> l = StoryLayer::fromJson(o, 3);
                if (!l) return std::nullopt;
                // Position and size are compared as they would be drawn, and the angle only as
                // finite or not, since these numbers are kept as read and bounded later.
                return Fields{"id=" + shown(qint64(l->id)), "type=" + l->typeName(), "x=" + shown(l->drawnX()),
                              "y=" + shown(l->drawnY()), "text=" + shown(l->text), "color=" + shown(l->color),
                              "size=" + shown(l->drawnSize()), "rotate=" + shown(std::isfinite(l->rotate)),
                              "font=" + l->fontName(), "highlight=" + shown(l->highlight),
                              "emoji=" + shown(l->emoji), "url=" + shown(l->url), "label=" + shown(l->label),
                              "username=" + shown(l->username), "question=" + shown(l->question),
                              "options=" + l->options.join(u'|')};
              }});
    k.append({"call participant", R"({"id":6,"name":"Оля","avatar":"http://h/o.png"})", {"id"},
              {{"name", Sort::Line}, {"avatar", Sort::Line}},
              dumpOf<GroupCallPeer>(std::function<Fields(const GroupCallPeer&)>([](const GroupCallPeer& p) {
                return Fields{"id=" + shown(p.id), "name=" + shown(p.name), "avatar=" + shown(p.avatar)};
              }))});
    // The object has no nested user: the card takes its user from the id and name at the top
    // level, beside the card's own fields.
    k.append({"user card",
              R"({"id":42,"name":"Анна","common_groups_count":2,"common_groups":[{"id":1,"name":"Г"}],
                  "is_blocked_by_me":true})",
              {"id"},
              {{"common_groups_count", Sort::Count}, {"common_groups", Sort::List}, {"is_blocked_by_me", Sort::Other}},
              dumpOf<UserCard>(std::function<Fields(const UserCard&)>([](const UserCard& c) {
                Fields f{"user=" + shown(std::optional<User>(c.user)), "count=" + shown(c.commonGroupsCount),
                         "blocked=" + shown(c.isBlockedByMe)};
                for (const UserCard::CommonGroup& g : c.commonGroups) f << "group:" + shown(g.id) + shown(g.name);
                return f;
              }))});
    // A page stands on its list of messages. The two fields about paging may be wrong or absent
    // and the messages still arrive.
    k.append({"message page", R"({"data":[{"id":1}],"has_more":true,"next_before":1})", {"data"},
              {{"has_more", Sort::Other}, {"next_before", Sort::Other}},
              dumpOf<MessagePage>(std::function<Fields(const MessagePage&)>([](const MessagePage& p) {
                return Fields{"messages=" + QString::number(p.messages.size()), "has_more=" + shown(p.hasMore),
                              "next_before=" + shown(p.nextBefore)};
              }))});
    return k;
  }();
  return all;
}

const Kind& kindNamed(const QString& name) {
  // Returns a reference into the static table, so it may be kept. A name that matches nothing ends
  // the run; qFatal() does not return, so no value is needed after it.
  for (const Kind& k : kinds())
    if (name == QLatin1String(k.name)) return k;
  qFatal("unknown record kind");
}

// A huge text: past both bounds.
const QString& hugeText() {
  // The letter ж is one UTF-16 unit but two bytes in UTF-8, so a bound counted in bytes would give
  // another length and fail the row. It is also no surrogate pair, so a cut at any place leaves
  // whole characters and left() gives exactly the text to expect.
  static const QString text = QString(json::kMaxTextUnits + 1000, QChar(u'ж'));
  return text;
}

// The object with the value at the key: "a.b" reaches into the nested
// object under "a". An undefined value removes the key.
QJsonObject with(QJsonObject o, const QString& key, const QJsonValue& value) {
  // For "link_preview.url" the dot is at 12: the outer key is link_preview and the rest is url.
  // toObject() gives a copy, so the changed inner object has to be inserted again or the change
  // would be lost. The outer object came by value too, so the caller's record stays as it was for
  // the next use.
  const qsizetype dot = key.indexOf(u'.');
  if (dot >= 0) {
    const QString outer = key.left(dot);
    o.insert(outer, with(o.value(outer).toObject(), key.mid(dot + 1), value));
    return o;
  }
  // Absent and null are different inputs: null stays in the object as a value that the reader
  // meets, and the rows try both.
  if (value.isUndefined()) o.remove(key);
  else o.insert(key, value);
  return o;
}

}  // namespace


// Each kind's full object reads, with none of its fields left out, so the
// rows below compare against a record that really carries every field.
void TestModelsLenient::fullRecordsRead() {
  // One run covers all kinds, and a failed check leaves the slot at once, so a broken kind hides
  // those after it in the table.
  for (const Kind& k : kinds()) {
    const std::optional<Fields> full = k.dump(object(k.full));
    QVERIFY2(full, k.name);
    for (const Field& f : k.fields) {
      // A Number shows in the dump as it is drawn, or just as finite, so leaving the key out need
      // not change anything there.
      if (f.sort == Sort::Number) continue;
      // Leaving the key out has to change the dump. If it does not, the field is missing from the
      // full JSON or from the dump, or its value equals the default, and then the rows of
      // oddFieldTakesItsDefault would pass for it without proving anything.
      const std::optional<Fields> without = k.dump(with(object(k.full), f.key, QJsonValue::Undefined));
      QVERIFY2(without, f.key);
      // "keyword", "slug", "name" of a contact and "position" are read
      // nowhere; every other field shows in the record.
      const bool unkept = QByteArrayList{"keyword", "slug", "position"}.contains(f.key) ||
                          (k.name == QByteArray("contact") && f.key == QByteArray("name"));
      if (!unkept) QVERIFY2(*full != *without, (QByteArray(k.name) + ": " + f.key).constData());
    }
  }
}

// Makes a row for each field and each wrong value. The last column is no text from a dump but a
// JSON value to put under the same key, undefined for none. So the defaults are written down
// nowhere here: the record read without the key tells what they are.
void TestModelsLenient::oddFieldTakesItsDefault_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("key");
  QTest::addColumn<QJsonValue>("value");
  QTest::addColumn<QJsonValue>("expected");  // the value the field reads as; undefined: its default
  const QJsonValue absent(QJsonValue::Undefined);
  for (const Kind& k : kinds()) {
    for (const Field& f : k.fields) {
      const bool text = f.sort == Sort::Line || f.sort == Sort::Long;
      // The row's name joins kind, key and value, as in "user name: null", so a failure says what
      // was sent. The lambda captures by reference and is used only within the same turn of the
      // loop.
      auto row = [&](const char* what, const QJsonValue& value, const QJsonValue& expected) {
        QTest::addRow("%s %s: %s", k.name, f.key, what) << QString(k.name) << QString(f.key) << value << expected;
      };
      // Texts get a number and the rest get the text "5", which looks like a number: a reader that
      // converted between the two would be caught here.
      row("another type", text ? QJsonValue(5) : QJsonValue("5"), absent);
      // For a List another list is a good value, read for the items that fit, and for an Object so
      // is another object. These two rows would expect the wrong thing there and are left out.
      if (f.sort != Sort::List) row("a list", QJsonArray{1, "x"}, absent);
      if (f.sort != Sort::Object) row("an object", QJsonObject{{"a", 1}}, absent);
      row("null", QJsonValue::Null, absent);
      // 1e300 is finite but beyond any integer type, and converting such a double straight to an
      // integer is undefined in C++, so its range has to be checked first. A count is then
      // clamped, a Number is kept, and the others, ids and times among them, take their default.
      row("1e300", 1e300,
          f.sort == Sort::Count    ? QJsonValue(double(json::kMaxCount))
          : f.sort == Sort::Number ? QJsonValue(1e300)
                                   : absent);
      // Clamping works only upwards: a count far below zero takes its default, as does the plain
      // -3 in the next rows.
      row("-1e300", -1e300, f.sort == Sort::Number ? QJsonValue(-1e300) : absent);
      if (f.sort == Sort::Count) {
        row("negative", -3, absent);
        // This is 2^53 + 1, which a double cannot hold, so the literal becomes 2^53. That is still
        // far beyond the bound, and the expected value is the bound itself.
        row("beyond 32 bits", 9007199254740993.0, double(json::kMaxCount));
        // The fraction is dropped and not rounded, which would give 4.
        row("a fraction", 3.7, 3);
      }
      // The expected text is already within the bound, so it reads back unchanged and can be
      // compared with what the reader cut by itself. It must be the beginning of the text that is
      // kept.
      row("a huge text", hugeText(),
          f.sort == Sort::Line   ? QJsonValue(hugeText().left(json::kMaxLineUnits))
          : f.sort == Sort::Long ? QJsonValue(hugeText().left(json::kMaxTextUnits))
                                 : absent);
    }
  }
}

void TestModelsLenient::oddFieldTakesItsDefault() {
  QFETCH(QString, kind);
  QFETCH(QString, key);
  QFETCH(QJsonValue, value);
  QFETCH(QJsonValue, expected);
  const Kind& k = kindNamed(kind);
  const QJsonObject full = object(k.full);
  // Both records come from the same full object and differ in this one key, so equal dumps also
  // mean that the neighbours were not touched. For unread_count sent as 1e300 the other record
  // holds kMaxCount; for is_muted sent as "5" it has no such key.
  const std::optional<Fields> read = k.dump(with(full, key, value));
  // This has to come before the comparison: a failed check leaves the slot, so the optional is not
  // dereferenced when empty.
  QVERIFY2(read, "the record did not read");
  // As read with the field absent, or with it as expected: id and every
  // other field as they were.
  const std::optional<Fields> want = k.dump(with(full, key, expected));
  QVERIFY(want);
  QCOMPARE(*read, *want);
}

// What a record stands on fails it when it cannot be read; nothing else does.
void TestModelsLenient::unreadableKeyFailsTheRecord_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("key");
  QTest::addColumn<QJsonValue>("value");
  for (const Kind& k : kinds()) {
    // Each kind in the table stands on one key. If a kind is given more, each is spoilt by itself
    // while the others stay good.
    for (const char* key : k.keys) {
      auto row = [&](const char* what, const QJsonValue& v) {
        QTest::addRow("%s %s: %s", k.name, key, what) << QString(k.name) << QString(key) << v;
      };
      row("absent", QJsonValue::Undefined);
      row("null", QJsonValue::Null);
      // type and emoji are texts, so a number is the wrong value for them; an id, a user object or
      // a list of messages is spoilt by a text or by 1e300. The key is wrapped in a QByteArray to
      // compare the letters, since == on two char pointers would compare addresses.
      if (QByteArray(key) != "type" && QByteArray(key) != "emoji") {
        row("a text", "42");
        row("1e300", 1e300);
      } else {
        row("a number", 42);
      }
      // A call participant's id is a number cut to a whole one.
      if (QByteArray(key) == "id" && QByteArray(k.name) != "call participant") row("a fraction", 1.5);
      // "banner" is a proper text, so a check of the JSON type lets it through and it must be
      // refused by its value. Only the story layer stands on a type.
      if (QByteArray(key) == "type") row("an unknown type", "banner");
    }
  }
}

void TestModelsLenient::unreadableKeyFailsTheRecord() {
  QFETCH(QString, kind);
  QFETCH(QString, key);
  QFETCH(QJsonValue, value);
  const Kind& k = kindNamed(kind);
  // The ! asks only whether there is a result. A record that read but had nothing to show would be
  // an empty list and would still fail here.
  QVERIFY(!k.dump(with(object(k.full), key, value)));
}

// A list around one record that does not read, one that is not an object
// and one with an odd field: the others stay, in their order.
void TestModelsLenient::listKeepsTheGoodRecords_data() {
  QTest::addColumn<QByteArray>("list");
  QTest::addColumn<QList<qint64>>("ids");
  // One array serves many record types, so its objects mix their keys. The second has a text for
  // its id and a number for its emoji, so it fails whichever of the two a type stands on, and 7 is
  // no object. The last has a good id and emoji among wrong values and must stay, which leaves 1
  // and 3.
  const QByteArray list =
      R"([{"id":1,"type":"group","conversation_id":10,"name":"a","emoji":"1"},
          {"id":"2","type":"group","name":"b","emoji":2},
          7,
          {"id":3,"type":5,"conversation_id":"x","name":[],"created_at":1,"kind":{},"url":false,"text":1,
           "emoji":"3","display_name":1,"role":1}])";
  QTest::newRow("list") << list << QList<qint64>{1, 3};
}

void TestModelsLenient::listKeepsTheGoodRecords() {
  QFETCH(QByteArray, list);
  QFETCH(QList<qint64>, ids);
  const QJsonArray array = QJsonDocument::fromJson(list).array();
  // JSON that does not parse would give an empty array here, and the comparisons below would then
  // fail without pointing at the cause.
  QVERIFY(!array.isEmpty());
  // The way to the id is passed in, because records keep it in different places: a member has it
  // in its user, and a reaction has none.
  const auto idsOf = [](const auto& records, auto id) {
    QList<qint64> out;
    for (const auto& r : records) out << id(r);
    return out;
  };
  QCOMPARE(idsOf(json::recordsFromJson<User>(array), [](const User& u) { return u.id; }), ids);
  QCOMPARE(idsOf(json::recordsFromJson<Conversation>(array), [](const Conversation& c) { return c.id; }), ids);
  QCOMPARE(idsOf(json::recordsFromJson<Message>(array), [](const Message& m) { return m.id; }), ids);
  QCOMPARE(idsOf(json::recordsFromJson<Attachment>(array), [](const Attachment& a) { return a.id; }), ids);
  QCOMPARE(idsOf(json::recordsFromJson<PollOption>(array), [](const PollOption& o) { return o.id; }), ids);
  QCOMPARE(idsOf(json::recordsFromJson<Topic>(array), [](const Topic& t) { return t.id; }), ids);
  QCOMPARE(idsOf(json::recordsFromJson<Sticker>(array), [](const Sticker& s) { return s.id; }), ids);
  QCOMPARE(idsOf(json::recordsFromJson<ChatFolder>(array), [](const ChatFolder& f) { return f.id; }), ids);
  QCOMPARE(idsOf(json::recordsFromJson<Story>(array), [](const Story& s) { return s.id; }), ids);
  // Members and call participants have a list reader of their own, which must skip the same
  // entries as recordsFromJson().
  QCOMPARE(idsOf(ConversationMember::listFromJson(array), [](const ConversationMember& m) { return m.user.id; }),
           ids);
  QCOMPARE(idsOf(GroupCallPeer::listFromJson(array), [](const GroupCallPeer& p) { return p.id; }), ids);
  // Packs and contacts are compared by number only: two of the four entries have to be left.
  QCOMPARE(json::recordsFromJson<StickerPack>(array).size(), ids.size());
  QCOMPARE(json::recordsFromJson<Contact>(array).size(), ids.size());
  // The emoji of the two good entries are the digits 1 and 3, so they can stand in for ids. A text
  // that is no number would give 0 and not match.
  QCOMPARE(idsOf(json::recordsFromJson<ReactionSummary>(array), [](const ReactionSummary& r) {
             return r.emoji.toLongLong();
           }),
           ids);

  // The same inside records and replies.
  const QJsonObject reply{{"data", array}};
  const std::optional<MessagePage> page = MessagePage::fromJson(reply);
  QVERIFY(page);
  QCOMPARE(idsOf(page->messages, [](const Message& m) { return m.id; }), ids);
  const std::optional<QList<Contact>> contacts = Contact::listFromReply(reply);
  QVERIFY(contacts);
  QCOMPARE(contacts->size(), ids.size());
  // The message has nothing but its id at first, so whatever is lost below is lost by the lists
  // put into it.
  QJsonObject message = object(R"({"id":1})");
  message.insert("attachments", array);
  message.insert("reactions", array);
  // Of the chosen ids 1, "2", 3.5 and 3, the text and the fraction are dropped and not converted,
  // so 1 and 3 remain. The poll's own id is good, so only its lists are put to the test.
  message.insert("poll", QJsonObject{
                             {"id", 9}, {"question", "q"}, {"options", array}, {"my_option_ids", QJsonArray{1, "2", 3.5, 3}}});
  const std::optional<Message> m = Message::fromJson(message);
  QVERIFY(m);
  QVERIFY(m->poll);
  QCOMPARE(idsOf(m->attachments, [](const Attachment& a) { return a.id; }), ids);
  QCOMPARE(m->reactions.size(), ids.size());
  QCOMPARE(idsOf(m->poll->options, [](const PollOption& o) { return o.id; }), ids);
  QCOMPARE(m->poll->myOptionIds, ids);
  QJsonObject pack{{"id", 1}, {"stickers", array}};
  QCOMPARE(StickerPack::fromJson(pack)->stickers.size(), ids.size());
  QJsonObject folder{{"id", 1}, {"conversation_ids", QJsonArray{1, "2", 3}}};
  QCOMPARE(ChatFolder::fromJson(folder)->conversationIds, ids);
  // The first group has the mixed list as its stories, the second a user whose id is a text, the
  // third entry is no object, and the last has an odd flag and no stories. The groups of users 1
  // and 3 stay.
  QJsonArray groups{QJsonObject{{"user", QJsonObject{{"id", 1}}}, {"stories", array}},
                    QJsonObject{{"user", QJsonObject{{"id", "2"}}}}, 5,
                    QJsonObject{{"user", QJsonObject{{"id", 3}}}, {"has_unseen", "yes"}}};
  const std::optional<QList<StoryGroup>> feed = StoryGroup::listFromReply({{"data", groups}});
  QVERIFY(feed);
  QCOMPARE(idsOf(*feed, [](const StoryGroup& g) { return g.user.id; }), ids);
  // The comparison above has shown that the feed is not empty, which first() needs, and that the
  // first group is the one with the stories.
  QCOMPARE(idsOf(feed->first().stories, [](const Story& s) { return s.id; }), ids);
}

// A count shows as it is sent up to 2^31 - 1; past that, as that.
void TestModelsLenient::countsStayWithin32Bits_data() {
  QTest::addColumn<QByteArray>("count");
  QTest::addColumn<qint64>("read");
  // The numbers are kept as JSON text and not as doubles, so the reader gets the digits as they
  // would arrive. This one is the largest count that is still read as sent.
  QTest::newRow("2^31 - 1") << QByteArray("2147483647") << qint64(2147483647);
  QTest::newRow("2^31") << QByteArray("2147483648") << json::kMaxCount;
  // Cut to its low 32 bits this would be 5, which looks like a real count, so the row catches a
  // plain narrowing.
  QTest::newRow("2^32 + 5") << QByteArray("4294967301") << json::kMaxCount;
  // One more than the largest qint64, so it cannot be read as an integer even of 64 bits.
  QTest::newRow("2^63") << QByteArray("9223372036854775808") << json::kMaxCount;
  QTest::newRow("1e300") << QByteArray("1e300") << json::kMaxCount;
  QTest::newRow("-1") << QByteArray("-1") << qint64(0);
  // Narrowed to 32 bits this would turn into 2147483647, the largest count in place of none.
  QTest::newRow("-2^31 - 1") << QByteArray("-2147483649") << qint64(0);
}

void TestModelsLenient::countsStayWithin32Bits() {
  QFETCH(QByteArray, count);
  QFETCH(qint64, read);
  // The digits are joined into the text, so for 2^31 the object ends in "count":2147483648.
  const std::optional<ReactionSummary> r =
      ReactionSummary::fromJson(object(R"({"emoji":"👍","count":)" + count + "}"));
  QVERIFY(r);
  QCOMPARE(r->count, read);
  // The expected column follows kMaxCount, this line does not: if the constant were raised beyond
  // 32 bits, the rows above it would still agree and only this check would fail.
  QVERIFY(r->count >= 0 && r->count <= std::numeric_limits<qint32>::max());
  // The same numbers go through a second type of record, as each has a reader of its own.
  const std::optional<Conversation> c = Conversation::fromJson(object(R"({"id":1,"unread_count":)" + count + "}"));
  QVERIFY(c);
  QCOMPARE(c->unreadCount, read);
}

// A privacy value that is not a level reads as none, which the privacy
// screen shows and sends back as "everyone".
void TestModelsLenient::unknownPrivacyReadsAsTheDefault() {
  QJsonObject o = object(kUser);
  // Both values come close to a level: one begins with it, the other differs in a capital letter.
  // A level has to match whole and in its exact case. privacy_groups is left alone to show that
  // its neighbours do not change it.
  o.insert("privacy_bio", "nobody; DROP");
  o.insert("privacy_photo", "Nobody");
  const std::optional<User> u = User::fromJson(o);
  QVERIFY(u);
  QVERIFY(!u->privacyBio);
  QVERIFY(!u->privacyPhoto);
  QCOMPARE(u->privacyGroups, std::optional<QString>("nobody"));

  // The reader has just dropped the odd value, so it is put back into a copy to see what the model
  // does when it meets one.
  User odd = *u;
  odd.privacyBio = QStringLiteral("nobody; DROP");  // even one built by hand
  PrivacySettingsModel::Deps deps;
  // The callback holds its own copy of the user, so later changes to the local one would not reach
  // the model.
  deps.me = [odd] { return std::optional<User>(odd); };
  PrivacySettingsModel model(deps);
  // The single value and the whole set of privacy levels are both asked, since they must agree on
  // the fallback.
  QCOMPARE(model.value("privacy_bio"), QString("everyone"));
  QCOMPARE(model.privacy().bio, QString("everyone"));
  QCOMPARE(model.value("privacy_groups"), QString("nobody"));  // a level the row does not offer stays
  // Walks through the options of each row, each a map with a value; the label made from that value
  // must not be the odd text.
  for (const QVariant& row : model.rows())
    for (const QVariant& option : row.toMap().value("options").toList())
      QVERIFY2(PrivacySettingsModel::labelFor(option.toMap().value("value").toString()) != "nobody; DROP",
               "an unknown value is offered");
}

// A page's message without a readable conversation id is the page's own.
void TestModelsLenient::pageTakesMessagesWithoutConversationId() {
  // The middle message gives its conversation as the text "10" and the last one names conversation
  // 11. All three stay: an unreadable conversation id does not cost a message its place, and one
  // from another conversation is not filtered out.
  const std::optional<MessagePage> page = MessagePage::fromJson(object(
      R"({"data":[{"id":3,"conversation_id":10},{"id":2,"conversation_id":"10"},{"id":1,"conversation_id":11}]})"));
  QVERIFY(page);
  QCOMPARE(page->messages.size(), 3);
  // The text is not converted to the number 10; 0 marks that the message named no conversation.
  QCOMPARE(page->messages[1].conversationId, 0);
}

// No GUI application is created, so nothing tested here may need a window. The class with Q_OBJECT
// is declared in a .cpp, which is why its moc output has to be included after it.
QTEST_GUILESS_MAIN(TestModelsLenient)
#include "tst_models_lenient.moc"
