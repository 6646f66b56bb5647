/*
 * Lists, creates, edits and deletes the topics of forum conversations. Whoever can read a forum
 * may list its topics, but changes need an admin. The general topic can be neither edited nor
 * deleted, so messages of a deleted topic have a place to go. Creating and editing share
 * applyTopicFields, which writes field by field as it checks; both therefore run it on a topic
 * outside the forum's list and store the result only on success.
 */
#include <QJsonArray>
#include <algorithm>

#include "local_service/routes/extras_routes.h"

namespace local_service {

using namespace extras;

namespace {

// Counted in UTF-16 units after trimming. The error text repeats the number, so change both
// together.
constexpr int kMaxTopicName = 60;
// The client allows two characters; an emoji of one character can take
// several UTF-16 units (modifiers, joiners).
constexpr int kMaxTopicEmojiUnits = 16;

// Sends the message twice, as the overall message and in a list under the field's name, so a form
// can show it beside the field.
HttpResponse fieldError(const char* field, const QString& message) {
  return HttpResponse::error(422, message, QJsonObject{{QLatin1String(field), QJsonArray{message}}});
}

// Reads the editable keys present in body into topic; an error reply when one is wrong.
std::optional<HttpResponse> applyTopicFields(const QJsonObject& body, DemoTopic& topic, bool nameRequired) {
  const QJsonValue name = body.value(QLatin1String("name"));
  // A missing name is skipped when editing and refused when creating. A null name is present but
  // not a string, so it is refused in both cases.
  if (!name.isUndefined() || nameRequired) {
    const QString text = name.toString().trimmed();
    if (!name.isString() || text.isEmpty()) return fieldError("name", "Введите название темы.");
    if (text.size() > kMaxTopicName) return fieldError("name", "Название не длиннее 60 символов.");
    topic.name = text;
  }
  const QJsonValue emoji = body.value(QLatin1String("emoji"));
  // Here and for the two keys below, null means the same as a missing key: the old value stays.
  if (!emoji.isUndefined() && !emoji.isNull()) {
    // The limit leaves room for joined emoji: a family of four people takes 4 * 2 units plus 3
    // joiners, 11 in all.
    if (!emoji.isString() || emoji.toString().trimmed().size() > kMaxTopicEmojiUnits)
      return fieldError("emoji", "Неверный значок темы.");
    topic.emoji = emoji.toString().trimmed();  // "" takes the emoji away
  }
  const QJsonValue color = body.value(QLatin1String("color"));
  if (!color.isUndefined() && !color.isNull()) {
    const auto index = jsonInt(color);
    if (!index) return fieldError("color", "Неверный цвет темы.");
    topic.color = int(*index);
  }
  const QJsonValue closed = body.value(QLatin1String("is_closed"));
  if (!closed.isUndefined() && !closed.isNull()) {
    if (!closed.isBool()) return HttpResponse::error(422, "Неверное значение is_closed.");
    topic.isClosed = closed.toBool();
  }
  // No value means that every key present was accepted and written.
  return std::nullopt;
}

// The general topic first, then by the newest post (topics without posts
// last, newest topic first).
QList<const DemoTopic*> orderedTopics(const ConversationStore& store, const DemoConversation& c, qint64 viewerId) {
  QList<const DemoTopic*> list;
  for (const auto& t : c.topics) list.append(&t);
  auto lastPost = [&](const DemoTopic* t) {
    // Asks for the last message this viewer can see, so two members may get different orders. The
    // message id stands for its age, and 0 puts a topic without posts below the others.
    const DemoMessage* m = store.lastVisible(c, viewerId, t->id);
    return m ? m->id : 0;
  };
  std::stable_sort(list.begin(), list.end(), [&](const DemoTopic* a, const DemoTopic* b) {
    if (a->isGeneral != b->isGeneral) return a->isGeneral;
    const qint64 la = lastPost(a), lb = lastPost(b);
    // Example: topic 5 has last post 90, topics 7 and 8 have none. The order is 5, then 8, then 7.
    if (la != lb) return la > lb;
    return a->id > b->id;
  });
  return list;
}

// The topic of the path's id, with its forum, when the user may read it.
DemoTopic* readableTopic(LocalService& service, const HttpRequest& request, qint64 userId, DemoConversation** forum) {
  ConversationStore& store = service.state().conversations;
  const auto id = pathId(request.params.value(0));
  if (!id) return nullptr;
  // Also fills in the caller's forum pointer. After a non-null return that pointer is set and may
  // be used without another check.
  DemoTopic* topic = store.topic(*id, forum);
  // An unknown topic and one in a forum the user may not read both give null, so the replies do
  // not tell them apart.
  if (!topic || !*forum || !store.canRead(**forum, userId)) return nullptr;
  return topic;
}

}  // namespace

ZELVO_LOCAL_ROUTES(installTopicRoutes) {
  service.route("GET", "/api/v1/conversations/{id}/topics", [&service](HttpRequest& request) {
    const auto userId = service.userFor(request);
    if (!userId) return unauthenticated();
    const ConversationStore& store = service.state().conversations;
    DemoConversation* c = readableConversation(service, request, *userId);
    if (!c) return conversationNotFound();
    QJsonArray list;
    // A chat that is not a forum gets an empty list here, while creating a topic in it is an
    // error.
    if (c->isForum)
      for (const DemoTopic* t : orderedTopics(store, *c, *userId)) list.append(store.topicJson(*c, *t, *userId));
    return HttpResponse::data(list);
  });

  service.route("POST", "/api/v1/conversations/{id}/topics", [&service](HttpRequest& request) {
    const auto userId = service.userFor(request);
    if (!userId) return unauthenticated();
    ConversationStore& store = service.state().conversations;
    DemoConversation* c = readableConversation(service, request, *userId);
    if (!c) return conversationNotFound();
    if (!c->isForum) return HttpResponse::error(422, "В этом чате нет тем.");
    if (!c->isAdmin(*userId)) return HttpResponse::error(403, "Создавать темы могут только администраторы.");
    DemoTopic topic;
    if (auto error = applyTopicFields(request.json(), topic, true)) return *error;
    // A new topic starts open, whatever a valid is_closed in the body said.
    topic.isClosed = false;
    // Taken only after the fields passed, so a refused request uses up no id.
    topic.id = service.state().nextId();
    c->topics.append(topic);
    return HttpResponse::data(store.topicJson(*c, c->topics.last(), *userId), 201);
  });

  service.route("PATCH", "/api/v1/topics/{topicId}", [&service](HttpRequest& request) {
    const auto userId = service.userFor(request);
    if (!userId) return unauthenticated();
    DemoConversation* forum = nullptr;
    DemoTopic* topic = readableTopic(service, request, *userId, &forum);
    if (!topic) return HttpResponse::error(404, "Тема не найдена.");
    // Checked before the general topic's rule, so a member who is not an admin gets 403 for any
    // topic of the forum.
    if (!forum->isAdmin(*userId)) return HttpResponse::error(403, "Менять темы могут только администраторы.");
    if (topic->isGeneral) return HttpResponse::error(422, "Общую тему нельзя изменить.");
    // Checked on a copy, so a refused request changes nothing.
    DemoTopic changed = *topic;
    // Keys left out keep their values: a body with only "color" changes the colour and nothing
    // else.
    if (auto error = applyTopicFields(request.json(), changed, false)) return *error;
    *topic = changed;
    return HttpResponse::data(service.state().conversations.topicJson(*forum, *topic, *userId));
  });

  service.route("DELETE", "/api/v1/topics/{topicId}", [&service](HttpRequest& request) {
    const auto userId = service.userFor(request);
    if (!userId) return unauthenticated();
    DemoConversation* forum = nullptr;
    DemoTopic* topic = readableTopic(service, request, *userId, &forum);
    if (!topic) return HttpResponse::error(404, "Тема не найдена.");
    if (!forum->isAdmin(*userId)) return HttpResponse::error(403, "Удалять темы могут только администраторы.");
    if (topic->isGeneral) return HttpResponse::error(422, "Общую тему нельзя удалить.");
    // Copied because topic points into the list that removeIf changes below; the pointer must not
    // be used after that.
    const qint64 gone = topic->id;
    const qint64 general = forum->generalTopicId();
    // Its messages move to the general topic.
    for (auto& m : forum->messages)
      if (m->topicId == gone) m->topicId = general;
    // Comes after the messages have moved, so none is left naming a topic that is gone.
    forum->topics.removeIf([gone](const DemoTopic& t) { return t.id == gone; });
    return HttpResponse::ok();
  });
}

}  // namespace local_service
