// Creating groups and channels, their settings and their photo.
#include <QBuffer>
#include <QImageReader>
#include <QJsonArray>
#include <QRegularExpression>

#include "local_service/local_service.h"
#include "local_service/state/messaging.h"

namespace local_service {

namespace {

using namespace messaging;

// Creates groups and channels and changes the settings and photo of existing ones. The creation
// and settings routes gather field errors first and write only when there are none, so a refused
// request leaves the conversations as they were. Both creation routes build a conversation with
// the caller as owner, move it into the store and finish through created(). The three routes on an
// existing conversation start with mayEdit and then change the stored object in place.
constexpr int kMaxName = 64;
// Compared with QString::size(), which counts UTF-16 units: an emoji outside the basic plane uses
// up two of the 255.
constexpr int kMaxDescription = 255;
constexpr int kMaxSlowMode = 3600;
// 31 days of 86400 seconds make 2678400, which fits the int that boundedSeconds returns.
constexpr int kMaxAutoDelete = 31 * 86400;

// Field errors gathered over one request; answered together as one 422.
struct FieldErrors {
  // Keyed by request field. A second error for the same field replaces the first one, because
  // insert overwrites.
  QJsonObject errors;
  // The message of the earliest add(). It becomes the headline of the reply, so the order of the
  // checks decides what the user reads first.
  QString first;
  void add(const QString& field, const QString& message) {
    if (first.isEmpty()) first = message;
    errors.insert(field, QJsonArray{message});
  }
  bool empty() const { return errors.isEmpty(); }
  // With a bad name and a bad slug the headline is the name's message, while the object carries
  // both fields.
  HttpResponse response() const { return HttpResponse::error(422, first, errors); }
};

bool validSlugShape(const QString& slug) {
  // Static, so the pattern is compiled once and reused by later calls.
  static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9_]{3,32}$"));
  return shape.match(slug).hasMatch();
}

// A handle names one user or one conversation: taken by any other holder.
bool slugTaken(LocalService& service, const QString& slug, qint64 exceptConversation) {
  const DemoConversation* holder = service.state().conversations.bySlug(slug);
  // A conversation that saves its settings with an unchanged slug finds itself here, and that must
  // not count as a clash.
  if (holder && holder->id != exceptConversation) return true;
  // Users and conversations share one space of handles, compared without regard to case: a channel
  // cannot take "Anna" while a user is "anna". Users with no username are passed over.
  for (const DemoUser& u : service.state().users)
    if (!u.username.isEmpty() && u.username.compare(slug, Qt::CaseInsensitive) == 0) return true;
  return false;
}

// Writes the trimmed text to name, or an empty string when the value is missing or not a string,
// so both cases get the same error as a blank name. Trimming comes before the length check, so
// outer spaces do not count towards the 64.
void checkName(const QJsonValue& value, FieldErrors* errors, QString* name) {
  *name = value.isString() ? value.toString().trimmed() : QString();
  if (name->isEmpty()) errors->add(QStringLiteral("name"), QStringLiteral("Укажите название."));
  else if (name->size() > kMaxName) errors->add(QStringLiteral("name"), QStringLiteral("Название — не длиннее 64 символов."));
}

// Adds at most one error: the search through conversations and users runs only for a slug of the
// right shape. An empty slug fails the shape, so a caller that allows an empty one has to skip
// this call.
void checkSlug(LocalService& service, const QString& slug, qint64 conversationId, FieldErrors* errors) {
  if (!validSlugShape(slug))
    errors->add(QStringLiteral("slug"),
                QStringLiteral("Адрес: от 3 до 32 латинских букв, цифр или знаков подчёркивания."));
  else if (slugTaken(service, slug, conversationId))
    errors->add(QStringLiteral("slug"), QStringLiteral("Этот адрес уже занят."));
}

// Gives nothing when there is no integer or it lies outside 0 to max, both ends included: with max
// 3600, 3600 passes and 3601 does not. The range is checked before the cast, so narrowing to int
// cannot change the number.
std::optional<int> boundedSeconds(const QJsonValue& value, int max) {
  const auto n = jsonInt(value);
  if (!n || *n < 0 || *n > max) return std::nullopt;
  return int(*n);
}

// Owners and admins change a group or channel; the reply to give otherwise.
bool mayEdit(const DemoConversation& c, qint64 userId, HttpResponse* error) {
  // Comes first, so private chats and message threads are refused even to their own members. The
  // error is written only when the result is false.
  if (c.isPrivate() || c.threadOfMessageId != 0) {
    *error = forbidden(QStringLiteral("Эту беседу нельзя настроить."));
    return false;
  }
  // Asked before the admin check, so an outsider hears about membership and not about missing
  // rights.
  if (!c.isMember(userId)) {
    *error = forbidden(QStringLiteral("Вы не состоите в этой беседе."));
    return false;
  }
  if (!c.isAdmin(userId)) {
    *error = forbidden(QStringLiteral("Настройки меняют только владелец и администраторы."));
    return false;
  }
  return true;
}

// Finds the type from the bytes themselves, not from the uploaded name or the declared content
// type. An empty result means the data is not one of the listed image formats.
QByteArray imageType(const QByteArray& data) {
  QBuffer buffer;
  // The data has to be set before open(): QBuffer ignores setData while it is open.
  buffer.setData(data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  if (!reader.canRead() || !reader.size().isValid()) return {};
  // A format that Qt can read but that is not listed below ends in the empty result, and the
  // upload is refused.
  const QByteArray format = reader.format();
  if (format == "jpeg" || format == "jpg") return "image/jpeg";
  if (format == "png") return "image/png";
  if (format == "gif") return "image/gif";
  if (format == "webp") return "image/webp";
  if (format == "bmp") return "image/bmp";
  return {};
}

// The common end of both creation routes. The conversation must already be in the store, because
// the system message is added by its id. The reply is built for the creator.
HttpResponse created(LocalService& service, DemoConversation& c, qint64 userId) {
  ConversationStore& store = service.state().conversations;
  const DemoMessage& m = store.addSystemMessage(c.id, userId, QStringLiteral("group_created"));
  // Every member's user channel hears of it: the new conversation shows in their lists.
  messageCreated(service, m);
  return HttpResponse::data(store.conversationJson(c, userId));
}

}  // namespace

// The handlers keep a reference to service, so it has to outlive the routes registered here.
ZELVO_LOCAL_ROUTES(installGroupRoutes) {
  service.route("POST", "/api/v1/conversations/group", [&service](HttpRequest& request) {
    const auto userId = service.userFor(request);
    if (!userId) return unauthenticated();
    const QJsonObject body = request.json();
    FieldErrors errors;
    QString name;
    checkName(body.value(QLatin1String("name")), &errors, &name);
    const QJsonValue ids = body.value(QLatin1String("member_ids"));
    // A missing key is fine and gives a group of one. An explicit null is neither undefined nor an
    // array, so it is refused.
    if (!ids.isUndefined() && !ids.isArray())
      errors.add(QStringLiteral("member_ids"), QStringLiteral("Участники — список идентификаторов."));
    if (!errors.empty()) return errors.response();

    DemoConversation c;
    c.type = QStringLiteral("group");
    c.name = name;
    // The creator goes in before the loop, as the first member and the owner.
    c.members.append(DemoMember{*userId, QStringLiteral("owner"), {}});
    // toArray() of a missing value is an empty array, so the loop then does nothing.
    for (const QJsonValue& v : ids.toArray()) {
      const auto id = jsonInt(v);
      // Unsuitable ids are dropped without an error. With creator 7 and the ids 7, 3, 3, user 3 is
      // added once if they exist: the first id is the creator, and the last is already a member of
      // c.
      if (!id || *id == *userId || !service.state().user(*id) || c.isMember(*id)) continue;
      // Someone who blocked the creator is not put into their groups.
      if (service.state().blocks.value(*id).contains(*userId)) continue;
      c.members.append(DemoMember{*id, QStringLiteral("member"), {}});
    }
    // c is moved from here. Everything after works on the stored conversation through the returned
    // reference.
    DemoConversation& saved = service.state().conversations.addConversation(std::move(c));
    return created(service, saved, *userId);
  });

  service.route("POST", "/api/v1/conversations/channel", [&service](HttpRequest& request) {
    const auto userId = service.userFor(request);
    if (!userId) return unauthenticated();
    const QJsonObject body = request.json();
    FieldErrors errors;
    QString name;
    checkName(body.value(QLatin1String("name")), &errors, &name);
    const QJsonValue slugValue = body.value(QLatin1String("slug"));
    QString slug;
    // A missing or null slug makes a channel without an address. A slug that is present has to be
    // valid, even if it is an empty string.
    if (!slugValue.isUndefined() && !slugValue.isNull()) {
      slug = slugValue.isString() ? slugValue.toString().trimmed() : QString();
      // There is no conversation yet to exempt from the clash check, hence the 0.
      checkSlug(service, slug, 0, &errors);
    }
    const QJsonValue isPublic = body.value(QLatin1String("is_public"));
    if (!isPublic.isUndefined() && !isPublic.isBool())
      errors.add(QStringLiteral("is_public"), QStringLiteral("Укажите, открыт ли канал."));
    if (!errors.empty()) return errors.response();

    DemoConversation c;
    c.type = QStringLiteral("channel");
    c.name = name;
    c.slug = slug;
    // A channel is closed unless the request says otherwise, since a missing key gives false.
    c.isPublic = isPublic.toBool(false);
    c.members.append(DemoMember{*userId, QStringLiteral("owner"), {}});
    DemoConversation& saved = service.state().conversations.addConversation(std::move(c));
    return created(service, saved, *userId);
  });

  // The name is required in each request, because checkName reports a missing one. The other
  // fields may be left out.
  conversationRoute(service, "PATCH", "/api/v1/conversations/{id}",
                    [&service](HttpRequest& request, qint64 userId, DemoConversation& c) {
    HttpResponse error;
    if (!mayEdit(c, userId, &error)) return error;
    const QJsonObject body = request.json();
    FieldErrors errors;
    QString name;
    checkName(body.value(QLatin1String("name")), &errors, &name);

    // No key leaves a value as it is; "" removes it.
    const QJsonValue descriptionValue = body.value(QLatin1String("description"));
    // Three states: nothing held leaves the description, an empty string clears it, text replaces
    // it. A null in the request counts as a missing key.
    std::optional<QString> description;
    if (descriptionValue.isString()) {
      description = descriptionValue.toString().trimmed();
      if (description->size() > kMaxDescription)
        errors.add(QStringLiteral("description"), QStringLiteral("Описание — не длиннее 255 символов."));
    } else if (!descriptionValue.isUndefined() && !descriptionValue.isNull()) {
      errors.add(QStringLiteral("description"), QStringLiteral("Описание — текст."));
    }
    const QJsonValue slugValue = body.value(QLatin1String("slug"));
    std::optional<QString> slug;
    if (slugValue.isString()) {
      slug = slugValue.toString().trimmed();
      // An empty slug removes the address, so it must bypass checkSlug, which would reject it as
      // too short.
      if (!slug->isEmpty()) checkSlug(service, *slug, c.id, &errors);
    } else if (!slugValue.isUndefined() && !slugValue.isNull()) {
      errors.add(QStringLiteral("slug"), QStringLiteral("Адрес — текст."));
    }
    // Starts from the current value, so a missing key shows up below as no change. It becomes
    // empty only together with an error, and the return on errors keeps the later dereference
    // valid.
    std::optional<int> slowMode = c.slowModeSeconds;
    if (body.contains(QLatin1String("slow_mode_seconds"))) {
      slowMode = boundedSeconds(body.value(QLatin1String("slow_mode_seconds")), kMaxSlowMode);
      if (!slowMode) errors.add(QStringLiteral("slow_mode_seconds"), QStringLiteral("Медленный режим: от 0 до 3600 секунд."));
    }
    std::optional<int> autoDelete = c.autoDeleteSeconds;
    if (body.contains(QLatin1String("auto_delete_seconds"))) {
      autoDelete = boundedSeconds(body.value(QLatin1String("auto_delete_seconds")), kMaxAutoDelete);
      if (!autoDelete) errors.add(QStringLiteral("auto_delete_seconds"), QStringLiteral("Автоудаление: от 0 до 31 дня."));
    }
    // These two flags are not validated: a value that is not a boolean is ignored and the setting
    // stays.
    const QJsonValue isPublic = body.value(QLatin1String("is_public"));
    const QJsonValue isForum = body.value(QLatin1String("is_forum"));
    // The last exit before c is written to. A new check belongs above this line, or a refused
    // request would leave half of its changes behind.
    if (!errors.empty()) return errors.response();

    ConversationStore& store = service.state().conversations;
    c.name = name;
    if (description) c.description = *description;
    if (slug) c.slug = *slug;
    if (isPublic.isBool() && !c.isPrivate()) c.isPublic = isPublic.toBool();
    // Only a group can become a forum; for a channel the flag has no effect.
    if (isForum.isBool() && c.type == QLatin1String("group")) {
      c.isForum = isForum.toBool();
      // A forum needs a general topic, since posting without a topic is judged by it. It is added
      // only when there is none, and switching the forum off leaves the topics, so off and on
      // again does not make a second one.
      if (c.isForum && c.generalTopicId() == 0)
        c.topics.prepend(DemoTopic{service.state().nextId(), QStringLiteral("Общее"), {}, 0, true, false});
    }
    // Only a real change is logged: saving the form with slow mode still at 30 adds no entry.
    if (*slowMode != c.slowModeSeconds) {
      c.slowModeSeconds = *slowMode;
      store.logAdmin(c, QStringLiteral("slow_mode_set"), userId);
    }
    if (*autoDelete != c.autoDeleteSeconds) {
      c.autoDeleteSeconds = *autoDelete;
      store.logAdmin(c, QStringLiteral("auto_delete_set"), userId);
    }
    return HttpResponse::data(store.conversationJson(c, userId));
  });

  conversationRoute(service, "POST", "/api/v1/conversations/{id}/avatar",
                    [&service](HttpRequest& request, qint64 userId, DemoConversation& c) {
    HttpResponse error;
    if (!mayEdit(c, userId, &error)) return error;
    std::optional<HttpRequest::Part> avatar;
    // With several fitting parts the last one wins. A part without a file name is an ordinary form
    // field and does not count.
    for (const HttpRequest::Part& p : request.multipart())
      if (p.name == QLatin1String("avatar") && !p.fileName.isEmpty()) avatar = p;
    if (!avatar) return invalid(QStringLiteral("avatar"), QStringLiteral("Выберите фото."));
    const QByteArray type = imageType(avatar->data);
    if (type.isEmpty()) return invalid(QStringLiteral("avatar"), QStringLiteral("Файл не похож на изображение."));
    ConversationStore& store = service.state().conversations;
    // Served from the service's own origin, under a key of ours.
    c.avatarUrl = store.storeFile(avatar->fileName, type, avatar->data);
    const DemoMessage& m = store.addSystemMessage(c.id, userId, QStringLiteral("group_avatar"));
    messageCreated(service, m);
    return HttpResponse::data(store.conversationJson(c, userId));
  });

  conversationRoute(service, "DELETE", "/api/v1/conversations/{id}/avatar",
                    [&service](HttpRequest&, qint64 userId, DemoConversation& c) {
    HttpResponse error;
    if (!mayEdit(c, userId, &error)) return error;
    ConversationStore& store = service.state().conversations;
    // Removing a photo that is not there succeeds without a system message, so a repeated request
    // adds nothing to the chat.
    if (!c.avatarUrl.isEmpty()) {
      c.avatarUrl.clear();
      const DemoMessage& m = store.addSystemMessage(c.id, userId, QStringLiteral("group_avatar_removed"));
      messageCreated(service, m);
    }
    return HttpResponse::data(store.conversationJson(c, userId));
  });
}

}  // namespace local_service
