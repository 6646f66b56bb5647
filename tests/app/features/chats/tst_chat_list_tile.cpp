/*
 * Checks two functions that need neither window nor service: the one that turns a conversation
 * into what its list row shows, and the one that picks the conversations for a filter.
 * Conversations are parsed from small JSON fragments, so each case names just the keys it depends
 * on. The tile cases compare preview, badge, marks and time for a fixed user and a fixed present
 * moment. The filter cases run over four numbered conversations and three folders.
 */
#include <QJsonDocument>
#include <QtTest>

#include "features/chats/presentation/list/chat_list_filter.h"
#include "features/chats/presentation/list/conversation_tile_data.h"

using namespace zelvo;

namespace {

// Without an offset the text is read as local time, the same day and zone as the message time in
// last().
const QDateTime kNow = QDateTime::fromString("2025-03-14T15:00:00", Qt::ISODate);

// A conversation from the keys that matter to a row, around a fixed envelope.
Conversation conversation(const QByteArray& keys) {
  // Wraps the fragment in an object with the fixed id 5: "type":"private" becomes
  // {"id":5,"type":"private"}. The fragment must have no braces or outer commas of its own.
  QByteArray text = R"({"id":5)";
  if (!keys.isEmpty()) text += "," + keys;
  text += "}";
  const std::optional<Conversation> c = Conversation::fromJson(QJsonDocument::fromJson(text).object());
  // Aborts the whole run, because a case whose conversation can't be parsed has nothing to
  // compare.
  if (!c) qFatal("test conversation did not parse: %s", text.constData());
  return *c;
}

// A last message sent today at 09:26 local time.
QByteArray last(const QByteArray& keys) {
  // The local wall time is converted to UTC for the JSON, as 06:26 in a zone three hours ahead.
  // The row turns it back, so 09:26 is expected in whatever zone the test runs.
  const QString at = QDateTime::fromString("2025-03-14T09:26:00", Qt::ISODate).toUTC().toString(Qt::ISODate);
  // The extra keys land inside the message object, not beside it. That is how an author, a body or
  // an event is given to the message.
  return R"("last_message":{"id":10,"conversation_id":5,"created_at":")" + at.toUtf8() + "\"" +
         (keys.isEmpty() ? QByteArray() : "," + keys) + "}";
}

// Joins fragments with commas. Each part must be non-empty, as an empty one after the first would
// leave a stray comma and break the JSON.
QByteArray with(std::initializer_list<QByteArray> parts) {
  QByteArray out;
  for (const auto& p : parts) out += (out.isEmpty() ? "" : ",") + p;
  return out;
}

const QByteArray ivan = R"("user":{"id":7,"name":"Иван Петров"})";

}  // namespace

class TestChatListTile : public QObject {
  Q_OBJECT

 private slots:
  void tile_data();
  void tile();
  void filter_data();
  void filter();
};

// preview: the kind and text of the second line; badge: text or "" (none);
// marks: t type icon, o online dot, p pin, m muted, c call; time: "" for none.
void TestChatListTile::tile_data() {
  QTest::addColumn<QByteArray>("keys");
  QTest::addColumn<QString>("previewKind");
  QTest::addColumn<QString>("previewText");
  QTest::addColumn<QString>("badge");
  QTest::addColumn<QString>("marks");
  QTest::addColumn<QString>("time");
  // Takes plain literals and converts them to the column types, since QFETCH requires the stored
  // type to match exactly.
  auto row = [](const char* name, const QByteArray& keys, const char* kind, const QString& text,
                const char* badge, const char* marks, const char* time) {
    QTest::newRow(name) << keys << QString(kind) << text << QString(badge) << QString(marks) << QString(time);
  };
  const QByteArray priv = R"("type":"private")";
  const QByteArray group = R"("type":"group")";
  const QByteArray channel = R"("type":"channel")";

  row("no messages", priv, "empty", "Нет сообщений", "", "", "");
  // In a private chat the author is obvious, so the name is left out. The group case after it puts
  // the first word of the name in front.
  row("private message, no prefix", with({priv, last(with({ivan, R"("body":"привет")"}))}), "message",
      "привет", "", "", "09:26");
  row("group message, first name", with({group, last(with({ivan, R"("body":"привет")"}))}), "message",
      "Иван: привет", "", "t", "09:26");
  row("one-word name in a channel", with({channel, last(R"("user":{"id":7,"name":"Ника"},"body":"x")")}),
      "message", "Ника: x", "", "t", "09:26");
  // An event text already contains the full name, so it gets no "Иван:" in front.
  row("group system event, no prefix", with({group, last(with({ivan, R"("event":"member_join")"}))}),
      "message", "Иван Петров вступил(а) в группу", "", "t", "09:26");
  row("group message without author", with({group, last(R"("body":"x")")}), "message", "x", "", "t", "09:26");
  // The author's id 1 equals the user id that tile() passes in, so the text says "Вы" instead of
  // the name.
  row("own message says you", with({group, last(R"("user":{"id":1,"name":"Я"},"event":"pinned")")}),
      "message", "Вы закрепили сообщение", "", "t", "09:26");
  // The draft is shown trimmed and replaces the message text, while the time still comes from the
  // last message.
  row("draft wins over message", with({priv, R"("draft":"  черновик  ")", last(R"("body":"x")")}), "draft",
      "черновик", "", "", "09:26");
  row("blank draft does not count", with({priv, R"("draft":"   ")", last(R"("body":"x")")}), "message", "x",
      "", "", "09:26");
  // The order of precedence is call, then draft, then message. This case has all three, and the
  // call is shown.
  row("call wins over draft", with({group, R"("has_active_call":true,"draft":"d")", last(R"("body":"x")")}),
      "call", "Идёт групповой звонок", "", "tc", "09:26");
  row("99 unread", with({priv, R"("unread_count":99)", last(R"("body":"x")")}), "message", "x", "99", "",
      "09:26");
  // 99 is the last count written out; from 100 on the badge reads "99+".
  row("100 unread", with({priv, R"("unread_count":100)", last(R"("body":"x")")}), "message", "x", "99+", "",
      "09:26");
  row("pinned without unread", with({priv, R"("pinned_at":"2025-01-01T00:00:00Z")", last(R"("body":"x")")}),
      "message", "x", "", "p", "09:26");
  // The badge takes precedence over the pin, so the same pinned chat that shows p with nothing
  // unread shows no p here.
  row("pinned with unread shows the badge",
      with({priv, R"("pinned_at":"2025-01-01T00:00:00Z","unread_count":3)", last(R"("body":"x")")}), "message",
      "x", "3", "", "09:26");
  // Muting adds its mark but doesn't hide the unread count.
  row("muted with unread", with({group, R"("is_muted":true,"unread_count":2)", last(R"("body":"x")")}),
      "message", "x", "2", "tm", "09:26");
  row("online peer", with({priv, R"("other_member":{"id":2,"name":"Б","is_online":true})"}), "empty",
      "Нет сообщений", "", "o", "");
  row("offline peer", with({priv, R"("other_member":{"id":2,"name":"Б","is_online":false})"}), "empty",
      "Нет сообщений", "", "", "");
  // The peer is online here too, yet the dot belongs to private chats.
  row("a group never has the dot", with({group, R"("other_member":{"id":2,"name":"Б","is_online":true})"}),
      "empty", "Нет сообщений", "", "t", "");
  row("image preview", with({priv, last(R"("attachments":[{"id":1,"kind":"image","url":"u"}])")}), "message",
      "📷 Фото", "", "", "09:26");
  // 400 letters are cut to 300 and an ellipsis is added, 301 characters in all.
  row("long body is bounded", with({priv, last("\"body\":\"" + QByteArray(400, 'a') + "\"")}), "message",
      QString(300, QLatin1Char('a')) + "…", "", "", "09:26");
}

void TestChatListTile::tile() {
  QFETCH(QByteArray, keys);
  QFETCH(QString, previewKind);
  QFETCH(QString, previewText);
  QFETCH(QString, badge);
  QFETCH(QString, marks);
  QFETCH(QString, time);

  const Conversation c = conversation(keys);
  // The user id and the present moment are passed in, so the result doesn't depend on a session or
  // on the clock.
  const ConversationTileData d = ConversationTileData::from(c, qint64(1), kNow);
  QCOMPARE(ConversationTileData::previewName(d.preview), previewKind);
  QCOMPARE(d.previewText, previewText);
  QCOMPARE(d.showBadge, !badge.isEmpty());
  QCOMPARE(d.badgeText, badge);
  // Letters are added in the fixed order t, o, p, m, c, and the marks in the table must follow it:
  // "tm", not "mt".
  QString got;
  if (!d.typeIcon.isEmpty()) got += 't';
  if (d.online) got += 'o';
  if (d.showPin) got += 'p';
  if (d.muted) got += 'm';
  if (d.activeCall) got += 'c';
  QCOMPARE(got, marks);
  QCOMPARE(d.timeLabel, time);
  // The count itself must agree with the badge, so a row without a badge has no unread messages
  // left in its data.
  QCOMPARE(d.unreadCount > 0, !badge.isEmpty());
}

void TestChatListTile::filter_data() {
  QTest::addColumn<QString>("filter");
  QTest::addColumn<QList<qint64>>("expected");
  QTest::newRow("all") << "all" << QList<qint64>{1, 2, 3, 4};
  QTest::newRow("private") << "private" << QList<qint64>{1, 4};
  QTest::newRow("group") << "group" << QList<qint64>{2};
  QTest::newRow("channel") << "channel" << QList<qint64>{3};
  // The folder lists 3 before 1, but the result follows the conversation list. Its id 42 matches
  // no conversation and is passed over.
  QTest::newRow("folder keeps list order") << "folder:7" << QList<qint64>{1, 3};
  // Two folders share the id 8. The first one, holding chat 2, is used, and chat 4 from the second
  // isn't added.
  QTest::newRow("first matching folder") << "folder:8" << QList<qint64>{2};
  QTest::newRow("unknown folder") << "folder:99" << QList<qint64>{};
  // A folder filter without a valid number gives an empty list; it doesn't fall back to all chats.
  QTest::newRow("no number") << "folder:x" << QList<qint64>{};
  // Types are compared case-sensitively, so "Group" matches nothing.
  QTest::newRow("capital type") << "Group" << QList<qint64>{};
}

// A failed comparison returns from this helper only. The failure is recorded, but the calling test
// carries on with its next check.
void TestChatListFilterRun(const QString& filter, const QList<qint64>& expected) {
  const QList<Conversation> list = {
      conversation(R"("type":"private")"), conversation(R"("type":"group")"),
      conversation(R"("type":"channel")"), conversation(R"("type":"private")")};
  // conversation() gives each one the id 5, so a changeable copy is numbered 1 to 4: private,
  // group, channel, private.
  QList<Conversation> numbered = list;
  for (int i = 0; i < numbered.size(); ++i) numbered[i].id = i + 1;
  // Folder 7 names 3 and 1 (and 42, which is not listed); two folders 8.
  const QList<ChatFolder> folders = {{7, "A", {3, 1, 42}}, {8, "B", {2}}, {8, "C", {4}}};
  QList<qint64> got;
  for (const Conversation& c : ChatListFilter::visible(numbered, filter, folders)) got.append(c.id);
  QCOMPARE(got, expected);
}

void TestChatListTile::filter() {
  QFETCH(QString, filter);
  QFETCH(QList<qint64>, expected);
  TestChatListFilterRun(filter, expected);
  // While the folders load, a folder filter shows nothing.
  if (filter.startsWith("folder:")) QVERIFY(ChatListFilter::visible({conversation(R"("type":"private")")}, filter, {}).isEmpty());
}

QTEST_GUILESS_MAIN(TestChatListTile)
#include "tst_chat_list_tile.moc"
