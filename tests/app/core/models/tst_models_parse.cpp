/*
 * Checks how the core records are read from the service's JSON: what makes a whole record fail,
 * and what an odd field falls back to. Small helpers turn literal text into objects and records,
 * and abort the run when the test's own data is bad. The strictness table patches a minimal object
 * per record and looks only at whether it parses; the field tests then check values and defaults
 * one record at a time. The last tests cover lists with bad elements and the agreement between
 * reading through a key table and looking keys up directly.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include "core/models/attachment.h"
#include "core/models/conversation.h"
#include "core/models/json_fields.h"
#include "core/models/message.h"
#include "core/models/poll.h"
#include "core/models/sticker.h"
#include "core/models/topic.h"
#include "core/models/user.h"

using namespace zelvo;

namespace {

// Malformed text, or a top level that is not an object, stops the whole run, so a typo in a
// literal cannot pass for a record that was rightly refused.
QJsonObject object(const QByteArray& text) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject())
    qFatal("bad test JSON: %s", text.constData());
  return doc.object();
}

// The smallest object of each record that parses.
QByteArray baseOf(const QString& type) {
  // Built on the first call and shared by the rows after it. A type name not listed gives an empty
  // QByteArray, which object() then rejects with qFatal, so a misspelt type cannot slip through.
  static const QHash<QString, QByteArray> bases = {
      {"user", R"({"id":1,"name":"Анна"})"},
      {"conversation", R"({"id":10,"type":"group"})"},
      {"message", R"({"id":100,"conversation_id":10,"created_at":"2025-03-14T09:26:53Z"})"},
      {"attachment", R"({"id":5,"kind":"image","url":"http://h/a.jpg"})"},
      {"poll", R"({"id":7,"question":"Куда?"})"},
      {"poll_option", R"({"id":8,"text":"Туда"})"},
      {"reaction", R"({"emoji":"👍","count":2})"},
      {"topic", R"({"id":3})"},
      {"sticker", R"({"id":4,"url":"http://h/s.webp"})"},
      {"sticker_pack", R"({"id":2})"},
  };
  return bases.value(type);
}

// Maps the table's type name to the matching fromJson and keeps only whether a record came back;
// field values are left to the other tests. A record added to baseOf() needs a branch here too, or
// its rows end in qFatal.
bool parses(const QString& type, const QJsonObject& o) {
  if (type == "user") return User::fromJson(o).has_value();
  if (type == "conversation") return Conversation::fromJson(o).has_value();
  if (type == "message") return Message::fromJson(o).has_value();
  if (type == "attachment") return Attachment::fromJson(o).has_value();
  if (type == "poll") return Poll::fromJson(o).has_value();
  if (type == "poll_option") return PollOption::fromJson(o).has_value();
  if (type == "reaction") return ReactionSummary::fromJson(o).has_value();
  if (type == "topic") return Topic::fromJson(o).has_value();
  if (type == "sticker") return Sticker::fromJson(o).has_value();
  if (type == "sticker_pack") return StickerPack::fromJson(o).has_value();
  qFatal("unknown record type");
}

// For tests that need the record itself and know that it parses. T must offer a static fromJson
// returning std::optional<T>.
template <class T>
T parsed(const QByteArray& text) {
  std::optional<T> r = T::fromJson(object(text));
  // QVERIFY leaves its function with a plain return, which a function returning T cannot use, so a
  // failed parse aborts here instead of dereferencing an empty optional.
  if (!r) qFatal("record did not parse: %s", text.constData());
  return *r;
}

}  // namespace

// Qt Test runs the private slots as tests and pairs each one with the slot of the same name ending
// in _data, which fills its table first. Renaming one of a pair means renaming the other.
class TestModelsParse : public QObject {
  Q_OBJECT

 private slots:
  void strictness_data();
  void strictness();
  void userFields();
  void userOddFieldsTakeDefaults_data();
  void userOddFieldsTakeDefaults();
  void conversationFields();
  void conversationDefaults();
  void messageFields();
  void messageDefaults();
  void linkPreview_data();
  void linkPreview();
  void pollFields();
  void pollOptionCorrectness_data();
  void pollOptionCorrectness();
  void topicAndStickers();
  void topicPaletteIndex_data();
  void topicPaletteIndex();
  void conversationTypes_data();
  void conversationTypes();
  void listSkipsABadElement();
  void keyTableAgreesWithLookUp_data();
  void keyTableAgreesWithLookUp();
};

// Each row lays "patch" over the record's base object (dropping "remove"
// first) and says whether the result parses.
void TestModelsParse::strictness_data() {
  // "ok" speaks of the record as a whole. True with a malformed field means the record survives,
  // not that the field's value was accepted.
  QTest::addColumn<QString>("type");
  QTest::addColumn<QByteArray>("patch");
  QTest::addColumn<QStringList>("remove");
  QTest::addColumn<bool>("ok");
  auto row = [](const char* name, const char* type, const char* patch, bool ok,
                QStringList remove = {}) {
    // The tag may come from a temporary QByteArray, as in the loop below. It lives until the end
    // of the calling statement, and QTest keeps its own copy of the name.
    QTest::newRow(name) << QString(type) << QByteArray(patch) << remove << ok;
  };

  // Each record gets two control rows. The bare base must parse, so that a false further down can
  // be blamed on its patch or removal; and unknown keys, nested ones included, must not matter.
  for (const char* t : {"user", "conversation", "message", "attachment", "poll", "poll_option",
                        "reaction", "topic", "sticker", "sticker_pack"}) {
    row(QByteArray(t).append(": base").constData(), t, "{}", true);
    row(QByteArray(t).append(": unknown keys").constData(), t,
        R"({"zz_extra":{"a":[1,null]},"another":"x"})", true);
  }

  // For a user only the id decides. A name that is missing, null or a number still leaves a
  // record, while an id that is missing or unusable refuses it.
  row("user: no name", "user", "{}", true, {"name"});
  row("user: no id", "user", "{}", false, {"id"});
  row("user: id as text", "user", R"({"id":"1"})", false);
  row("user: id with a fraction", "user", R"({"id":1.5})", false);
  // This is 2^63, one more than the largest qint64, so it has no exact value in the id's type and
  // the user is refused.
  row("user: id beyond 64 bits", "user", R"({"id":9223372036854775808})", false);
  // This is 2^53 + 1, the first whole number a double cannot hold. It is within 64 bits, so the
  // record's id is not refused for passing the double limit. The row asks only whether the user
  // parses, not which id it carries.
  row("user: id 64-bit", "user", R"({"id":9007199254740993})", true);
  row("user: id null", "user", R"({"id":null})", false);
  row("user: name null", "user", R"({"name":null})", true);
  row("user: name a number", "user", R"({"name":5})", true);
  row("user: username null", "user", R"({"username":null})", true);
  row("user: username a number", "user", R"({"username":5})", true);
  row("user: is_online 1", "user", R"({"is_online":1})", true);
  row("user: is_online text", "user", R"({"is_online":"true"})", true);
  row("user: last_active_at not a time", "user", R"({"last_active_at":"yesterday"})", true);
  row("user: last_active_at a number", "user", R"({"last_active_at":1710408413})", true);
  row("user: privacy_bio a number", "user", R"({"privacy_bio":0})", true);
  row("user: avatar_url an object", "user", R"({"avatar_url":{}})", true);
  // The object is a valid value for an unknown key, but not for the id, which has no default to
  // fall back to.
  row("user: id an object", "user", R"({"id":{}})", false);

  // The type may be absent; as with a user, the id alone is required. conversationTypes() relies
  // on this by building its object from just an id and a type.
  row("conversation: no type", "conversation", "{}", true, {"type"});
  row("conversation: type a number", "conversation", R"({"type":1})", true);
  row("conversation: no id", "conversation", "{}", false, {"id"});
  row("conversation: name null", "conversation", R"({"name":null})", true);
  row("conversation: name a number", "conversation", R"({"name":1})", true);
  row("conversation: unread_count text", "conversation", R"({"unread_count":"3"})", true);
  row("conversation: unread_count fraction", "conversation", R"({"unread_count":3.5})", true);
  row("conversation: is_muted 1", "conversation", R"({"is_muted":1})", true);
  row("conversation: pinned_at not a time", "conversation", R"({"pinned_at":"soon"})", true);
  row("conversation: archived_at a bool", "conversation", R"({"archived_at":true})", true);
  row("conversation: peer read mark text", "conversation",
      R"({"peer_last_read_message_id":"9"})", true);
  row("conversation: slow mode fraction", "conversation", R"({"slow_mode_seconds":1.5})", true);
  row("conversation: my_role a number", "conversation", R"({"my_role":2})", true);
  // The nested-record rows vary last_message and other_member from null to the wrong JSON type.
  // None of them may take the conversation down, because one unreadable preview would otherwise
  // hide a whole chat.
  row("conversation: last_message null", "conversation", R"({"last_message":null})", true);
  row("conversation: last_message valid", "conversation",
      R"({"last_message":{"id":1,"conversation_id":10,"created_at":"2025-01-01T00:00:00Z"}})",
      true);
  row("conversation: last_message malformed", "conversation",
      R"({"last_message":{"id":1,"conversation_id":10}})", true);
  row("conversation: last_message an array", "conversation", R"({"last_message":[]})", true);
  // The fault sits two levels down: the author's id is text, inside a last message that is
  // otherwise complete. It must not travel up through the message to the conversation.
  row("conversation: last_message with bad author", "conversation",
      R"({"last_message":{"id":1,"conversation_id":10,"created_at":"2025-01-01T00:00:00Z",
          "user":{"id":"2","name":"x"}}})",
      true);
  row("conversation: other_member without name", "conversation", R"({"other_member":{"id":2}})",
      true);
  row("conversation: other_member without id", "conversation", R"({"other_member":{"name":"Оля"}})",
      true);
  row("conversation: other_member text", "conversation", R"({"other_member":"Оля"})", true);
  row("conversation: has_active_call text", "conversation", R"({"has_active_call":"no"})", true);

  // A message stands without its time. The rows that follow give the same verdict for null, free
  // text, an impossible date, a number and a time without a zone.
  row("message: no created_at", "message", "{}", true, {"created_at"});
  row("message: created_at null", "message", R"({"created_at":null})", true);
  row("message: created_at not a time", "message", R"({"created_at":"now"})", true);
  // The text has the right shape, but February has no 30th day, so a check of the pattern alone
  // would not catch it.
  row("message: created_at impossible date", "message", R"({"created_at":"2025-02-30T10:00:00Z"})",
      true);
  row("message: created_at a number", "message", R"({"created_at":1710408413})", true);
  row("message: created_at without zone", "message", R"({"created_at":"2025-03-14T09:26:53"})",
      true);
  row("message: no conversation_id", "message", "{}", true, {"conversation_id"});
  row("message: edited_at not a time", "message", R"({"edited_at":"x"})", true);
  row("message: pinned_at not a time", "message", R"({"pinned_at":""})", true);
  row("message: body a number", "message", R"({"body":1})", true);
  row("message: quote a list", "message", R"({"quote":["a"]})", true);
  row("message: event a number", "message", R"({"event":3})", true);
  // The payload here is a string whose content looks like JSON. It is still text and not an
  // object, and the message stands all the same.
  row("message: event_payload text", "message", R"({"event_payload":"{}"})", true);
  row("message: event_payload a list", "message", R"({"event_payload":[]})", true);
  row("message: is_forwarded text", "message", R"({"is_forwarded":"true"})", true);
  row("message: comments_count text", "message", R"({"comments_count":"2"})", true);
  row("message: comments_count 0", "message", R"({"comments_count":0})", true);
  row("message: user null", "message", R"({"user":null})", true);
  // A nested record that cannot be read is left out; the message stands.
  row("message: user without a name", "message", R"({"user":{"id":1}})", true);
  row("message: user without an id", "message", R"({"user":{"name":"Анна"}})", true);
  row("message: user a number", "message", R"({"user":1})", true);
  row("message: contact malformed", "message", R"({"contact":{"name":"x"}})", true);
  row("message: attachments null", "message", R"({"attachments":null})", true);
  row("message: attachments an object", "message", R"({"attachments":{}})", true);
  row("message: attachments holding a number", "message", R"({"attachments":[1]})", true);
  row("message: attachment without url", "message",
      R"({"attachments":[{"id":1,"kind":"file"}]})", true);
  // One good attachment is followed by one whose id is text. The pair checks that an unreadable
  // element does not fail the message around it; the row does not count what is kept.
  row("message: second attachment bad", "message",
      R"({"attachments":[{"id":1,"kind":"file","url":"u"},{"id":"2","kind":"file","url":"u"}]})",
      true);
  row("message: reactions null", "message", R"({"reactions":null})", true);
  row("message: reaction without count", "message", R"({"reactions":[{"emoji":"👍"}]})", true);
  row("message: reactions holding null", "message", R"({"reactions":[null]})", true);
  row("message: seq text", "message", R"({"seq":"5"})", true);
  row("message: seq null", "message", R"({"seq":null})", true);
  row("message: seq int", "message", R"({"seq":5})", true);
  row("message: parent_id fraction", "message", R"({"parent_id":1.5})", true);
  row("message: topic_id a bool", "message", R"({"topic_id":false})", true);
  // A poll without a question is patched into the message whole. The row asks for the message's
  // verdict; the poll's own rules have their rows further down.
  row("message: poll without question", "message", R"({"poll":{"id":1}})", true);
  row("message: poll with a bad option", "message",
      R"({"poll":{"id":1,"question":"q","options":[{"id":1}]}})", true);
  row("message: poll a list", "message", R"({"poll":[]})", true);
  row("message: link_preview a number", "message", R"({"link_preview":1})", true);
  row("message: link_preview url a number", "message", R"({"link_preview":{"url":1,"title":"t"}})",
      true);
  row("message: link_preview without title", "message", R"({"link_preview":{"url":"u"}})", true);
  // These link_preview rows cover only the survival of the message. Whether a preview comes out of
  // each shape is settled in linkPreview_data().
  row("message: link_preview empty", "message", R"({"link_preview":{}})", true);
  row("message: link_preview null", "message", R"({"link_preview":null})", true);

  // Kind and url may both be missing, though the base object carries them; the id is what an
  // attachment cannot do without.
  row("attachment: no kind", "attachment", "{}", true, {"kind"});
  row("attachment: no url", "attachment", "{}", true, {"url"});
  row("attachment: no id", "attachment", "{}", false, {"id"});
  row("attachment: size text", "attachment", R"({"size":"1024"})", true);
  row("attachment: duration fraction", "attachment", R"({"duration":1.5})", true);
  row("attachment: mime null", "attachment", R"({"mime":null})", true);
  row("attachment: thumb_url a number", "attachment", R"({"thumb_url":1})", true);

  row("poll: no id", "poll", "{}", false, {"id"});
  row("poll: id text", "poll", R"({"id":"7"})", false);
  row("poll: question null", "poll", R"({"question":null})", true);
  row("poll: options null", "poll", R"({"options":null})", true);
  row("poll: options an object", "poll", R"({"options":{}})", true);
  // A list with one unusable element, here 2.5 beside 1, does not refuse the poll.
  row("poll: my_option_ids with a fraction", "poll", R"({"my_option_ids":[1,2.5]})", true);
  row("poll: my_option_ids with text", "poll", R"({"my_option_ids":["1"]})", true);
  row("poll: my_option_ids null", "poll", R"({"my_option_ids":null})", true);
  row("poll: total_voters text", "poll", R"({"total_voters":"3"})", true);
  row("poll: closed 0", "poll", R"({"closed":0})", true);

  row("poll_option: no text", "poll_option", "{}", true, {"text"});
  row("poll_option: votes text", "poll_option", R"({"votes":"1"})", true);
  row("poll_option: is_correct null", "poll_option", R"({"is_correct":null})", true);
  row("poll_option: is_correct text", "poll_option", R"({"is_correct":"yes"})", true);

  // A reaction has no id in its base object. The emoji takes that place as the one field whose
  // absence refuses it, while count and reacted may be missing or odd.
  row("reaction: no emoji", "reaction", "{}", false, {"emoji"});
  row("reaction: no count", "reaction", "{}", true, {"count"});
  row("reaction: count null", "reaction", R"({"count":null})", true);
  row("reaction: reacted null", "reaction", R"({"reacted":null})", true);
  row("reaction: reacted 1", "reaction", R"({"reacted":1})", true);

  row("topic: no id", "topic", "{}", false, {"id"});
  row("topic: color text", "topic", R"({"color":"2"})", true);
  // A negative colour is an ordinary number to the reader; topicPaletteIndex() covers how such a
  // value is folded into the palette.
  row("topic: color negative", "topic", R"({"color":-3})", true);
  row("topic: name null", "topic", R"({"name":null})", true);
  row("topic: last_posted_at not a time", "topic", R"({"last_posted_at":"-"})", true);
  row("topic: is_closed text", "topic", R"({"is_closed":"no"})", true);
  row("topic: emoji a number", "topic", R"({"emoji":1})", true);

  row("sticker: no url", "sticker", "{}", true, {"url"});
  row("sticker: keyword a number", "sticker", R"({"keyword":5})", true);
  row("sticker: keyword null", "sticker", R"({"keyword":null})", true);
  row("sticker: keyword text", "sticker", R"({"keyword":"кот"})", true);
  row("sticker: mime a number", "sticker", R"({"mime":1})", true);

  row("sticker_pack: no id", "sticker_pack", "{}", false, {"id"});
  row("sticker_pack: slug a number", "sticker_pack", R"({"slug":5})", true);
  row("sticker_pack: slug null", "sticker_pack", R"({"slug":null})", true);
  row("sticker_pack: stickers null", "sticker_pack", R"({"stickers":null})", true);
  row("sticker_pack: stickers an object", "sticker_pack", R"({"stickers":{}})", true);
  // The sticker inside lacks its url, which the sticker rows above allow on its own as well, so
  // the pack parses.
  row("sticker_pack: a bad sticker", "sticker_pack", R"({"stickers":[{"id":1}]})", true);
  row("sticker_pack: name a number", "sticker_pack", R"({"name":1})", true);
}

void TestModelsParse::strictness() {
  QFETCH(QString, type);
  QFETCH(QByteArray, patch);
  QFETCH(QStringList, remove);
  QFETCH(bool, ok);
  QJsonObject o = object(baseOf(type));
  // Removal works on the base only and comes before the patch, so a key named in both would end up
  // with the patch's value.
  for (const QString& k : remove) o.remove(k);
  const QJsonObject p = object(patch);
  // insert() replaces the value of a key that exists and adds one that does not, so a patch can
  // spoil a base field or bring a new one. The patch "{}" leaves the object as it was.
  for (auto it = p.begin(); it != p.end(); ++it) o.insert(it.key(), it.value());
  QCOMPARE(parses(type, o), ok);
}

void TestModelsParse::userFields() {
  // Every field is given a readable value, so a key mapped to the wrong member shows up.
  // Neighbouring privacy fields take different values where possible, which helps to tell them
  // apart.
  const User u = parsed<User>(R"({
    "id": 42, "name": "Анна", "username": "anna", "bio": "Привет", "avatar_url": "http://h/a.png",
    "last_active_at": "2025-03-14T09:26:53.250Z", "is_online": true,
    "privacy_last_seen": "contacts", "privacy_photo": "everyone", "privacy_bio": "nobody",
    "privacy_messages": "contacts", "privacy_groups": "nobody", "privacy_discovery": "everyone"})");
  QCOMPARE(u.id, 42);
  QCOMPARE(u.name, QString("Анна"));
  QCOMPARE(u.username, std::optional<QString>("anna"));
  QCOMPARE(u.bio, std::optional<QString>("Привет"));
  QCOMPARE(u.avatarUrl, std::optional<QString>("http://h/a.png"));
  QVERIFY(u.lastActiveAt);
  // 09:26:53 UTC on that day is 1741944413 seconds after the epoch. The last three digits come
  // from the .250, so a reader that drops fractions of a second fails here.
  QCOMPARE(u.lastActiveAt->toMSecsSinceEpoch(), 1741944413250);
  QVERIFY(u.isOnline);
  QCOMPARE(u.privacyLastSeen, std::optional<QString>("contacts"));
  QCOMPARE(u.privacyPhoto, std::optional<QString>("everyone"));
  QCOMPARE(u.privacyBio, std::optional<QString>("nobody"));
  QCOMPARE(u.privacyMessages, std::optional<QString>("contacts"));
  QCOMPARE(u.privacyGroups, std::optional<QString>("nobody"));
  QCOMPARE(u.privacyDiscovery, std::optional<QString>("everyone"));

  // The counterpart of the full record: fields that are absent, and a time that cannot be read,
  // end up empty, and is_online falls back to false.
  const User bare = parsed<User>(R"({"id":1,"name":"x","last_active_at":"not a time"})");
  QVERIFY(!bare.isOnline);
  QVERIFY(!bare.lastActiveAt);
  QVERIFY(!bare.username && !bare.bio && !bare.avatarUrl && !bare.privacyLastSeen);
}

// A user's optional field of the wrong type takes its default; the fields
// beside it are still read.
void TestModelsParse::userOddFieldsTakeDefaults_data() {
  QTest::addColumn<QByteArray>("patch");
  // The JSON key that the row spoils. It has to match the key in the patch, since the test uses it
  // to choose the one field that should show its default.
  QTest::addColumn<QString>("field");
  QTest::newRow("privacy_bio a number") << QByteArray(R"({"privacy_bio":0})") << "privacy_bio";
  QTest::newRow("privacy_last_seen a list") << QByteArray(R"({"privacy_last_seen":["nobody"]})") << "privacy_last_seen";
  QTest::newRow("privacy_discovery a bool") << QByteArray(R"({"privacy_discovery":true})") << "privacy_discovery";
  QTest::newRow("privacy_messages an object") << QByteArray(R"({"privacy_messages":{"v":"x"}})") << "privacy_messages";
  QTest::newRow("username a number") << QByteArray(R"({"username":5})") << "username";
  QTest::newRow("bio a bool") << QByteArray(R"({"bio":false})") << "bio";
  QTest::newRow("avatar_url an object") << QByteArray(R"({"avatar_url":{}})") << "avatar_url";
  QTest::newRow("is_online text") << QByteArray(R"({"is_online":"true"})") << "is_online";
  QTest::newRow("last_active_at a number") << QByteArray(R"({"last_active_at":1710408413})") << "last_active_at";
  QTest::newRow("name a number") << QByteArray(R"({"name":5})") << "name";
}

void TestModelsParse::userOddFieldsTakeDefaults() {
  QFETCH(QByteArray, patch);
  QFETCH(QString, field);
  // The base sets every field to something other than its default, so a field that wrongly fell
  // back, or was never read because of the odd one beside it, is noticed.
  QJsonObject o = object(R"({"id":42,"name":"Анна","username":"anna","bio":"Привет","avatar_url":"http://h/a.png",
    "last_active_at":"2025-03-14T09:26:53Z","is_online":true,"privacy_last_seen":"contacts",
    "privacy_photo":"everyone","privacy_bio":"nobody","privacy_messages":"contacts","privacy_groups":"nobody",
    "privacy_discovery":"everyone"})");
  const QJsonObject p = object(patch);
  for (auto it = p.begin(); it != p.end(); ++it) o.insert(it.key(), it.value());
  const std::optional<User> u = User::fromJson(o);
  QVERIFY(u);
  QCOMPARE(u->id, 42);
  // Gives the expectation for one field: the default if this row spoils that field, otherwise the
  // base value. For the row "bio" the bio must be empty while the username must still be "anna".
  // Both arguments are written in the field's own type so that QCOMPARE compares like with like.
  auto expect = [&](const char* key, auto value, auto fallback) { return field == key ? fallback : value; };
  QCOMPARE(u->name, expect("name", QString("Анна"), QString()));
  QCOMPARE(u->username, expect("username", std::optional<QString>("anna"), std::optional<QString>()));
  QCOMPARE(u->bio, expect("bio", std::optional<QString>("Привет"), std::optional<QString>()));
  QCOMPARE(u->avatarUrl, expect("avatar_url", std::optional<QString>("http://h/a.png"), std::optional<QString>()));
  // Only presence is compared, because the row's point is whether the time was read at all;
  // userFields() checks the instant.
  QCOMPARE(u->lastActiveAt.has_value(), field != "last_active_at");
  // The base has is_online true and the default is false, so the expected value is simply whether
  // another field was spoiled.
  QCOMPARE(u->isOnline, field != "is_online");
  QCOMPARE(u->privacyLastSeen,
           expect("privacy_last_seen", std::optional<QString>("contacts"), std::optional<QString>()));
  // No row spoils privacy_photo or privacy_groups, so these two are compared with constants. A new
  // row for either would need expect() here.
  QCOMPARE(u->privacyPhoto, std::optional<QString>("everyone"));
  QCOMPARE(u->privacyBio, expect("privacy_bio", std::optional<QString>("nobody"), std::optional<QString>()));
  QCOMPARE(u->privacyMessages,
           expect("privacy_messages", std::optional<QString>("contacts"), std::optional<QString>()));
  QCOMPARE(u->privacyGroups, std::optional<QString>("nobody"));
  QCOMPARE(u->privacyDiscovery,
           expect("privacy_discovery", std::optional<QString>("everyone"), std::optional<QString>()));
}

void TestModelsParse::conversationFields() {
  // A complete conversation with both nested records, so that the mapping of each key can be
  // checked, including the optional numbers that are empty when absent.
  const Conversation c = parsed<Conversation>(R"({
    "id": 10, "type": "private", "name": "Оля", "slug": "olya", "description": "d",
    "is_public": true, "avatar_url": "http://h/c.png", "unread_count": 3, "is_muted": true,
    "pinned_at": "2025-03-14T09:00:00+03:00", "archived_at": "2025-03-14T06:00:00Z",
    "draft": "черновик", "peer_last_read_message_id": 99, "slow_mode_seconds": 30,
    "auto_delete_seconds": 86400, "is_forum": true, "my_role": "admin",
    "last_message": {"id": 99, "conversation_id": 10, "created_at": "2025-03-14T09:26:53Z",
                     "body": "hi"},
    "other_member": {"id": 2, "name": "Оля"}, "has_active_call": true})");
  QCOMPARE(c.id, 10);
  QCOMPARE(c.type, QString("private"));
  QCOMPARE(c.name, QString("Оля"));
  QCOMPARE(c.slug, std::optional<QString>("olya"));
  QCOMPARE(c.description, std::optional<QString>("d"));
  QVERIFY(c.isPublic);
  QCOMPARE(c.avatarUrl, std::optional<QString>("http://h/c.png"));
  QCOMPARE(c.unreadCount, 3);
  QVERIFY(c.isMuted);
  // Both are checked before the next line dereferences them. QDateTime compares instants, so 09:00
  // at +03:00 equals 06:00 UTC even though the two texts differ.
  QVERIFY(c.pinnedAt && c.archivedAt);
  QCOMPARE(*c.pinnedAt, *c.archivedAt);  // the same instant in two zones
  QCOMPARE(c.draft, std::optional<QString>("черновик"));
  QCOMPARE(c.peerLastReadMessageId, std::optional<qint64>(99));
  QCOMPARE(c.slowModeSeconds, std::optional<qint64>(30));
  QCOMPARE(c.autoDeleteSeconds, std::optional<qint64>(86400));
  QVERIFY(c.isForum);
  QCOMPARE(c.myRole, std::optional<QString>("admin"));
  QVERIFY(c.lastMessage);
  QCOMPARE(c.lastMessage->body, std::optional<QString>("hi"));
  QVERIFY(c.otherMember);
  QCOMPARE(c.otherMember->id, 2);
  QVERIFY(c.hasActiveCall);

  // Built field by field: a copy with the unread count cleared.
  Conversation read = c;
  // Conversation has value semantics: changing the copy must leave the original's count at 3,
  // which the last comparison confirms.
  read.unreadCount = 0;
  QCOMPARE(read.unreadCount, 0);
  QCOMPARE(c.unreadCount, 3);
}

void TestModelsParse::conversationDefaults() {
  // The strictness table only says that such an object parses; this pins what the missing fields
  // become.
  const Conversation c = parsed<Conversation>(R"({"id":1,"type":"private"})");
  QCOMPARE(c.name, QString(""));
  // With no name to take letters from, initials() gives a question mark rather than an empty text.
  QCOMPARE(c.initials(), QString("?"));
  QCOMPARE(c.unreadCount, 0);
  QVERIFY(!c.isPublic && !c.isMuted && !c.isForum && !c.hasActiveCall);
  QVERIFY(!c.lastMessage && !c.otherMember && !c.pinnedAt && !c.myRole);
  QVERIFY(!c.slowModeSeconds && !c.autoDeleteSeconds && !c.peerLastReadMessageId);
}

void TestModelsParse::messageFields() {
  // One message that carries each kind of nested data at once: an author, a poll, a preview, a
  // contact, an attachment and reactions, as well as the plain fields.
  const Message m = parsed<Message>(R"({
    "id": 100, "conversation_id": 10, "user": {"id": 2, "name": "Оля"}, "body": "текст",
    "quote": "цитата", "created_at": "2025-03-14T09:26:53Z", "edited_at": "2025-03-14T10:00:00Z",
    "event": "pinned", "event_payload": {"message_id": 12}, "is_forwarded": true,
    "poll": {"id": 1, "question": "q"}, "pinned_at": "2025-03-15T00:00:00Z",
    "link_preview": {"url": "https://e.org", "title": "E", "description": "about",
                     "image": "https://e.org/i.png"},
    "contact": {"id": 3, "name": "Петя"}, "comments_count": 0,
    "attachments": [{"id": 5, "kind": "voice", "url": "http://h/v.m4a", "thumb_url": "http://h/t",
                     "original_name": "v.m4a", "mime": "audio/mp4", "size": 2048,
                     "duration": 7}],
    "reactions": [{"emoji": "👍", "count": 2, "reacted": true}, {"emoji": "🔥", "count": 1}],
    "seq": 5, "parent_id": null, "topic_id": 3})");
  QCOMPARE(m.id, 100);
  QCOMPARE(m.conversationId, 10);
  QVERIFY(m.user);
  QCOMPARE(m.user->name, QString("Оля"));
  QCOMPARE(m.body, std::optional<QString>("текст"));
  QCOMPARE(m.quote, std::optional<QString>("цитата"));
  QCOMPARE(m.createdAt, QDateTime(QDate(2025, 3, 14), QTime(9, 26, 53), Qt::UTC));
  // The expected value is wrapped in an optional because QCOMPARE needs both sides to have the
  // same type; createdAt above is a plain QDateTime.
  QCOMPARE(m.editedAt, std::optional<QDateTime>(QDateTime(QDate(2025, 3, 14), QTime(10, 0), Qt::UTC)));
  QCOMPARE(m.event, std::optional<QString>("pinned"));
  QVERIFY(m.eventPayload);
  // The payload is kept as a JSON object and not turned into a typed record, so its members are
  // read by key.
  QCOMPARE(m.eventPayload->value("message_id").toInteger(), 12);
  QVERIFY(m.isForwarded);
  QVERIFY(m.poll);
  QCOMPARE(m.poll->question, QString("q"));
  QVERIFY(m.pinnedAt);
  QVERIFY(m.linkPreview);
  QCOMPARE(m.linkPreview->url, QString("https://e.org"));
  QCOMPARE(m.linkPreview->title, QString("E"));
  QCOMPARE(m.linkPreview->description, std::optional<QString>("about"));
  QCOMPARE(m.linkPreview->image, std::optional<QString>("https://e.org/i.png"));
  QVERIFY(m.contact);
  QCOMPARE(m.contact->id, 3);
  // Zero comments is a known count and must stay distinct from no count at all, which
  // messageDefaults() expects for a missing key.
  QCOMPARE(m.commentsCount, std::optional<qint64>(0));
  // On failure QCOMPARE returns from the test, so front() below is not reached with an empty list.
  QCOMPARE(m.attachments.size(), 1);
  const Attachment& a = m.attachments.front();
  QCOMPARE(a.id, 5);
  QCOMPARE(a.kind, QString("voice"));
  QCOMPARE(a.url, QString("http://h/v.m4a"));
  QCOMPARE(a.thumbUrl, std::optional<QString>("http://h/t"));
  QCOMPARE(a.originalName, std::optional<QString>("v.m4a"));
  QCOMPARE(a.mime, std::optional<QString>("audio/mp4"));
  QCOMPARE(a.size, std::optional<qint64>(2048));
  QCOMPARE(a.duration, std::optional<qint64>(7));
  // A voice attachment must answer no to both questions, which keeps it from being taken for a
  // picture.
  QVERIFY(!a.isImage() && !a.isSticker());
  QCOMPARE(m.reactions.size(), 2);
  QCOMPARE(m.reactions[0].emoji, QString("👍"));
  QCOMPARE(m.reactions[0].count, 2);
  QVERIFY(m.reactions[0].reacted);
  // The second reaction leaves "reacted" out, and absence means false.
  QVERIFY(!m.reactions[1].reacted);
}

void TestModelsParse::messageDefaults() {
  // The three odd values are mixed in on purpose: null for a list gives an empty list, and the two
  // unreadable times give empty optionals, while the message itself still parses.
  const Message m = parsed<Message>(
      R"({"id":1,"conversation_id":2,"created_at":"2025-03-14T09:26:53Z",
          "attachments":null,"edited_at":"bad","pinned_at":"bad"})");
  QVERIFY(!m.user && !m.body && !m.quote && !m.event && !m.eventPayload && !m.poll);
  QVERIFY(!m.editedAt && !m.pinnedAt && !m.linkPreview && !m.contact && !m.commentsCount);
  QVERIFY(!m.isForwarded);
  QVERIFY(m.attachments.isEmpty());
  QVERIFY(m.reactions.isEmpty());
}

// The value under "link_preview": no preview, or one; it never fails the
// message.
void TestModelsParse::linkPreview_data() {
  QTest::addColumn<QByteArray>("value");
  // Whether the whole message is refused. It is false in each row, so the test states the rule
  // that a bad preview costs only the preview.
  QTest::addColumn<bool>("fails");
  QTest::addColumn<bool>("present");
  QTest::newRow("null") << QByteArray("null") << false << false;
  QTest::newRow("empty object") << QByteArray("{}") << false << false;
  // A preview needs both url and title as texts; either one alone, or a null title, gives none.
  QTest::newRow("url only") << QByteArray(R"({"url":"u"})") << false << false;
  QTest::newRow("title only") << QByteArray(R"({"title":"t"})") << false << false;
  QTest::newRow("title null") << QByteArray(R"({"url":"u","title":null})") << false << false;
  QTest::newRow("url and title") << QByteArray(R"({"url":"u","title":"t"})") << false << true;
  // Being present as text is what counts, not having content: two empty strings still make a
  // preview.
  QTest::newRow("empty texts") << QByteArray(R"({"url":"","title":""})") << false << true;
  QTest::newRow("url a number") << QByteArray(R"({"url":1,"title":"t"})") << false << false;
  QTest::newRow("title a number, no url") << QByteArray(R"({"title":2})") << false << false;
  // The image is optional, so a number there leaves the preview standing, whereas a number for the
  // url two rows up removes it.
  QTest::newRow("image a number") << QByteArray(R"({"url":"u","title":"t","image":3})") << false
                                  << true;
  // The raw literal includes the inner quotes, which makes the value a JSON string. A bare address
  // is not taken as a preview.
  QTest::newRow("text") << QByteArray(R"("https://e.org")") << false << false;
  QTest::newRow("list") << QByteArray("[]") << false << false;
}

void TestModelsParse::linkPreview() {
  QFETCH(QByteArray, value);
  QFETCH(bool, fails);
  QFETCH(bool, present);
  QJsonObject o = object(R"({"id":1,"conversation_id":2,"created_at":"2025-03-14T09:26:53Z"})");
  // The value is wrapped in an array to make it a document and then taken out again, because a
  // QJsonDocument holds an object or an array. The rows must be valid JSON: an Undefined value
  // given to insert() would remove the key, and the test would look at an absent preview instead.
  o.insert("link_preview", QJsonDocument::fromJson("[" + value + "]").array().at(0));
  const std::optional<Message> m = Message::fromJson(o);
  QCOMPARE(!m.has_value(), fails);
  // The preview can be examined only when a message came back; a refused one has nothing to
  // dereference.
  if (m) QCOMPARE(m->linkPreview.has_value(), present);
}

void TestModelsParse::pollFields() {
  // The numbers are chosen to disagree: 4 voters cast 3 + 2 = 5 votes, so totalVotes() must come
  // from the options and not from total_voters.
  const Poll p = parsed<Poll>(R"({
    "id": 1, "question": "Когда?", "allows_multiple": true, "is_quiz": true, "closed": true,
    "total_voters": 4, "voted": true, "my_option_ids": [11, 12],
    "options": [{"id": 11, "text": "Сегодня", "votes": 3, "is_correct": true},
                {"id": 12, "text": "Завтра", "votes": 2}]})");
  QCOMPARE(p.question, QString("Когда?"));
  QVERIFY(p.allowsMultiple && p.isQuiz && p.closed && p.voted);
  QCOMPARE(p.totalVoters, 4);
  // The extra parentheses keep the comma inside the braces from being read by the preprocessor as
  // a separator between macro arguments.
  QCOMPARE(p.myOptionIds, (QList<qint64>{11, 12}));
  QCOMPARE(p.options.size(), 2);
  QCOMPARE(p.options[0].id, 11);
  QCOMPARE(p.options[0].text, QString("Сегодня"));
  QCOMPARE(p.options[1].votes, 2);
  QCOMPARE(p.totalVotes(), 5);  // more than the voters: multiple choice

  const Poll bare = parsed<Poll>(R"({"id":1,"question":"q"})");
  QVERIFY(!bare.allowsMultiple && !bare.isQuiz && !bare.closed && !bare.voted);
  QCOMPARE(bare.totalVoters, 0);
  QVERIFY(bare.myOptionIds.isEmpty() && bare.options.isEmpty());
  // A sum over no options is zero, so callers that divide by this total have to handle zero
  // themselves.
  QCOMPARE(bare.totalVotes(), 0);

  // Each count is read within 32 bits; a sum of any counts still saturates.
  const Poll huge = parsed<Poll>(
      R"({"id":1,"question":"q","options":[{"id":1,"text":"a","votes":9223372036854775807},
                                          {"id":2,"text":"b","votes":5}]})");
  // The first option asks for the largest qint64 but is held to json::kMaxCount when read, and the
  // second adds its 5. The sum therefore fits easily, and no saturation is involved yet.
  QCOMPARE(huge.totalVotes(), json::kMaxCount + 5);
  Poll built = huge;
  // Setting the member directly goes round the reader's limit. The largest qint64 plus the other
  // option's 5 would overflow, which is undefined for signed integers, so the sum has to stop at
  // the maximum instead of wrapping to a negative count.
  built.options[0].votes = std::numeric_limits<qint64>::max();
  QCOMPARE(built.totalVotes(), std::numeric_limits<qint64>::max());
}

void TestModelsParse::pollOptionCorrectness_data() {
  QTest::addColumn<QByteArray>("json");
  // Separates "not told" from "told it is wrong". Absent and null both leave the answer unknown,
  // and only an actual false means incorrect; reading a missing key as false would mark options
  // wrong before the answer is known.
  QTest::addColumn<bool>("known");
  QTest::addColumn<bool>("correct");
  QTest::newRow("absent") << QByteArray(R"({"id":1,"text":"a"})") << false << false;
  QTest::newRow("null") << QByteArray(R"({"id":1,"text":"a","is_correct":null})") << false << false;
  QTest::newRow("false") << QByteArray(R"({"id":1,"text":"a","is_correct":false})") << true << false;
  QTest::newRow("true") << QByteArray(R"({"id":1,"text":"a","is_correct":true})") << true << true;
}

void TestModelsParse::pollOptionCorrectness() {
  QFETCH(QByteArray, json);
  QFETCH(bool, known);
  QFETCH(bool, correct);
  const PollOption o = parsed<PollOption>(json);
  QCOMPARE(o.isCorrect.has_value(), known);
  // An empty optional must not be dereferenced, so the value is compared only for rows that
  // promise one.
  if (known) QCOMPARE(*o.isCorrect, correct);
  QCOMPARE(o.votes, 0);
}

void TestModelsParse::topicAndStickers() {
  // The topic and pack records have few fields, so one test covers their full form, their bare
  // form and the nested list of stickers.
  const Topic t = parsed<Topic>(R"({
    "id": 3, "name": "Новости", "emoji": "📰", "color": 5, "is_general": true, "is_closed": true,
    "unread_count": 4, "last_posted_at": "2025-03-14T09:26:53Z", "last_author": "Оля",
    "last_preview": "привет"})");
  QCOMPARE(t.name, QString("Новости"));
  QCOMPARE(t.emoji, std::optional<QString>("📰"));
  // A plain colour within the palette is kept as sent. The folding into an index happens in
  // paletteIndex() and does not alter the stored number.
  QCOMPARE(t.color, 5);
  QVERIFY(t.isGeneral && t.isClosed);
  QCOMPARE(t.unreadCount, 4);
  QVERIFY(t.lastPostedAt);
  QCOMPARE(t.lastAuthor, std::optional<QString>("Оля"));
  QCOMPARE(t.lastPreview, std::optional<QString>("привет"));

  // An id alone makes a topic: the colour defaults to 0, the name to an empty text, the flags to
  // false and the rest to no value.
  const Topic bare = parsed<Topic>(R"({"id":3})");
  QCOMPARE(bare.color, 0);
  QCOMPARE(bare.name, QString());
  QVERIFY(!bare.isGeneral && !bare.isClosed && !bare.emoji && !bare.lastPostedAt);

  const StickerPack p = parsed<StickerPack>(R"({
    "id": 2, "slug": "cats", "name": "Коты",
    "stickers": [{"id": 1, "url": "http://h/1.svg", "mime": "image/svg+xml", "keyword": "кот"},
                 {"id": 2, "url": "http://h/2.webp"}]})");
  QCOMPARE(p.name, QString("Коты"));
  QCOMPARE(p.stickers.size(), 2);
  QCOMPARE(p.stickers[0].id, 1);
  QCOMPARE(p.stickers[0].url, QString("http://h/1.svg"));
  QCOMPARE(p.stickers[0].mime, std::optional<QString>("image/svg+xml"));
  // The second sticker has no mime, and its neighbour's value must not carry over to it.
  QVERIFY(!p.stickers[1].mime);

  // Null for the list counts as no stickers, and the pack keeps its id and stays usable.
  const StickerPack empty = parsed<StickerPack>(R"({"id":2,"stickers":null})");
  QCOMPARE(empty.name, QString());
  QVERIFY(empty.stickers.isEmpty());
}

void TestModelsParse::topicPaletteIndex_data() {
  QTest::addColumn<qint64>("color");
  QTest::addColumn<int>("index");
  // The index always falls in 0 to 7, also for negative colours, where C++'s % alone would give a
  // negative result.
  QTest::newRow("0") << qint64(0) << 0;
  QTest::newRow("7") << qint64(7) << 7;
  QTest::newRow("8 wraps") << qint64(8) << 0;
  QTest::newRow("13") << qint64(13) << 5;
  // In C++ -1 % 8 is -1, and adding 8 brings it to 7, the entry just before 0 when counting round.
  QTest::newRow("-1") << qint64(-1) << 7;
  QTest::newRow("-8") << qint64(-8) << 0;
  // -9 % 8 is also -1, so it lands on 7 again, one step below -8, which lands on 0.
  QTest::newRow("-9") << qint64(-9) << 7;
  QTest::newRow("largest") << std::numeric_limits<qint64>::max() << 7;
  // The smallest qint64 has no positive counterpart, so taking its absolute value first would
  // overflow. It is a multiple of 8 and gives 0; the largest is one short of such a multiple and
  // gives 7.
  QTest::newRow("smallest") << std::numeric_limits<qint64>::min() << 0;
}

void TestModelsParse::topicPaletteIndex() {
  QFETCH(qint64, color);
  QFETCH(int, index);
  // The topic is built directly and not parsed, so the extreme colours reach paletteIndex()
  // without passing any limit of the JSON reader.
  Topic t;
  t.color = color;
  QCOMPARE(t.paletteIndex(), index);
}

void TestModelsParse::conversationTypes_data() {
  QTest::addColumn<QString>("type");
  QTest::addColumn<bool>("group");
  QTest::addColumn<bool>("channel");
  QTest::addColumn<bool>("isPrivate");
  QTest::newRow("group") << "group" << true << false << false;
  QTest::newRow("channel") << "channel" << false << true << false;
  QTest::newRow("private") << "private" << false << false << true;
  // The match is exact. A capital letter, a trailing blank or an empty text answers no to all
  // three questions, so code that branches on the type must allow for a conversation that is none
  // of them.
  QTest::newRow("Group") << "Group" << false << false << false;
  QTest::newRow("group with a blank") << "group " << false << false << false;
  QTest::newRow("empty") << "" << false << false << false;
}

void TestModelsParse::conversationTypes() {
  QFETCH(QString, type);
  QFETCH(bool, group);
  QFETCH(bool, channel);
  QFETCH(bool, isPrivate);
  QJsonObject o = object(R"({"id":1})");
  o.insert("type", type);
  // Dereferenced without a check because the object has a valid id, which is all a conversation
  // needs in order to parse, whatever its type.
  const Conversation c = *Conversation::fromJson(o);
  QCOMPARE(c.isGroup(), group);
  QCOMPARE(c.isChannel(), channel);
  QCOMPARE(c.isPrivate(), isPrivate);
}

void TestModelsParse::listSkipsABadElement() {
  const QJsonArray good = QJsonDocument::fromJson(
                              R"([{"id":1,"type":"group"},{"id":2,"type":"private"}])")
                              .array();
  // The plain case first: with nothing to skip, both elements are kept in the order of the array.
  const QList<Conversation> list = json::recordsFromJson<Conversation>(good);
  QCOMPARE(list.size(), 2);
  QCOMPARE(list.at(1).id, 2);

  // A bad nested record costs only itself; a bad id, the one conversation.
  const QJsonArray bad = QJsonDocument::fromJson(
                             R"([{"id":1,"type":"group"},
                                 {"id":2,"type":"private","last_message":{"id":"3"}},
                                 {"id":"4","type":"group"}])")
                             .array();
  const QList<Conversation> kept = json::recordsFromJson<Conversation>(bad);
  // Three elements go in and two come out. The third has a text id and is dropped; the second
  // stays, because its bad id belongs to the last message inside it, which is then left empty.
  QCOMPARE(kept.size(), 2);
  QCOMPARE(kept.at(1).id, 2);
  QVERIFY(!kept.at(1).lastMessage);
  // An element that is not an object at all is skipped like an unreadable record, so this list
  // comes out empty rather than failing.
  QVERIFY(json::recordsFromJson<Conversation>(QJsonDocument::fromJson("[1]").array()).isEmpty());
  QVERIFY(json::recordsFromJson<Conversation>(QJsonArray()).isEmpty());
}

// Reading through a key table must give what looking each key up gives,
// whatever the object: unknown, escaped or non-ASCII keys, nulls, objects
// not built by the parser, and reads out of the table's order.
void TestModelsParse::keyTableAgreesWithLookUp_data() {
  QTest::addColumn<QJsonObject>("object");
  QTest::newRow("empty") << QJsonObject();
  // Holds all eight keys of the table used by the test, with a null, a list and an object among
  // the values, so each table entry has something to find.
  QTest::newRow("every key") << object(
      R"({"id":1,"name":"Анна","type":"group","is_online":true,"avatar_url":null,)"
      R"("a":[1,2],"b":{"c":2},"zeta":"z"})");
  // None of these keys is in the table, and one is the empty string, so each table key has to come
  // out as missing, just as a direct lookup would give it.
  QTest::newRow("unknown keys only") << object(R"({"x":1,"yy":"2","zzz":null,"":4})");
  QTest::newRow("nulls") << object(R"({"id":null,"name":null,"type":null,"zeta":null})");
  QTest::newRow("escaped keys") << object(R"({"i\u0064":5,"n\u0061me":"y","\u0074ype":"t"})");
  QTest::newRow("non-ASCII keys") << object(R"({"ключ":1,"id":2,"ид":3,"name":"n","zéta":4})");
  // Near misses on both sides of the real keys: "i" and "idd" around "id", "nam" and "names"
  // around "name". A match on a prefix alone would pick up the wrong value.
  QTest::newRow("keys around the table's") << object(
      R"({"i":1,"id":2,"id_":3,"idd":4,"nam":5,"name":6,"names":7,"type":8,"types":9,"zeta":{}})");
  // Gives each typed read in the test something that does not fit, such as text for the id and 1.5
  // for zeta, so the two readers also have to agree on how they fail.
  QTest::newRow("wrong types") << object(
      R"({"id":"1","name":2,"type":[],"is_online":"yes","a":{},"b":[],"zeta":1.5})");
  QJsonObject built;
  built.insert(QStringLiteral("zeta"), 1);
  built.insert(QStringLiteral("name"), QStringLiteral("built"));
  built.insert(QStringLiteral("id"), 7);
  built.insert(QStringLiteral("extra"), QJsonValue::Null);
  // The key is added and then removed again, so the object has been through an edit that parsed
  // ones have not, and its keys were inserted out of order.
  built.remove(QStringLiteral("extra"));
  QTest::newRow("built by hand") << built;
  QJsonObject many = object(R"({"id":1,"name":"n","type":"t","zeta":2})");
  // The keys k0 to k199 far outnumber the table's eight. They include k7, which the backwards pass
  // asks for, so a key that the object has and the table lacks is tested as well.
  for (int i = 0; i < 200; ++i) many.insert(QStringLiteral("k%1").arg(i), i);
  QTest::newRow("many unknown keys") << many;
}

void TestModelsParse::keyTableAgreesWithLookUp() {
  QFETCH(QJsonObject, object);
  // Static, so one table serves all the rows, with objects of very different shapes. Its order is
  // the order in which the first pass asks for the keys.
  static const json::KeyTable table{"id", "name", "type", "is_online", "avatar_url", "a", "b",
                                    "zeta"};
  // Each pass gets a fresh pair of readers, so a failure noted or a position reached in one pass
  // cannot colour the next. A QCOMPARE that fails inside a pass returns only from that lambda, and
  // the later passes still run.
  const auto compareAll = [&](auto read) {
    json::FieldReader fast(object, table);
    // Without a table this reader is the reference: whatever it answers is taken as right, and the
    // other one has to match it.
    json::FieldReader slow(object);
    read(fast, slow);
  };
  // In table order, backwards, and with keys the table lacks in between.
  compareAll([](json::FieldReader& fast, json::FieldReader& slow) {
    for (const json::Key& k : {json::Key("id"), json::Key("name"), json::Key("type"),
                               json::Key("is_online"), json::Key("avatar_url"), json::Key("a"),
                               json::Key("b"), json::Key("zeta")})
      QCOMPARE(fast.value(k), slow.value(k));
  });
  // "k7" and "idd" are not in the table. They are asked for between known keys, so a missed key
  // must neither lose its value when the object has it nor disturb the reads after it.
  compareAll([](json::FieldReader& fast, json::FieldReader& slow) {
    for (const json::Key& k : {json::Key("zeta"), json::Key("k7"), json::Key("b"), json::Key("a"),
                               json::Key("avatar_url"), json::Key("idd"), json::Key("is_online"),
                               json::Key("type"), json::Key("name"), json::Key("id")})
      QCOMPARE(fast.value(k), slow.value(k));
  });
  // Typed reads fail at the same key.
  compareAll([](json::FieldReader& fast, json::FieldReader& slow) {
    // Both readers are asked the same things in the same order. That order matters, since a read
    // that fails may affect what the reader reports from then on.
    QCOMPARE(fast.optionalInt("id"), slow.optionalInt("id"));
    QCOMPARE(fast.optionalString("name"), slow.optionalString("name"));
    QCOMPARE(fast.stringOr("type"), slow.stringOr("type"));
    QCOMPARE(fast.boolOr("is_online", false), slow.boolOr("is_online", false));
    QCOMPARE(fast.intList("a"), slow.intList("a"));
    QCOMPARE(fast.optionalObject("b"), slow.optionalObject("b"));
    QCOMPARE(fast.optionalInt("zeta"), slow.optionalInt("zeta"));
    // Compared last, after the reads above have had their chance to fail. Equal values alone would
    // not show that one reader had marked the object as bad and the other had not.
    QCOMPARE(fast.ok(), slow.ok());
  });
}

// Parsing needs no window system, so the tests run under a core application and work on a machine
// without a display.
QTEST_GUILESS_MAIN(TestModelsParse)
#include "tst_models_parse.moc"
