// Parsing cost of the shared records, from reply bytes to records: one page
// of rich messages, and a long chat list.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "core/models/conversation.h"
#include "core/models/json_fields.h"
#include "core/models/message.h"

using namespace zelvo;

namespace {

// Each arg call fills every copy of the lowest marker left, so the first one sets the id in all
// four places. Id 7 gives minute 07 and is_online true; padding the minute to two digits keeps the
// time a valid ISO text.
QByteArray userJson(int id) {
  return QStringLiteral(
             R"({"id":%1,"name":"Пользователь %1","username":"user_%1","bio":"Немного о себе",)"
             R"("avatar_url":"http://127.0.0.1:8080/storage/avatars/%1.jpg",)"
             R"("last_active_at":"2025-03-14T09:%2:53.000000Z","is_online":%3})")
      .arg(id)
      .arg(id % 60, 2, 10, QLatin1Char('0'))
      .arg(id % 2 ? "true" : "false")
      .toUtf8();
}

// "$I" is the id; "$A" to "$D" are ids derived from it.
QByteArray part(const char* templ, int id) {
  // Every copy of a marker is replaced, so one template may use an id several times. Id 100000
  // gives 1000001 to 1000004 for "$A" to "$D"; each id has its own block of ten, so neighbouring
  // messages never share a derived id.
  QByteArray out(templ);
  out.replace("$A", QByteArray::number(id * 10 + 1));
  out.replace("$B", QByteArray::number(id * 10 + 2));
  out.replace("$C", QByteArray::number(id * 10 + 3));
  out.replace("$D", QByteArray::number(id * 10 + 4));
  return out.replace("$I", QByteArray::number(id));
}

// Returns bare object members with no comma at either end, as the poll, preview and reactions
// builders do; the caller places the commas. The second attachment has a null thumb_url, so both
// forms of that field are parsed.
QByteArray attachmentsJson(int id) {
  return part(R"("attachments":[)"
              R"({"id":$I,"kind":"image","url":"http://127.0.0.1:8080/storage/a/$I.jpg",)"
              R"("thumb_url":"http://127.0.0.1:8080/storage/a/$I_thumb.jpg","original_name":"photo_$I.jpg",)"
              R"("mime":"image/jpeg","size":482113,"duration":null},)"
              R"({"id":$A,"kind":"file","url":"http://127.0.0.1:8080/storage/a/$I.pdf",)"
              R"("thumb_url":null,"original_name":"Отчёт за квартал.pdf","mime":"application/pdf",)"
              R"("size":1048576,"duration":null}])",
              id);
}

// The numbers agree with each other: 5 + 4 + 3 + 0 votes make the 12 in total_voters, and
// my_option_ids names the first option through the same "$A".
QByteArray pollJson(int id) {
  return part(R"("poll":{"id":$I,"question":"Куда пойдём в пятницу?","allows_multiple":true,)"
              R"("is_quiz":false,"closed":false,"total_voters":12,"voted":true,"my_option_ids":[$A],)"
              R"("options":[{"id":$A,"text":"В кино","votes":5},{"id":$B,"text":"В парк","votes":4},)"
              R"({"id":$C,"text":"В кафе","votes":3},{"id":$D,"text":"Домой","votes":0}]})",
              id);
}

// The url repeats the link that the message bodies carry for the same id.
QByteArray linkPreviewJson(int id) {
  return part(R"("link_preview":{"url":"https://example.org/article/$I","title":"Заголовок статьи $I",)"
              R"("description":"Краткое описание статьи для карточки ссылки",)"
              R"("image":"https://example.org/images/$I.png"})",
              id);
}

// Holds no ids, so the same three reactions serve every message.
QByteArray reactionsJson() {
  return R"("reactions":[{"emoji":"👍","count":5,"reacted":true},{"emoji":"🔥","count":2,"reacted":false},)"
         R"({"emoji":"😂","count":1,"reacted":false}])";
}

// The envelope every message has: ids, author, times, flags.
QByteArray messageHead(int id, int conversationId) {
  // The object is left open after its user value: the caller adds a comma, the remaining members
  // and the closing brace. The seq equals the id.
  QByteArray m = QStringLiteral(
                     R"({"id":%1,"conversation_id":%2,"seq":%1,"parent_id":null,"topic_id":null,)"
                     R"("created_at":"2025-03-14T09:26:%3.000000Z","edited_at":null,"event":null,)"
                     R"("event_payload":null,"is_forwarded":false,"pinned_at":null,"comments_count":null,)"
                     R"("quote":null,"contact":null,"user":)")
                     .arg(id)
                     .arg(conversationId)
                     .arg(id % 60, 2, 10, QLatin1Char('0'))
                     .toUtf8();
  // Authors cycle through user ids 1 to 7, so a page of 30 repeats its users.
  return m + userJson(id % 7 + 1);
}

// A page as a busy group shows it: in turn pictures with a file, a poll, a
// link with its preview and a plain reply; every message has reactions.
QByteArray mixedMessageJson(int id, int conversationId) {
  QByteArray m = messageHead(id, conversationId) + ',' + reactionsJson() + ',';
  // Each branch supplies body, attachments, link_preview and poll exactly once, null or empty
  // where unused, so all messages have the same keys. With ids counting down from 100000, a page
  // of 30 holds 8 messages with pictures, 7 polls, 7 links and 8 plain replies.
  switch (id % 4) {
    case 0:
      m += R"("body":"Фотографии с выходных и отчёт",)" + attachmentsJson(id) +
           R"(,"link_preview":null,"poll":null)";
      break;
    case 1:
      m += R"("body":null,"attachments":[],"link_preview":null,)" + pollJson(id);
      break;
    case 2:
      m += part(R"("body":"Посмотрите https://example.org/article/$I — очень интересно",)"
                R"("attachments":[],"poll":null,)",
                id) +
           linkPreviewJson(id);
      break;
    default:
      m += R"("body":"Согласен, давайте так и сделаем. Встречаемся в семь у входа.",)"
           R"("attachments":[],"link_preview":null,"poll":null)";
  }
  return m + '}';
}

// Every part in every message: the upper bound of a page.
QByteArray fullMessageJson(int id, int conversationId) {
  // The body template brings its own leading and trailing comma, because the head ends without one
  // and the attachments start without one.
  return messageHead(id, conversationId) +
         part(R"(,"body":"Сообщение $I со ссылкой https://example.org/article/$I",)", id) +
         attachmentsJson(id) + ',' + pollJson(id) + ',' + linkPreviewJson(id) + ',' +
         reactionsJson() + '}';
}

// The message argument is called with an id and a conversation id and must return one complete
// JSON object. Ids count down from 100000, all in conversation 42.
template <class F>
QByteArray messagePageJson(int count, F message) {
  QByteArray out = R"({"data":[)";
  for (int i = 0; i < count; ++i) {
    if (i) out += ',';
    out += message(100000 - i, 42);
  }
  // For 30 messages the last id is 99971 and next_before is 99970, one below it.
  out += R"(],"has_more":true,"next_before":)" + QByteArray::number(100000 - count) + "}";
  return out;
}

QByteArray mixedPage() { return messagePageJson(30, mixedMessageJson); }
QByteArray fullPage() { return messagePageJson(30, fullMessageJson); }

QByteArray conversationJson(int id) {
  // Every third conversation is a group: ids 1 to 1000 give 333 groups and 667 private chats.
  const bool isPrivate = id % 3 != 0;
  // The arg calls must stay in marker order, since each fills the lowest marker left. The slug
  // resolves its own %1 before it is inserted; otherwise the next call would fill that %1 instead
  // of %4.
  QByteArray c = QStringLiteral(
                     R"({"id":%1,"type":"%2","name":"Беседа %1","slug":%3,"description":%4,)"
                     R"("is_public":false,"avatar_url":"http://127.0.0.1:8080/storage/c/%1.jpg",)"
                     R"("unread_count":%5,"is_muted":%6,"pinned_at":%7,"archived_at":null,)"
                     R"("draft":null,"peer_last_read_message_id":%8,"slow_mode_seconds":null,)"
                     R"("auto_delete_seconds":null,"is_forum":false,"my_role":"%9","has_active_call":false,)")
                     .arg(id)
                     .arg(isPrivate ? "private" : "group")
                     .arg(isPrivate ? "null" : QStringLiteral("\"chat_%1\"").arg(id))
                     .arg(isPrivate ? "null" : "\"Описание группы\"")
                     .arg(id % 5)
                     .arg(id % 4 == 0 ? "true" : "false")
                     .arg(id % 10 == 0 ? "\"2025-03-01T12:00:00.000000Z\"" : "null")
                     .arg(isPrivate ? QString::number(id * 100) : QStringLiteral("null"))
                     .arg(isPrivate ? "member" : "admin")
                     .toUtf8();
  // In a private chat the last message is one past the peer's read mark: conversation 5 has
  // message 501 and mark 500. In a group the mark is null.
  c += R"("last_message":{"id":)" + QByteArray::number(id * 100 + 1) +
       R"(,"conversation_id":)" + QByteArray::number(id) +
       R"(,"body":"Последнее сообщение в беседе, достаточно длинное для строки списка",)"
       R"("created_at":"2025-03-14T09:26:53.000000Z","edited_at":null,"event":null,)"
       R"("is_forwarded":false,"attachments":[],"reactions":[],"user":)" +
       userJson(id + 1) + "}";
  // Groups leave this key out rather than setting it to null. In a private chat the other member
  // is also the author of the last message.
  if (isPrivate) c += R"(,"other_member":)" + userJson(id + 1);
  c += "}";
  return c;
}

QByteArray conversationListJson(int count) {
  QByteArray out = R"({"data":[)";
  for (int i = 1; i <= count; ++i) {
    if (i > 1) out += ',';
    out += conversationJson(i);
  }
  out += "]}";
  return out;
}

// Covers the whole path from bytes to records. Bytes that are not valid JSON give an empty object
// and then an empty array, so a failure shows in the record count, which the callers compare.
template <class T>
std::optional<QList<T>> parseList(const QByteArray& bytes) {
  const QJsonDocument doc = QJsonDocument::fromJson(bytes);
  return json::recordsFromJson<T>(doc.object().value(QLatin1String("data")).toArray());
}

void setBytes(benchmark::State& state, const QByteArray& bytes) {
  // Must run after the timing loop, when the iteration count is final. The "bytes" counter is the
  // size of one reply, not a rate.
  state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
  state.counters["bytes"] = double(bytes.size());
}

void messagePage(benchmark::State& state, const QByteArray& bytes) {
  // One untimed parse first, so that a malformed page reports an error instead of a misleadingly
  // short time.
  const auto check = parseList<Message>(bytes);
  if (!check || check->size() != 30) {
    state.SkipWithError("page did not parse");
    return;
  }
  // The list is destroyed inside the loop, so the time includes freeing the records.
  for (auto _ : state) {
    auto list = parseList<Message>(bytes);
    benchmark::DoNotOptimize(list);
  }
  setBytes(state, bytes);
}

void BM_MessagePage30(benchmark::State& state) { messagePage(state, mixedPage()); }
BENCHMARK(BM_MessagePage30)->Unit(benchmark::kMicrosecond);

void BM_MessagePage30_EveryPartInEvery(benchmark::State& state) { messagePage(state, fullPage()); }
BENCHMARK(BM_MessagePage30_EveryPartInEvery)->Unit(benchmark::kMicrosecond);

void BM_ConversationList1000(benchmark::State& state) {
  // Built before the loop, so making the text is not timed; the same holds for the other
  // benchmarks.
  const QByteArray bytes = conversationListJson(1000);
  if (!parseList<Conversation>(bytes) || parseList<Conversation>(bytes)->size() != 1000) {
    state.SkipWithError("list did not parse");
    return;
  }
  for (auto _ : state) {
    auto list = parseList<Conversation>(bytes);
    benchmark::DoNotOptimize(list);
  }
  setBytes(state, bytes);
}
BENCHMARK(BM_ConversationList1000)->Unit(benchmark::kMillisecond);

// The two halves of the above, to see where the time goes.
void BM_MessagePage30_JsonOnly(benchmark::State& state) {
  // The same bytes as the full benchmark, so the two times can be compared directly.
  const QByteArray bytes = mixedPage();
  for (auto _ : state) {
    QJsonDocument doc = QJsonDocument::fromJson(bytes);
    benchmark::DoNotOptimize(doc);
  }
  setBytes(state, bytes);
}
BENCHMARK(BM_MessagePage30_JsonOnly)->Unit(benchmark::kMicrosecond);

void BM_MessagePage30_RecordsOnly(benchmark::State& state) {
  // The array keeps its shared data alive after the temporary document is gone, so the loop
  // measures only the step from JSON values to records.
  const QJsonArray data =
      QJsonDocument::fromJson(mixedPage()).object().value(QLatin1String("data")).toArray();
  for (auto _ : state) {
    auto list = json::recordsFromJson<Message>(data);
    benchmark::DoNotOptimize(list);
  }
}
BENCHMARK(BM_MessagePage30_RecordsOnly)->Unit(benchmark::kMicrosecond);

void BM_ConversationList1000_JsonOnly(benchmark::State& state) {
  const QByteArray bytes = conversationListJson(1000);
  for (auto _ : state) {
    QJsonDocument doc = QJsonDocument::fromJson(bytes);
    benchmark::DoNotOptimize(doc);
  }
  setBytes(state, bytes);
}
BENCHMARK(BM_ConversationList1000_JsonOnly)->Unit(benchmark::kMillisecond);

void BM_ConversationList1000_RecordsOnly(benchmark::State& state) {
  // No byte count is set here or in the message counterpart, as the loop reads no bytes.
  const QJsonArray data = QJsonDocument::fromJson(conversationListJson(1000))
                              .object()
                              .value(QLatin1String("data"))
                              .toArray();
  for (auto _ : state) {
    auto list = json::recordsFromJson<Conversation>(data);
    benchmark::DoNotOptimize(list);
  }
}
BENCHMARK(BM_ConversationList1000_RecordsOnly)->Unit(benchmark::kMillisecond);

// The chat list words every row's last message.
void BM_ConversationList1000_Previews(benchmark::State& state) {
  const auto list = parseList<Conversation>(conversationListJson(1000));
  for (auto _ : state) {
    for (const Conversation& c : *list) {
      // Relies on every generated conversation having a last message. The viewer is user 7, who
      // wrote only the one in conversation 6, a group, so nearly all rows are worded as someone
      // else's message. One iteration words all 1000 rows.
      QString text = c.lastMessage->previewText(!c.isPrivate(), 7);
      benchmark::DoNotOptimize(text);
    }
  }
}
BENCHMARK(BM_ConversationList1000_Previews)->Unit(benchmark::kMicrosecond);

}  // namespace

// Supplies main without a Qt application object; nothing here runs an event loop.
BENCHMARK_MAIN();
