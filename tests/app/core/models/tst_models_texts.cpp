/*
 * Checks the texts and predicates that a parsed Message derives from its JSON: the list preview,
 * the system text, the call checks, the pinned target and the sticker test. Each table row holds a
 * fragment of JSON keys, which message() wraps in a fixed envelope and parses, so the parser is
 * exercised along with the method under test. Expected values are written out literally. The
 * author used in most rows has id 7, so a row with myId 7 reads as "mine", 8 as someone else and 0
 * as no known user.
 */
#include <QJsonDocument>
#include <QtTest>

#include "core/models/message.h"

using namespace zelvo;

namespace {

// A message from the keys that matter to a row, around a fixed envelope.
Message message(const QByteArray& keys) {
  // Keys are raw JSON members with no braces and no leading comma, since the comma is added here.
  // An empty fragment adds nothing, because a trailing comma would make the JSON invalid.
  QByteArray text = R"({"id":1,"conversation_id":2,"created_at":"2025-03-14T09:26:53Z")";
  if (!keys.isEmpty()) text += "," + keys;
  text += "}";
  const std::optional<Message> m = Message::fromJson(QJsonDocument::fromJson(text).object());
  // qFatal ends the whole test program, so a fragment that yields no message stops the run instead
  // of failing a single row. The printed text shows the assembled JSON.
  if (!m) qFatal("test message did not parse: %s", text.constData());
  return *m;
}

// A fragment, not a complete object: it has to be joined to other keys with a comma. Leaving it
// out of a row gives a message without an author.
const QByteArray olya = R"("user":{"id":7,"name":"Оля"})";

}  // namespace

// Qt Test runs the private slots and finds the table for a test by name: X_data() fills the rows,
// then X() runs once for each of them. Renaming one slot of a pair without the other leaves QFETCH
// with no data.
class TestModelsTexts : public QObject {
  Q_OBJECT

 private slots:
  void texts_data();
  void texts();
  void callPredicates_data();
  void callPredicates();
  void missedCall_data();
  void missedCall();
  void pinnedTargetId_data();
  void pinnedTargetId();
  void isSticker_data();
  void isSticker();
};

// One table for both texts: "what" is preview or system; myId 0 is "none".
void TestModelsTexts::texts_data() {
  QTest::addColumn<QByteArray>("keys");
  QTest::addColumn<bool>("isGroup");
  QTest::addColumn<qint64>("myId");
  QTest::addColumn<QString>("what");
  QTest::addColumn<QString>("expected");
  // Values must be streamed in the order of the addColumn calls and with the exact column types.
  // The typed parameters take care of that, turning a literal 0 into qint64 for myId.
  auto row = [](const char* name, const QByteArray& keys, bool group, qint64 me, const char* what,
                const QString& expected) {
    QTest::newRow(name) << keys << group << me << QString(what) << expected;
  };
  auto with = [](const QByteArray& a, const QByteArray& b) { return a + "," + b; };

  // Preview rules, first that applies.
  row("event wins over body", with(olya, R"("event":"member_join","body":"привет")"), false, 0,
      "preview", "Оля вступил(а) в группу");
  row("poll wins over body", R"("poll":{"id":1,"question":"Куда идём?"},"body":"x")", false, 0,
      "preview", "📊 Куда идём?");
  // In the raw string, \n is two characters that the JSON parser turns into a line break. Trimming
  // removes it with the outer spaces, while the break inside the text in the next row stays.
  row("body trimmed", R"("body":"  привет \n")", false, 0, "preview", "привет");
  row("body keeps its lines", R"("body":"раз\nдва")", false, 0, "preview", "раз\nдва");
  row("blank body, nothing else", R"("body":"   ")", false, 0, "preview", "");
  row("nothing at all", "", false, 0, "preview", "");
  // A body of blanks counts as empty once trimmed, so the attachment label is used. Any visible
  // text, as in the caption row below, wins over the attachment.
  row("blank body with an image",
      R"("body":" ","attachments":[{"id":1,"kind":"image","url":"u"}])", false, 0, "preview",
      "📷 Фото");
  row("caption wins over the attachment",
      R"("body":"смотри","attachments":[{"id":1,"kind":"image","url":"u"}])", false, 0, "preview",
      "смотри");
  row("voice", R"("attachments":[{"id":1,"kind":"voice","url":"u"}])", false, 0, "preview",
      "🎤 Голосовое сообщение");
  row("video note", R"("attachments":[{"id":1,"kind":"video_note","url":"u"}])", false, 0,
      "preview", "📹 Видеосообщение");
  // A video type overrides the kind: the same video_note gives "Видеосообщение" without a type and
  // "Видео" with video/mp4. The file and image rows below confirm the same precedence.
  row("video note with a video type",
      R"("attachments":[{"id":1,"kind":"video_note","url":"u","mime":"video/mp4"}])", false, 0,
      "preview", "📹 Видео");
  row("file with a video type", R"("attachments":[{"id":1,"kind":"file","url":"u","mime":"video/webm"}])",
      false, 0, "preview", "📹 Видео");
  row("image with a video type",
      R"("attachments":[{"id":1,"kind":"image","url":"u","mime":"video/mp4"}])", false, 0,
      "preview", "📹 Видео");
  // The type prefix is compared case-sensitively, so "Video/mp4" falls back to the label for its
  // kind.
  row("type Video/ is not video",
      R"("attachments":[{"id":1,"kind":"file","url":"u","mime":"Video/mp4"}])", false, 0,
      "preview", "📎 Файл");
  row("sticker", R"("attachments":[{"id":1,"kind":"sticker","url":"u"}])", false, 0, "preview",
      "🩵 Стикер");
  // Only video types override the kind. A file with type image/png is still shown as a file, not
  // as a photo.
  row("file", R"("attachments":[{"id":1,"kind":"file","url":"u","mime":"image/png"}])", false, 0,
      "preview", "📎 Файл");
  row("first attachment decides",
      R"("attachments":[{"id":1,"kind":"voice","url":"u"},{"id":2,"kind":"image","url":"u"}])",
      false, 0, "preview", "🎤 Голосовое сообщение");

  // Calls in a private chat; the author placed the call.
  row("missed, no my id", with(olya, R"("event":"call_missed")"), false, 0, "preview",
      "📞 Пропущенный звонок");
  row("missed, mine", with(olya, R"("event":"call_missed")"), false, 7, "preview",
      "📞 Отменённый звонок");
  row("missed, someone else's", with(olya, R"("event":"call_missed")"), false, 8, "system",
      "Пропущенный звонок");
  row("started", with(olya, R"("event":"call_started")"), false, 7, "system", "Звонок…");
  row("declined, mine", with(olya, R"("event":"call_declined")"), false, 7, "system",
      "Звонок отклонён");
  row("declined, not mine", with(olya, R"("event":"call_declined")"), false, 0, "system",
      "Вы отклонили звонок");
  // A missing duration reads as zero and is still printed as 0:00, rather than dropping the time
  // part.
  row("ended, no duration, not mine", with(olya, R"("event":"call_ended")"), false, 0, "system",
      "Входящий звонок · 0:00");
  row("ended, 7 s, mine", with(olya, R"("event":"call_ended","event_payload":{"duration":7})"),
      false, 7, "system", "Исходящий звонок · 0:07");
  // 750 s is 12 * 60 + 30, shown as 12:30 with no hour part. From an hour on, minutes are padded
  // too: 3723 = 3600 + 2 * 60 + 3 gives 1:02:03.
  row("ended, 750 s", with(olya, R"("event":"call_ended","event_payload":{"duration":750})"),
      false, 0, "system", "Входящий звонок · 12:30");
  row("ended, 3723 s", with(olya, R"("event":"call_ended","event_payload":{"duration":3723})"),
      false, 0, "system", "Входящий звонок · 1:02:03");
  // The fraction is dropped, not rounded; rounding 59.9 would give 1:00.
  row("ended, fraction cut",
      with(olya, R"("event":"call_ended","event_payload":{"duration":59.9})"), false, 0, "system",
      "Входящий звонок · 0:59");
  // A number inside a string is not converted, so "90" counts as no duration. The negative value
  // in the next row is also shown as 0:00.
  row("ended, duration as text",
      with(olya, R"("event":"call_ended","event_payload":{"duration":"90"})"), false, 0, "system",
      "Входящий звонок · 0:00");
  row("ended, negative duration",
      with(olya, R"("event":"call_ended","event_payload":{"duration":-5})"), false, 0, "system",
      "Входящий звонок · 0:00");
  // The preview of a call is its system text with the phone icon in front; 61 s gives 1:01.
  row("ended, preview", with(olya, R"("event":"call_ended","event_payload":{"duration":61})"),
      false, 0, "preview", "📞 Входящий звонок · 1:01");

  // Group calls.
  row("group missed", with(olya, R"("event":"call_missed")"), true, 0, "system",
      "Групповой звонок");
  // In a group the author makes no difference for a missed call: myId 7 is the caller here, yet
  // the text is not the "cancelled" one of a private chat.
  row("group missed, preview", with(olya, R"("event":"call_missed")"), true, 7, "preview",
      "📞 Групповой звонок");
  row("group ended, 3725 s", with(olya, R"("event":"call_ended","event_payload":{"duration":3725})"),
      true, 0, "system", "Групповой звонок · 1:02:05");
  row("group started, mine", with(olya, R"("event":"call_started")"), true, 7, "system",
      "Вы начали групповой звонок");
  row("group started, not mine", with(olya, R"("event":"call_started")"), true, 8, "system",
      "Оля начал(а) групповой звонок");
  // With no author the name is replaced by "Кто-то", and the message does not count as mine even
  // though my id is known.
  row("group started, no author", R"("event":"call_started")", true, 8, "system",
      "Кто-то начал(а) групповой звонок");
  // A call_ name outside the known events gets the general group call text in a group. In a
  // private chat it gets the general system text, but its preview keeps the phone icon.
  row("group unknown call event", with(olya, R"("event":"call_ringing")"), true, 0, "system",
      "Групповой звонок");
  row("private unknown call event", with(olya, R"("event":"call_ringing")"), false, 0, "preview",
      "📞 Системное сообщение");

  // Membership and the rest.
  row("join, mine", with(olya, R"("event":"member_join")"), false, 7, "system",
      "Вы вступили в группу");
  row("join in a group", with(olya, R"("event":"member_join")"), true, 8, "system",
      "Оля вступил(а) в группу");
  row("add, named target",
      with(olya, R"("event":"member_add","event_payload":{"target_id":9,"target_name":"Петя"})"),
      true, 8, "system", "Оля добавил(а) Петя");
  row("add, mine", with(olya, R"("event":"member_add","event_payload":{"target_name":"Петя"})"),
      true, 7, "system", "Вы добавили Петя");
  // Without a target the sentence ends after the verb, with no trailing space.
  row("add, mine, no target", with(olya, R"("event":"member_add")"), true, 7, "system",
      "Вы добавили");
  // target_id 8 equals myId 8, so "вас" replaces the given name. When my id is absent, as in the
  // next row, nothing can match and target_name is used as it stands.
  row("add, target is me",
      with(olya, R"("event":"member_add","event_payload":{"target_id":8,"target_name":"Я"})"),
      true, 8, "system", "Оля добавил(а) вас");
  row("add, target is me without my id",
      with(olya, R"("event":"member_add","event_payload":{"target_id":8,"target_name":"Я"})"),
      true, 0, "system", "Оля добавил(а) Я");
  row("remove, no target name", with(olya, R"("event":"member_remove")"), true, 8, "system",
      "Оля исключил(а)");
  row("remove, target is me",
      with(olya, R"("event":"member_remove","event_payload":{"target_id":8})"), true, 8, "system",
      "Оля исключил(а) вас");
  // The id 8.6 is cut to 8 before the comparison and so matches myId 8.
  row("remove, target id cut to an int",
      with(olya, R"("event":"member_remove","event_payload":{"target_id":8.6})"), true, 8,
      "system", "Оля исключил(а) вас");
  // A name that is not a string is treated as absent, giving the same text as the row with no
  // payload.
  row("remove, target name not text",
      with(olya, R"("event":"member_remove","event_payload":{"target_name":5})"), true, 8,
      "system", "Оля исключил(а)");
  row("remove, mine", with(olya, R"("event":"member_remove","event_payload":{"target_name":"Петя"})"),
      true, 7, "system", "Вы исключили Петя");
  row("leave, no author", R"("event":"member_leave")", true, 8, "system",
      "Кто-то покинул(а) группу");
  row("leave, no author, my id given", R"("event":"member_leave")", true, 8, "preview",
      "Кто-то покинул(а) группу");
  row("leave, mine", with(olya, R"("event":"member_leave")"), true, 7, "system",
      "Вы покинули группу");
  row("group created", with(olya, R"("event":"group_created")"), true, 8, "system",
      "Оля создал(а) группу");
  row("group created, mine", with(olya, R"("event":"group_created")"), true, 7, "system",
      "Вы создали группу");
  row("avatar", with(olya, R"("event":"group_avatar")"), true, 8, "system",
      "Оля обновил(а) фото группы");
  row("avatar, mine", with(olya, R"("event":"group_avatar")"), true, 7, "system",
      "Вы обновили фото группы");
  row("avatar removed", with(olya, R"("event":"group_avatar_removed")"), true, 8, "system",
      "Оля удалил(а) фото группы");
  row("avatar removed, mine", with(olya, R"("event":"group_avatar_removed")"), true, 7, "system",
      "Вы удалили фото группы");
  row("pinned", with(olya, R"("event":"pinned","event_payload":{"message_id":3})"), true, 8,
      "preview", "Оля закрепил(а) сообщение");
  // The pinned text does not depend on the payload: no message_id is given here.
  row("pinned, mine", with(olya, R"("event":"pinned")"), false, 7, "system",
      "Вы закрепили сообщение");
  row("unknown event", with(olya, R"("event":"title_changed")"), true, 7, "preview",
      "Системное сообщение");
  // Asking for the system text of a message without an event gives the general fallback, not its
  // body.
  row("ordinary message", with(olya, R"("body":"привет")"), false, 7, "system",
      "Системное сообщение");
}

void TestModelsTexts::texts() {
  QFETCH(QByteArray, keys);
  QFETCH(bool, isGroup);
  QFETCH(qint64, myId);
  QFETCH(QString, what);
  QFETCH(QString, expected);
  const Message m = message(keys);
  // The table stores a plain number, so 0 stands for an empty optional; a real id of 0 cannot be
  // expressed in these rows.
  const std::optional<qint64> me = myId ? std::optional<qint64>(myId) : std::nullopt;
  // Any value other than "preview" selects systemText, so a misspelt "what" in a row would quietly
  // test the other method.
  const QString text = what == "preview" ? m.previewText(isGroup, me) : m.systemText(isGroup, me);
  QCOMPARE(text, expected);
}

void TestModelsTexts::callPredicates_data() {
  QTest::addColumn<QByteArray>("keys");
  QTest::addColumn<bool>("isCall");
  QTest::addColumn<bool>("isOver");
  // The QByteArray wrapping matters: Qt Test stores a streamed string literal as QString, which
  // would not match the column type.
  QTest::newRow("no event") << QByteArray() << false << false;
  // A started call is the one call event here that is not over. Missed and declined calls count as
  // over although they never connected.
  QTest::newRow("started") << QByteArray(R"("event":"call_started")") << true << false;
  QTest::newRow("ended") << QByteArray(R"("event":"call_ended")") << true << true;
  QTest::newRow("missed") << QByteArray(R"("event":"call_missed")") << true << true;
  QTest::newRow("declined") << QByteArray(R"("event":"call_declined")") << true << true;
  QTest::newRow("membership") << QByteArray(R"("event":"member_join")") << false << false;
  // Event names are case-sensitive, so this is not a call at all.
  QTest::newRow("Call_ended") << QByteArray(R"("event":"Call_ended")") << false << false;
}

void TestModelsTexts::callPredicates() {
  QFETCH(QByteArray, keys);
  QFETCH(bool, isCall);
  QFETCH(bool, isOver);
  const Message m = message(keys);
  QCOMPARE(m.isCallEvent(), isCall);
  QCOMPARE(m.callIsOver(), isOver);
}

void TestModelsTexts::missedCall_data() {
  QTest::addColumn<QByteArray>("keys");
  QTest::addColumn<qint64>("myId");
  QTest::addColumn<bool>("isGroup");
  QTest::addColumn<bool>("missed");
  const QByteArray declined = olya + R"(,"event":"call_declined")";
  const QByteArray missed = olya + R"(,"event":"call_missed")";
  // A declined call counts as missed for everyone but its author: myId 7 gives false, while 8 or
  // no id gives true. The qint64 casts keep the streamed type equal to the column type, since a
  // bare 0 would be an int.
  QTest::newRow("declined, no my id") << declined << qint64(0) << false << true;
  QTest::newRow("declined, mine") << declined << qint64(7) << false << false;
  QTest::newRow("declined, someone else's") << declined << qint64(8) << false << true;
  QTest::newRow("missed, someone else's") << missed << qint64(8) << false << true;
  // The same event and user as in the row above, but the group flag alone makes it false.
  QTest::newRow("missed in a group") << missed << qint64(8) << true << false;
  // With no author there is nobody to match myId 7 against, so the call is not mine and counts as
  // missed.
  QTest::newRow("missed, no author") << QByteArray(R"("event":"call_missed")") << qint64(7)
                                     << false << true;
  QTest::newRow("ended") << QByteArray(olya + R"(,"event":"call_ended")") << qint64(8) << false
                         << false;
  QTest::newRow("no event") << QByteArray() << qint64(8) << false << false;
}

void TestModelsTexts::missedCall() {
  QFETCH(QByteArray, keys);
  QFETCH(qint64, myId);
  QFETCH(bool, isGroup);
  QFETCH(bool, missed);
  const std::optional<qint64> me = myId ? std::optional<qint64>(myId) : std::nullopt;
  QCOMPARE(message(keys).isMissedCallFor(me, isGroup), missed);
}

void TestModelsTexts::pinnedTargetId_data() {
  QTest::addColumn<QByteArray>("keys");
  QTest::addColumn<qint64>("target");  // 0: none
  QTest::newRow("integer") << QByteArray(R"("event":"pinned","event_payload":{"message_id":12})")
                           << qint64(12);
  // A fractional id is truncated, so 12.7 gives 12, whereas the string "12" further down gives no
  // id.
  QTest::newRow("fraction cut") << QByteArray(R"("event":"pinned","event_payload":{"message_id":12.7})")
                                << qint64(12);
  QTest::newRow("no payload") << QByteArray(R"("event":"pinned")") << qint64(0);
  QTest::newRow("no key") << QByteArray(R"("event":"pinned","event_payload":{})") << qint64(0);
  QTest::newRow("text id") << QByteArray(R"("event":"pinned","event_payload":{"message_id":"12"})")
                           << qint64(0);
  // The event decides, not the payload: a message_id under another event, or with no event, is
  // ignored.
  QTest::newRow("other event")
      << QByteArray(R"("event":"member_add","event_payload":{"message_id":12})") << qint64(0);
  QTest::newRow("no event") << QByteArray(R"("event_payload":{"message_id":12})") << qint64(0);
}

void TestModelsTexts::pinnedTargetId() {
  QFETCH(QByteArray, keys);
  QFETCH(qint64, target);
  const std::optional<qint64> got = message(keys).pinnedTargetId();
  // Comparing optionals keeps "none" apart from an id of 0: a returned 0 would fail the rows whose
  // target is 0.
  QCOMPARE(got, target ? std::optional<qint64>(target) : std::nullopt);
}

void TestModelsTexts::isSticker_data() {
  QTest::addColumn<QByteArray>("keys");
  QTest::addColumn<bool>("sticker");
  const QByteArray one = R"("attachments":[{"id":1,"kind":"sticker","url":"u"}])";
  QTest::newRow("one sticker") << one << true;
  QTest::newRow("one sticker, empty body") << QByteArray(one + R"(,"body":"")") << true;
  // The body is tested untrimmed here, so a single space already makes it an ordinary message,
  // although previewText treats such a body as blank.
  QTest::newRow("one sticker, body a blank") << QByteArray(one + R"(,"body":" ")") << false;
  // There must be exactly one attachment; a second one rules it out even if both are stickers.
  QTest::newRow("two stickers")
      << QByteArray(R"("attachments":[{"id":1,"kind":"sticker","url":"u"},{"id":2,"kind":"sticker","url":"u"}])")
      << false;
  QTest::newRow("one image") << QByteArray(R"("attachments":[{"id":1,"kind":"image","url":"u"}])")
                             << false;
  QTest::newRow("nothing") << QByteArray() << false;
}

void TestModelsTexts::isSticker() {
  QFETCH(QByteArray, keys);
  QFETCH(bool, sticker);
  QCOMPARE(message(keys).isSticker(), sticker);
}

// Runs the class under QCoreApplication, so no display is needed. The moc include below has to
// stay because the Q_OBJECT class is defined in this source file rather than in a header.
QTEST_GUILESS_MAIN(TestModelsTexts)
#include "tst_models_texts.moc"
