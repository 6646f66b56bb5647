/*
 * Handles stories from publishing to deletion, with views, likes and replies in between. The
 * handlers share one StoriesStore and change the DemoStory it hands out in place, so a view or a
 * like needs no separate save. Uploaded media goes to the conversation store's files, and a reply
 * becomes a message in the private chat with the author. Only the author may list the viewers or
 * delete the story. The last route sets up a user's stories for tests.
 */
#include <QJsonDocument>
#include <algorithm>

#include "local_service/routes/extras_routes.h"
#include "local_service/state/messaging.h"
#include "local_service/state/stories_store.h"

namespace local_service {

using namespace extras;

namespace {

// 262144 bytes, measured on the raw part before it is parsed.
constexpr qsizetype kMaxElementsBytes = 256 * 1024;
// Counted after trimming in UTF-16 units, so many emoji count as two. A reply of exactly 4096 is
// accepted.
constexpr qsizetype kMaxReplyChars = 4096;

HttpResponse storyNotFound() { return HttpResponse::error(404, "История не найдена."); }

// The story of the path's id, or null.
DemoStory* pathStory(StoriesStore* store, const HttpRequest& request) {
  // An unreadable id gives null just like an unknown one, so callers have a single case to answer
  // with 404. The story stays in the store, and changes through the pointer are changes to the
  // stored story.
  const auto id = pathId(request.params.value(0));
  return id ? store->story(*id) : nullptr;
}

// POST /stories: a "photo" or "video" file, else a "background" text; an
// "elements" JSON array text when there are layers.
HttpResponse publish(LocalService& service, StoriesStore* store, qint64 userId, const HttpRequest& request) {
  // Only the start is compared, because the header goes on with the form's boundary.
  if (!request.header("content-type").toLower().startsWith("multipart/form-data"))
    return HttpResponse::error(422, "Нужна форма multipart/form-data.");
  DemoStory story;
  story.authorId = userId;
  // A story counts as text until a file part is found.
  story.kind = QStringLiteral("text");
  QStringList names;
  bool hasFile = false;
  ConversationStore& files = service.state().conversations;
  for (const HttpRequest::Part& part : request.multipart()) {
    // Each part is noted, in order and with repeats, even one that the branches below ignore.
    names << part.name;
    const bool isFile = !part.fileName.isEmpty();
    // The first file wins: with a photo followed by a video the story is an image and the video is
    // skipped. A part named "photo" without a file name does not count as a file.
    if ((part.name == QLatin1String("photo") || part.name == QLatin1String("video")) && isFile && !hasFile) {
      hasFile = true;
      story.kind = part.name == QLatin1String("photo") ? QStringLiteral("image") : QStringLiteral("video");
      const QByteArray type = part.contentType.isEmpty() ? QByteArray("application/octet-stream") : part.contentType;
      story.mediaUrl = files.storeFile(part.fileName, type, part.data);
    } else if (part.name == QLatin1String("background") && !isFile) {
      // A longer text is cut, not refused: of 250 characters the first 200 stay.
      story.background = QString::fromUtf8(part.data).left(200);
    } else if (part.name == QLatin1String("elements") && !isFile) {
      // The size is checked first, so an oversized text is never parsed.
      if (part.data.size() > kMaxElementsBytes) return HttpResponse::error(422, "Слишком много слоёв.");
      const QJsonDocument doc = QJsonDocument::fromJson(part.data);
      // Also catches broken JSON, which parses to a null document.
      if (!doc.isArray()) return HttpResponse::error(422, "elements: нужен JSON-массив.");
      story.elements = doc.array();
    }
  }
  store->setLastFormParts(names);
  // Done after the loop because the background part may come before or after the file; either way
  // the file takes its place.
  if (hasFile) story.background.clear();
  store->add(story);
  return HttpResponse::json(201, QJsonObject{{"ok", true}});
}

}  // namespace

ZELVO_LOCAL_ROUTES(installStoryRoutes) {
  auto* store = new StoriesStore(service.state(), service);

  service.route("GET", "/api/v1/stories", [&service, store](HttpRequest& request) {
    const auto userId = service.userFor(request);
    if (!userId) return unauthenticated();
    return HttpResponse::data(store->feedFor(*userId));
  });

  service.route("POST", "/api/v1/stories/{id}/view", [&service, store](HttpRequest& request) {
    const auto userId = service.userFor(request);
    if (!userId) return unauthenticated();
    const auto id = pathId(request.params.value(0));
    DemoStory* story = id ? store->story(*id) : nullptr;
    if (!story) return storyNotFound();
    // Seeing a story again adds nothing. The author's own view is recorded too and left out when
    // the viewers are listed.
    story->viewers.insert(*userId);
    return HttpResponse::ok();
  });

  service.route("POST", "/api/v1/stories", [&service, store](HttpRequest& request) {
    const auto userId = service.userFor(request);
    if (!userId) return unauthenticated();
    return publish(service, store, *userId, request);
  });

  service.route("POST", "/api/v1/stories/{id}/like", [&service, store](HttpRequest& request) {
    const auto userId = service.userFor(request);
    if (!userId) return unauthenticated();
    DemoStory* story = pathStory(store, request);
    if (!story) return storyNotFound();
    // Each call flips the like, and the reply gives the new state: true on a user's first call,
    // false on the second.
    const bool liked = !story->likers.contains(*userId);
    if (liked) story->likers.insert(*userId);
    else story->likers.remove(*userId);
    return HttpResponse::json(200, QJsonObject{{"liked", liked}});
  });

  // The answer goes as a message into the private chat with the author.
  service.route("POST", "/api/v1/stories/{id}/reply", [&service, store](HttpRequest& request) {
    const auto userId = service.userFor(request);
    if (!userId) return unauthenticated();
    DemoStory* story = pathStory(store, request);
    if (!story) return storyNotFound();
    if (story->authorId == *userId) return HttpResponse::error(422, "Нельзя ответить на свою историю.");
    const QJsonValue textValue = request.json().value(QLatin1String("text"));
    // A missing or non-string text is treated as empty and gets the same error as blank text.
    const QString text = textValue.isString() ? textValue.toString().trimmed() : QString();
    if (text.isEmpty())
      return HttpResponse::error(422, "Введите ответ.", QJsonObject{{"text", QJsonArray{"Введите ответ."}}});
    if (text.size() > kMaxReplyChars) return HttpResponse::error(422, "Слишком длинный ответ.");
    // Asked for only after all the checks, so a refused reply cannot leave a new chat behind.
    DemoConversation& chat = service.state().conversations.ensurePrivate(*userId, story->authorId);
    DemoMessage m;
    m.conversationId = chat.id;
    m.userId = *userId;
    m.body = text;
    m.quote = QStringLiteral("Ответ на историю");
    // The message is moved away here, so only saved may be used from now on.
    const DemoMessage& saved = messaging::post(service, std::move(m));
    return HttpResponse::data(service.state().conversations.messageJson(saved, *userId), 201);
  });

  service.route("GET", "/api/v1/stories/{id}/viewers", [&service, store](HttpRequest& request) {
    const auto userId = service.userFor(request);
    if (!userId) return unauthenticated();
    DemoStory* story = pathStory(store, request);
    if (!story) return storyNotFound();
    if (story->authorId != *userId) return HttpResponse::error(403, "Это не ваша история.");
    QList<qint64> ids(story->viewers.cbegin(), story->viewers.cend());
    // The set has no dependable order; sorting by id makes repeated replies list the viewers
    // alike.
    std::sort(ids.begin(), ids.end());
    QJsonArray users;
    // Leaves out the author and any viewer whose id no longer finds a user.
    for (qint64 id : ids)
      if (id != story->authorId && service.state().user(id)) users.append(service.state().conversations.userJson(id));
    return HttpResponse::data(users);
  });

  service.route("DELETE", "/api/v1/stories/{id}", [&service, store](HttpRequest& request) {
    const auto userId = service.userFor(request);
    if (!userId) return unauthenticated();
    DemoStory* story = pathStory(store, request);
    if (!story) return storyNotFound();
    if (story->authorId != *userId) return HttpResponse::error(403, "Удалить можно только свою историю.");
    // The story pointer must not be used after this.
    store->remove(story->id);
    return HttpResponse::ok();
  });

  service.route("GET", "/media/stories/{name}", [&service, store](HttpRequest& request) {
    if (!service.userFor(request)) return unauthenticated();
    const auto png = store->media(request.params.value(0));
    if (!png) return HttpResponse::error(404, "Не найдено.");
    // Everything on this route is sent as PNG. Uploads are not kept in this store, as publish
    // hands them to the conversation store.
    return HttpResponse::raw(200, *png, "image/png");
  });

  // The run command's way to show the own group with and without stories.
  // Body: {"user_id": int, "mode": "none" | "empty" | "demo"}.
  service.route("POST", "/api/v1/testing/stories/own", [store](HttpRequest& request) {
    const QJsonObject body = request.json();
    const qint64 userId = body.value(QLatin1String("user_id")).toInteger();
    const QString mode = body.value(QLatin1String("mode")).toString();
    if (mode == QLatin1String("demo")) {
      // Takes no user: user_id has no effect in this mode.
      store->reseed();
    } else if (mode == QLatin1String("none") || mode == QLatin1String("empty")) {
      store->removeStoriesOf(userId);
      // Both modes remove the stories and differ only in this flag. "none" passes false, which
      // also undoes an earlier "empty".
      store->setListEmptyOwnGroup(userId, mode == QLatin1String("empty"));
    } else {
      return HttpResponse::error(422, "Нужен mode: none, empty или demo.");
    }
    return HttpResponse::ok();
  });
}

}  // namespace local_service
