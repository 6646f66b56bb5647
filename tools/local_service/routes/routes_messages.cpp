// Messages: pages, sending (text, files, contact cards), edits, deletes, pins,
// reactions, threads, forwards, read marks, typing, drafts, readers, search
// and the admin log.
#include <QJsonArray>
#include <QRegularExpression>

#include "local_service/local_service.h"
#include "local_service/state/messaging.h"

namespace local_service {

namespace {

using namespace messaging;

// Reads, sends and changes messages, and keeps what surrounds them: pins, reactions, threads, read
// marks, drafts and the admin log. conversationRoute and messageRoute find the object of the path
// before a handler runs. The three send functions fill in a DemoMessage, ask postRefusal and
// slowModeRefusal, and hand it to post(), whose stored result makes the reply. Paging, pins and
// search work on visibleMessages, a list in ascending id order, on which the paging relies.
constexpr int kPageSize = 30;
constexpr int kMaxPageSize = 100;
constexpr int kMaxSearchResults = 100;
constexpr int kMaxFilesPerMessage = 10;

HttpResponse conversationMissing() { return notFound(QStringLiteral("Беседа не найдена.")); }
// Also the answer for a message that exists but that the caller may not read or has cleared, so
// the reply does not tell these cases apart.
HttpResponse messageMissing() { return notFound(QStringLiteral("Сообщение не найдено.")); }

// The message of the path's first segment and its conversation, when readable.
DemoMessage* readableMessage(LocalService& service, const QString& segment, qint64 userId, DemoConversation** owner,
                             HttpResponse* error) {
  // Each step runs only if the one before found something, so a bad segment, an unknown id and a
  // message without its conversation all reach the one check below.
  ConversationStore& store = service.state().conversations;
  const auto id = decimalId(segment);
  DemoMessage* m = id ? store.message(*id) : nullptr;
  DemoConversation* c = m ? store.conversation(m->conversationId) : nullptr;
  // Clearing hides messages up to and including the mark: with clearedUpTo at 120, message 120
  // counts as missing and 121 can be read. value() returns a default state for someone who has
  // none and adds nothing to the map.
  if (!m || !c || !store.canRead(*c, userId) || m->id <= c->states.value(userId).clearedUpTo) {
    *error = messageMissing();
    return nullptr;
  }
  *owner = c;
  return m;
}

// A route on the message of the path's first segment: the handler runs only
// for a signed-in caller who may read it.
using MessageHandler =
    std::function<HttpResponse(HttpRequest& request, qint64 userId, DemoConversation& c, DemoMessage& m)>;
// The handler is moved into the stored lambda and lives as long as the route. It can use c and m
// without further checks, since a missing message is answered here.
void messageRoute(LocalService& service, const QByteArray& method, const QString& pattern, MessageHandler handler) {
  service.route(method, pattern, [&service, handler = std::move(handler)](HttpRequest& request) {
    const auto userId = service.userFor(request);
    if (!userId) return unauthenticated();
    HttpResponse error;
    DemoConversation* c = nullptr;
    DemoMessage* m = readableMessage(service, request.params.value(0), *userId, &c, &error);
    if (!m) return error;
    return handler(request, *userId, *c, *m);
  });
}

// Why the caller may not post here, if they may not.
std::optional<HttpResponse> postRefusal(const ConversationStore& store, const DemoConversation& c, qint64 userId,
                                        qint64 topicId) {
  // A user who blocked the caller takes nothing from them in their private chat.
  if (c.type == QLatin1String("private")) {
    // Comes before canPost, so the sender learns of the block and gets no reason about topics or
    // rights.
    for (const auto& member : c.members)
      if (member.userId != userId && store.state().blocks.value(member.userId).contains(userId))
        return forbidden(QStringLiteral("Пользователь ограничил отправку ему сообщений."));
  }
  // Past this line the post is refused in any case; the rest only chooses the reason to give.
  if (store.canPost(c, userId, topicId)) return std::nullopt;
  // In a thread a caller who is not a member is not told to join, because the advice concerns
  // groups and channels.
  if (!c.isMember(userId) && !c.threadOfMessageId)
    return forbidden(QStringLiteral("Вступите в беседу, чтобы писать."));
  if (c.type == QLatin1String("channel")) return forbidden(QStringLiteral("Писать в канал могут только администраторы."));
  return forbidden(QStringLiteral("Тема закрыта — писать могут только администраторы"));
}

// Slow mode holds members (not owners or admins) to one post per interval.
std::optional<HttpResponse> slowModeRefusal(const DemoConversation& c, qint64 userId) {
  if (c.slowModeSeconds <= 0 || c.isAdmin(userId)) return std::nullopt;
  const QDateTime now = QDateTime::currentDateTimeUtc();
  // Goes from the newest message back to the caller's own latest one, and that one alone decides.
  for (auto it = c.messages.crbegin(); it != c.messages.crend(); ++it) {
    // System messages caused by the caller do not start the interval.
    if ((*it)->userId != userId || (*it)->isSystem()) continue;
    // With an interval of 30 and the last post 12 seconds ago, wait is 18 and the reply is 429.
    // After 30 full seconds it is 0 and the post goes through.
    const qint64 wait = c.slowModeSeconds - (*it)->createdAt.secsTo(now);
    if (wait > 0) return HttpResponse::error(429, QStringLiteral("Медленный режим: подождите %1 с.").arg(wait));
    break;
  }
  return std::nullopt;
}

// Only these three kinds come from an upload. Audio becomes a plain file, and the kinds "voice"
// and "video_note" that matchesType knows are not made here.
QString attachmentKind(const QByteArray& mime) {
  if (mime.startsWith("image/")) return QStringLiteral("image");
  if (mime.startsWith("video/")) return QStringLiteral("video");
  return QStringLiteral("file");
}

// Takes the type the client declares when it has the plain form type/subtype. One with parameters,
// such as "text/plain; charset=utf-8", does not match and becomes application/octet-stream.
QByteArray mimeFor(const HttpRequest::Part& part) {
  const QByteArray type = part.contentType.trimmed().toLower();
  static const QRegularExpression plausible(QStringLiteral("^[a-z0-9.+-]+/[a-z0-9.+-]+$"));
  return plausible.match(QString::fromLatin1(type)).hasMatch() ? type : QByteArray("application/octet-stream");
}

bool hasUrl(const QString& text) {
  static const QRegularExpression url(QStringLiteral("(https?://|www\\.)\\S+"), QRegularExpression::CaseInsensitiveOption);
  return url.match(text).hasMatch();
}

// One fitting attachment is enough, so a message with a photo and a document is found under both
// types.
bool matchesType(const DemoMessage& m, const QString& type) {
  // A link belongs to the message, not to an attachment: a preview or an address in the text will
  // do.
  if (type == QLatin1String("link")) return m.linkPreview.has_value() || (m.body && hasUrl(*m.body));
  for (const DemoAttachment& a : m.attachments) {
    // A video note counts as video by its kind, whatever its mime type says.
    const bool video = a.mime.startsWith(QLatin1String("video/")) || a.kind == QLatin1String("video_note");
    if (type == QLatin1String("photo") && a.kind == QLatin1String("image")) return true;
    if (type == QLatin1String("video") && video) return true;
    if (type == QLatin1String("voice") && a.kind == QLatin1String("voice")) return true;
    // The remainder: whatever is not a video, an image or a voice message.
    if (type == QLatin1String("file") && !video && a.kind != QLatin1String("image") && a.kind != QLatin1String("voice"))
      return true;
  }
  return false;
}

// A copy for another conversation: fresh ids for the parts that have them, no votes.
DemoMessage forwardedCopy(const DemoMessage& source, qint64 targetId, qint64 userId) {
  // Starts from an empty message and takes over the content alone. The reply parent, quote, topic
  // and pin of the source are not copied, since they belong to the place it came from.
  DemoMessage m;
  m.conversationId = targetId;
  m.userId = userId;
  m.body = source.body;
  m.isForwarded = true;
  m.contactUserId = source.contactUserId;
  m.stickerId = source.stickerId;
  m.linkPreview = source.linkPreview;
  m.attachments = source.attachments;
  for (auto& a : m.attachments) a.id = 0;
  if (source.poll) {
    // Ids and votes are cleared on a copy, so the original poll keeps its own.
    DemoPoll p = *source.poll;
    p.id = 0;
    for (auto& o : p.options) {
      o.id = 0;
      o.voters.clear();
    }
    m.poll = p;
  }
  return m;
}

// Covers the half-open range from..to of visible, which is oldest first, and sends it newest
// first. With 100 messages, from 70 and to 100, the reply runs from index 99 down to 70 and
// has_more is true.
QJsonObject pageJson(const ConversationStore& store, const QList<const DemoMessage*>& visible, int from, int to,
                     qint64 viewerId) {
  QJsonArray data;
  for (int i = to - 1; i >= from; --i) data.append(store.messageJson(*visible[i], viewerId));
  QJsonObject o{{"data", data}, {"has_more", from > 0}};
  // The oldest id of this page. Sent back as "before", which excludes the message itself, it gives
  // the next page with no overlap. An empty page has no such message, hence the second condition.
  if (from > 0 && to > from) o["next_before"] = visible[from]->id;
  return o;
}

// Validates the text, the parent and the topic before asking about rights, so a malformed request
// gets its 422 even from someone who may not post.
HttpResponse sendText(LocalService& service, DemoConversation& c, qint64 userId, const QJsonObject& body) {
  ConversationStore& store = service.state().conversations;
  const QJsonValue textValue = body.value(QLatin1String("body"));
  // A missing or null body passes here and is caught as empty below. Only values of another type
  // get this message.
  if (!textValue.isUndefined() && !textValue.isNull() && !textValue.isString())
    return invalid(QStringLiteral("body"), QStringLiteral("Текст сообщения должен быть строкой."));
  const QString text = textValue.toString().trimmed();
  if (text.isEmpty()) return invalid(QStringLiteral("body"), QStringLiteral("Сообщение не может быть пустым."));

  DemoMessage m;
  m.conversationId = c.id;
  m.userId = userId;
  m.body = text;
  const QJsonValue parent = body.value(QLatin1String("parent_id"));
  if (!parent.isUndefined() && !parent.isNull()) {
    const auto parentId = jsonInt(parent);
    const DemoMessage* target = parentId ? store.message(*parentId) : nullptr;
    // A reply has to stay within its conversation; a message from elsewhere is treated as not
    // found.
    if (!target || target->conversationId != c.id)
      return invalid(QStringLiteral("parent_id"), QStringLiteral("Сообщение для ответа не найдено."));
    m.parentId = *parentId;
  }
  const QJsonValue quote = body.value(QLatin1String("quote"));
  // A quote that is not a string is ignored, not refused.
  if (quote.isString()) m.quote = quote.toString();
  const QJsonValue topic = body.value(QLatin1String("topic_id"));
  if (!topic.isUndefined() && !topic.isNull()) {
    const auto topicId = jsonInt(topic);
    if (!topicId || !c.topic(*topicId)) return invalid(QStringLiteral("topic_id"), QStringLiteral("Тема не найдена."));
    m.topicId = *topicId;
  }
  // Used only to judge the right to post. In a forum a message without a topic is held to the
  // rules of the general one, while its own topicId stays 0 at this point.
  const qint64 topicId = m.topicId ? m.topicId : (c.isForum ? c.generalTopicId() : 0);
  if (auto refusal = postRefusal(store, c, userId, topicId)) return *refusal;
  // Comes after the rights check, so someone who may not post at all is not told to wait.
  if (auto refusal = slowModeRefusal(c, userId)) return *refusal;
  // m is moved from here, so the reply is built from the stored message.
  const DemoMessage& saved = post(service, std::move(m));
  return HttpResponse::data(store.messageJson(saved, userId), 201);
}

// Sends a card that points to a user. The message has no body, and other keys of the request are
// not looked at, as only the contact value is handed in.
HttpResponse sendContact(LocalService& service, DemoConversation& c, qint64 userId, const QJsonValue& contact) {
  ConversationStore& store = service.state().conversations;
  const auto contactId = jsonInt(contact);
  if (!contactId || !service.state().user(*contactId))
    return invalid(QStringLiteral("contact_user_id"), QStringLiteral("Контакт не найден."));
  const qint64 topicId = c.isForum ? c.generalTopicId() : 0;
  if (auto refusal = postRefusal(store, c, userId, topicId)) return *refusal;
  if (auto refusal = slowModeRefusal(c, userId)) return *refusal;
  DemoMessage m;
  m.conversationId = c.id;
  m.userId = userId;
  m.contactUserId = *contactId;
  const DemoMessage& saved = post(service, std::move(m));
  return HttpResponse::data(store.messageJson(saved, userId), 201);
}

// Builds one message from the parts of a form: a caption and up to ten files.
HttpResponse sendFiles(LocalService& service, DemoConversation& c, qint64 userId, const HttpRequest& request) {
  ConversationStore& store = service.state().conversations;
  DemoMessage m;
  m.conversationId = c.id;
  m.userId = userId;
  for (const HttpRequest::Part& part : request.multipart()) {
    // A part named "body" is the caption only when it has no file name. With several captions the
    // last one that is not blank stays.
    if (part.name == QLatin1String("body") && part.fileName.isEmpty()) {
      const QString caption = QString::fromUtf8(part.data).trimmed();
      if (!caption.isEmpty()) m.body = caption;
      continue;
    }
    if (part.name != QLatin1String("attachments[]")) continue;
    // Tested before a file is added: ten are accepted, and an eleventh refuses the whole message.
    if (m.attachments.size() >= kMaxFilesPerMessage)
      return invalid(QStringLiteral("attachments"), QStringLiteral("Не больше %1 файлов в одном сообщении.").arg(kMaxFilesPerMessage));
    const QByteArray mime = mimeFor(part);
    const QString name = part.fileName.isEmpty() ? QStringLiteral("file") : part.fileName;
    DemoAttachment a;
    a.kind = attachmentKind(mime);
    a.url = store.storeFile(name, mime, part.data);
    // No smaller picture is made; the thumbnail is the uploaded image itself.
    if (a.kind == QLatin1String("image")) a.thumbUrl = a.url;
    a.originalName = name;
    a.mime = QString::fromLatin1(mime);
    a.size = part.data.size();
    m.attachments.append(a);
  }
  // A caption alone is not enough here, as text without files goes through sendText.
  if (m.attachments.isEmpty()) return invalid(QStringLiteral("attachments"), QStringLiteral("Выберите файл."));
  // As in sendText without a topic, a forum is judged by its general topic.
  const qint64 topicId = c.isForum ? c.generalTopicId() : 0;
  if (auto refusal = postRefusal(store, c, userId, topicId)) return *refusal;
  if (auto refusal = slowModeRefusal(c, userId)) return *refusal;
  const DemoMessage& saved = post(service, std::move(m));
  return HttpResponse::data(store.messageJson(saved, userId), 201);
}

}  // namespace

ZELVO_LOCAL_ROUTES(installMessageRoutes) {
  conversationRoute(service, "GET", "/api/v1/conversations/{id}/messages",
                    [&service](HttpRequest& request, qint64 userId, DemoConversation& c) {
    const ConversationStore& store = service.state().conversations;

    // An absent key gives 0, which the code below takes as not set. An unreadable one raises the
    // flag and reading goes on, so a single check afterwards covers each parameter.
    auto cursor = [&request](const char* key, bool* bad) -> qint64 {
      const QString v = request.queryValue(QLatin1String(key));
      if (v.isEmpty()) return 0;
      const auto id = decimalId(v);
      if (!id) *bad = true;
      return id.value_or(0);
    };
    bool bad = false;
    const qint64 before = cursor("before", &bad);
    const qint64 around = cursor("around", &bad);
    const qint64 topicId = cursor("topic_id", &bad);
    int limit = kPageSize;
    if (const QString l = request.queryValue("limit"); !l.isEmpty()) {
      const auto n = decimalId(l);
      if (!n) bad = true;
      // A limit of 500 becomes 100 and a missing one is 30. The smaller value is taken while still
      // 64 bits wide, so a huge number cannot wrap in the cast.
      limit = int(qMin<qint64>(n.value_or(kPageSize), kMaxPageSize));
    }
    if (bad) return HttpResponse::error(422, QStringLiteral("Неверные параметры страницы."));

    const QList<const DemoMessage*> visible = store.visibleMessages(c, userId, topicId);
    // The index of the first visible message whose id is not below the given one, or the size of
    // the list if there is none. The binary search needs ascending ids.
    auto lowerBound = [&visible](qint64 id) {
      return int(std::lower_bound(visible.cbegin(), visible.cend(), id,
                                  [](const DemoMessage* m, qint64 x) { return m->id < x; }) -
                 visible.cbegin());
    };
    int from = 0, to = int(visible.size());
    // "around" wins when "before" is sent as well.
    if (around) {
      const int at = lowerBound(around);
      // For a message that is not visible the search lands on the next one or on the end, so the
      // id has to be compared too.
      if (at >= visible.size() || visible[at]->id != around) return notFound(QStringLiteral("Сообщение недоступно"));
      // Half older, the rest newer: the target sits inside the page.
      from = qMax(0, at - limit / 2);
      to = qMin(int(visible.size()), from + limit);
      // Near the newest end the page is moved back to stay full. With 100 messages, limit 30 and
      // the target at index 95, from is first 80 and to is 100; this line makes from 70.
      from = qMax(0, to - limit);
    } else {
      // The range ends just in front of the message with this id, so that message is not sent
      // again. Without "before" the page takes the newest messages.
      if (before) to = lowerBound(before);
      from = qMax(0, to - limit);
    }
    return HttpResponse::json(200, pageJson(store, visible, from, to, userId));
  });

  conversationRoute(service, "POST", "/api/v1/conversations/{id}/messages",
                    [&service](HttpRequest& request, qint64 userId, DemoConversation& c) {
    // Files come as a form and everything else as JSON, so the content type has to be looked at
    // before the body is read.
    if (request.header("content-type").toLower().startsWith("multipart/form-data"))
      return sendFiles(service, c, userId, request);
    const QJsonObject body = request.json();
    const QJsonValue contact = body.value(QLatin1String("contact_user_id"));
    // A contact wins over text: when both are sent, the text is not read.
    if (!contact.isUndefined() && !contact.isNull()) return sendContact(service, c, userId, contact);
    return sendText(service, c, userId, body);
  });

  messageRoute(service, "PATCH", "/api/v1/messages/{id}",
               [&service](HttpRequest& request, qint64 userId, DemoConversation&, DemoMessage& m) {
    // Only the author may edit. Admins can delete the messages of others but not reword them.
    if (m.userId != userId || m.isSystem()) return forbidden(QStringLiteral("Изменить можно только своё сообщение."));
    const QJsonValue v = request.json().value(QLatin1String("body"));
    const QString text = v.isString() ? v.toString().trimmed() : QString();
    // A body that is missing or not a string has become an empty text above and is refused here
    // too.
    if (text.isEmpty()) return invalid(QStringLiteral("body"), QStringLiteral("Сообщение не может быть пустым."));
    edit(service, m, text);
    return HttpResponse::data(service.state().conversations.messageJson(m, userId));
  });

  messageRoute(service, "DELETE", "/api/v1/messages/{id}",
               [&service](HttpRequest&, qint64 userId, DemoConversation& c, DemoMessage& m) {
    // Unlike editing, this is open to admins as well, and system messages are not excluded.
    if (m.userId != userId && !c.isAdmin(userId))
      return forbidden(QStringLiteral("Удалить можно только своё сообщение."));
    // The message is given by id, and m must not be used afterwards.
    remove(service, m.id);
    return HttpResponse::ok();
  });

  messageRoute(service, "POST", "/api/v1/messages/{id}/pin",
               [&service](HttpRequest&, qint64 userId, DemoConversation& c, DemoMessage& m) {
    // The message may be readable without membership, so membership is asked again here. In a
    // channel pinning takes an admin, elsewhere any member will do.
    if (!c.isMember(userId) || (c.type == QLatin1String("channel") && !c.isAdmin(userId)))
      return forbidden();
    if (m.isSystem()) return forbidden(QStringLiteral("Системное сообщение нельзя закрепить."));
    ConversationStore& store = service.state().conversations;
    // One route both pins and unpins, by the present state. The same request sent twice ends where
    // it began, and "pinned" in the reply tells which way it went.
    const bool pinning = !m.pinnedAt.isValid();
    m.pinnedAt = pinning ? QDateTime::currentDateTimeUtc() : QDateTime();
    messageChanged(service, m);
    // Unpinning changes the message but leaves no log entry and no notice in the chat.
    if (pinning) {
      store.logAdmin(c, QStringLiteral("message_pinned"), userId);
      const DemoMessage& notice =
          store.addSystemMessage(c.id, userId, QStringLiteral("pinned"), QJsonObject{{"message_id", m.id}});
      messageCreated(service, notice);
    }
    return HttpResponse::json(200, QJsonObject{{"ok", true}, {"pinned", pinning}});
  });

  conversationRoute(service, "GET", "/api/v1/conversations/{id}/pins",
                    [&service](HttpRequest&, qint64 userId, DemoConversation& c) {
    const ConversationStore& store = service.state().conversations;
    QList<const DemoMessage*> pins;
    for (const DemoMessage* m : store.visibleMessages(c, userId))
      if (m->pinnedAt.isValid()) pins.append(m);
    // The latest pin comes first. For equal times the higher id decides, so the order stays the
    // same between requests.
    std::stable_sort(pins.begin(), pins.end(), [](const DemoMessage* a, const DemoMessage* b) {
      return a->pinnedAt != b->pinnedAt ? a->pinnedAt > b->pinnedAt : a->id > b->id;
    });
    return HttpResponse::data(store.messagesJson(pins, userId));
  });

  for (const QByteArray& method : {QByteArray("POST"), QByteArray("DELETE")}) {
    // Captured by value in the handler, since this variable ends with each turn of the loop while
    // the route stays.
    const bool on = method == "POST";
    messageRoute(service, method, "/api/v1/messages/{id}/reactions",
                 [&service, on](HttpRequest& request, qint64 userId, DemoConversation&, DemoMessage& m) {
      const QJsonValue emoji = request.json().value(QLatin1String("emoji"));
      // The 32 are UTF-16 units, not characters. This leaves room for joined emoji: a family of
      // four takes 11.
      if (!emoji.isString() || emoji.toString().isEmpty() || emoji.toString().size() > 32)
        return invalid(QStringLiteral("emoji"), QStringLiteral("Укажите реакцию."));
      ConversationStore& store = service.state().conversations;
      // Only a change that setReaction confirms is announced. The reply carries the current
      // message either way.
      if (store.setReaction(m, userId, emoji.toString(), on)) messageChanged(service, m);
      return HttpResponse::data(store.messageJson(m, userId));
    });
  }

  messageRoute(service, "POST", "/api/v1/messages/{id}/thread",
               [&service](HttpRequest&, qint64 userId, DemoConversation&, DemoMessage& m) {
    if (m.isSystem()) return forbidden(QStringLiteral("У системного сообщения нет комментариев."));
    ConversationStore& store = service.state().conversations;
    // Has to be read before ensureThread, after which the thread exists and could not be told from
    // an older one.
    const bool fresh = !store.conversation(m.threadId);
    DemoConversation& thread = store.ensureThread(m);
    // The first opening gives the message its thread, and that alone is announced; later calls
    // just return it.
    if (fresh) messageChanged(service, m);
    return HttpResponse::data(store.conversationJson(thread, userId));
  });

  messageRoute(service, "POST", "/api/v1/messages/{id}/forward",
               [&service](HttpRequest& request, qint64 userId, DemoConversation&, DemoMessage& m) {
    if (m.isSystem()) return forbidden(QStringLiteral("Системное сообщение нельзя переслать."));
    ConversationStore& store = service.state().conversations;
    const auto targetId = jsonInt(request.json().value(QLatin1String("conversation_id")));
    DemoConversation* target = targetId ? store.conversation(*targetId) : nullptr;
    // A conversation the caller is not in gets the same reply as one that does not exist.
    if (!target || !target->isMember(userId)) return conversationMissing();
    // The right to post is asked for the target. For the source, being able to read the message is
    // enough.
    if (auto refusal = postRefusal(store, *target, userId, target->isForum ? target->generalTopicId() : 0))
      return *refusal;
    // The copy takes the id of the target and the caller as its author, so post() puts it there as
    // a message of theirs.
    const DemoMessage& copy = post(service, forwardedCopy(m, target->id, userId));
    return HttpResponse::data(store.messageJson(copy, userId), 201);
  });

  conversationRoute(service, "POST", "/api/v1/conversations/{id}/read",
                    [&service](HttpRequest& request, qint64 userId, DemoConversation& c) {
    if (!c.isMember(userId)) return HttpResponse::ok();  // a reader of a public one keeps no mark
    const auto mark = jsonInt(request.json().value(QLatin1String("last_read_message_id")));
    if (!mark || *mark <= 0)
      return invalid(QStringLiteral("last_read_message_id"), QStringLiteral("Укажите сообщение."));
    // The reply gives the mark that read() returns and does not echo the request, so the client
    // learns which one is in force.
    const qint64 held = read(service, c, userId, *mark);
    return HttpResponse::json(200, QJsonObject{{"ok", true}, {"last_read_message_id", held}});
  });

  conversationRoute(service, "POST", "/api/v1/conversations/{id}/typing",
                    [&service](HttpRequest&, qint64 userId, DemoConversation& c) {
    // Being able to read a public conversation is not enough to show up as typing in it.
    if (!c.isMember(userId)) return forbidden();
    typing(service, c.id, userId);
    return HttpResponse::ok();
  });

  conversationRoute(service, "PUT", "/api/v1/conversations/{id}/draft",
                    [&service](HttpRequest& request, qint64 userId, DemoConversation& c) {
    if (!c.isMember(userId)) return forbidden();
    const QJsonValue text = request.json().value(QLatin1String("text"));
    // Null is allowed and clears the draft, because its toString() is empty. A missing key is
    // undefined, not null, and is refused.
    if (!text.isString() && !text.isNull())
      return invalid(QStringLiteral("text"), QStringLiteral("Черновик должен быть строкой."));
    // The draft sits in the caller's own state, which is created here if there is none. Other
    // members' states are not touched.
    c.states[userId].draft = text.toString().trimmed();
    return HttpResponse::ok();
  });

  conversationRoute(service, "GET", "/api/v1/conversations/{cid}/messages/{mid}/readers",
                    [&service](HttpRequest& request, qint64, DemoConversation& c) {
    ConversationStore& store = service.state().conversations;
    // Index 0 is the conversation, index 1 the message.
    const auto mid = decimalId(request.params.value(1));
    const DemoMessage* m = mid ? store.message(*mid) : nullptr;
    // The message must belong to the conversation of the path, since access was granted for that
    // one alone.
    if (!m || m->conversationId != c.id) return messageMissing();
    QJsonArray readers;
    for (const DemoMember& member : c.members) {
      // The author is not listed as a reader of their own message.
      if (member.userId == m->userId) continue;
      // One mark stands for all messages up to it: with lastReadId at 50, message 48 counts as
      // read and 51 does not. A member without a state has the default mark.
      if (c.states.value(member.userId).lastReadId >= m->id) readers.append(store.userJson(member.userId));
    }
    return HttpResponse::data(readers);
  });

  conversationRoute(service, "GET", "/api/v1/conversations/{id}/messages/search",
                    [&service](HttpRequest& request, qint64 userId, DemoConversation& c) {
    const ConversationStore& store = service.state().conversations;
    const QString q = request.queryValue("q").trimmed();
    const QString type = request.queryValue("type");
    static const QStringList types{"photo", "video", "file", "voice", "link"};
    // An unknown type is refused instead of giving an empty result. A new type needs an entry in
    // this list and a branch in matchesType.
    if (!type.isEmpty() && !types.contains(type))
      return invalid(QStringLiteral("type"), QStringLiteral("Неизвестный тип."));
    QList<const DemoMessage*> found;
    // With neither text nor type the result is empty, not the whole history.
    if (!q.isEmpty() || !type.isEmpty()) {
      const QList<const DemoMessage*> visible = store.visibleMessages(c, userId);
      // Runs from the newest message back, so when the limit cuts the result, it is the oldest
      // hits that are lost.
      for (auto it = visible.crbegin(); it != visible.crend() && found.size() < kMaxSearchResults; ++it) {
        const DemoMessage* m = *it;
        if (m->isSystem()) continue;
        // Text and type narrow the result together: "report" with type "file" finds only messages
        // that have the word in the body and a file attached.
        if (!q.isEmpty() && !(m->body && m->body->contains(q, Qt::CaseInsensitive))) continue;
        if (!type.isEmpty() && !matchesType(*m, type)) continue;
        found.append(m);
      }
    }
    return HttpResponse::data(store.messagesJson(found, userId));
  });

  conversationRoute(service, "GET", "/api/v1/conversations/{id}/admin-log",
                    [&service](HttpRequest&, qint64 userId, DemoConversation& c) {
    if (!c.isAdmin(userId)) return forbidden();
    const ConversationStore& store = service.state().conversations;
    QJsonArray list;
    // Entries are read from the end of the log, so the last one written comes first in the reply.
    for (auto it = c.adminLog.crbegin(); it != c.adminLog.crend(); ++it) list.append(store.adminLogJson(*it));
    return HttpResponse::data(list);
  });
}

}  // namespace local_service
