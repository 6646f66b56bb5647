/*
 * Adds three conversations to the store, each with members, a creation event and a few messages,
 * and marks them read for every member. Each conversation is stored before its messages, because
 * chat() needs the id the store gives it. Times are counted back from the current time, so the
 * chats have the same age whenever they are seeded.
 */
#include "local_service/demo_groups.h"

#include "local_service/conversation_store.h"

namespace local_service {

namespace {

constexpr qint64 kMe = 1;
constexpr qint64 kDay = 86400;

// Sets only what all three conversations need; callers fill in the description, slug and the like
// before storing the result.
DemoConversation conversation(const char* type, const QString& name, QList<DemoMember> members) {
  DemoConversation c;
  c.type = QString::fromLatin1(type);
  c.name = name;
  c.members = std::move(members);
  return c;
}

// Oldest first; the times sit weeks back, below the livelier chats of the list.
void chat(ConversationStore& store, qint64 cid, const QList<std::pair<qint64, QString>>& lines, qint64 daysAgo) {
  const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-daysAgo * kDay);
  DemoMessage created;
  created.conversationId = cid;
  // The creation is credited to the author of the first line, or to kMe when there are no lines.
  created.userId = lines.isEmpty() ? kMe : lines.first().first;
  created.event = QStringLiteral("group_created");
  created.createdAt = start;
  store.addMessage(std::move(created));
  // Lines follow the event one minute apart: the first at start + 60 s, the third at start + 180
  // s.
  int minute = 1;
  for (const auto& [author, body] : lines) {
    DemoMessage m;
    m.conversationId = cid;
    m.userId = author;
    m.body = body;
    m.createdAt = start.addSecs(60 * minute++);
    store.addMessage(std::move(m));
  }
  // Looked up after the last message is added, so lastMessageId() is the end of the chat and no
  // member has unread lines. cid must name a stored conversation, as the pointer is used at once.
  DemoConversation* c = store.conversation(cid);
  for (const DemoMember& member : c->members) c->states[member.userId].lastReadId = c->lastMessageId();
}

}  // namespace

void seedGroupSettingsDemo(ConversationStore& store) {
  DemoConversation runners = conversation("group", QStringLiteral("Клуб бегунов"),
                                          {DemoMember{kMe, QStringLiteral("owner"), {}},
                                           DemoMember{3, QStringLiteral("member"), {}},
                                           DemoMember{5, QStringLiteral("member"), {}},
                                           DemoMember{8, QStringLiteral("member"), {}}});
  runners.description = QStringLiteral("Пробежки по субботам в парке, 8:00");
  runners.slug = QStringLiteral("runners_club");
  runners.isPublic = true;
  runners.slowModeSeconds = 120;  // held by the service, not among the page's choices
  // runners is moved from here, so its fields have to be set above and only the id is used below.
  const qint64 runnersId = store.addConversation(std::move(runners)).id;
  chat(store, runnersId,
       {{kMe, QStringLiteral("В субботу бежим 10 км")}, {5, QStringLiteral("Я в деле!")},
        {8, QStringLiteral("Возьму воду на всех")}},
       20);

  DemoConversation blog = conversation("channel", QStringLiteral("Блог Анны"),
                                       {DemoMember{kMe, QStringLiteral("owner"), {}},
                                        DemoMember{2, QStringLiteral("member"), {}},
                                        DemoMember{7, QStringLiteral("member"), {}}});
  blog.slug = QStringLiteral("anna_blog");
  blog.isPublic = true;
  const qint64 blogId = store.addConversation(std::move(blog)).id;
  chat(store, blogId, {{kMe, QStringLiteral("Первый пост: как я начала бегать")}}, 22);

  DemoConversation photo = conversation("group", QStringLiteral("Фотокружок"),
                                        {DemoMember{3, QStringLiteral("owner"), {}},
                                         DemoMember{kMe, QStringLiteral("admin"), {}},
                                         DemoMember{9, QStringLiteral("member"), {}}});
  photo.description = QStringLiteral("Снимаем город по выходным");
  const qint64 photoId = store.addConversation(std::move(photo)).id;
  // The first line is by user 3, the owner, so chat() credits the creation to the owner and not to
  // kMe.
  chat(store, photoId, {{3, QStringLiteral("Тема недели — отражения")}, {9, QStringLiteral("Принято!")}}, 24);
}

}  // namespace local_service
