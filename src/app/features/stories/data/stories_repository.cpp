/*
 * Turns each story operation into one HTTP call through the ApiClient and checks the reply where
 * the caller needs data from it. Paths come from two small helpers, and errors are thrown through
 * the returned task to whoever awaits it. Replies that lack the expected data become
 * StoriesReplyError, except for a like, which falls back to false.
 */
#include "features/stories/data/stories_repository.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include "core/models/json_fields.h"
#include "core/network/api_client.h"

namespace zelvo {

const Provider<StoriesRepository> storiesRepositoryProvider{
    "storiesRepositoryProvider", ProviderScope::App,
    [](ProviderContainer& c) { return std::make_shared<StoriesRepository>(c.readShared(apiClientProvider)); }};

namespace {
QString storiesPath() { return QStringLiteral("/stories"); }
// For id 42, the action "view" gives /stories/42/view, and no action gives /stories/42.
QString storyPath(qint64 id, const char* action = nullptr) {
  QString p = storiesPath() + u'/' + QString::number(id);
  if (action) p += u'/' + QLatin1String(action);
  return p;
}
}  // namespace

StoriesRepository::StoriesRepository(std::shared_ptr<ApiClient> api) : _api(std::move(api)) {}

QCoro::Task<QList<StoryGroup>> StoriesRepository::feed() {
  // As in the other calls here, the coroutine holds its own reference, so the client lives through
  // the request even if the repository is destroyed meanwhile.
  auto api = _api;
  const QJsonObject reply = co_await api->get(storiesPath());
  std::optional<QList<StoryGroup>> groups = StoryGroup::listFromReply(reply);
  if (!groups) throw StoriesReplyError();
  co_return std::move(*groups);
}

MultipartForm StoriesRepository::publishForm(const QString& background, const QList<StoryLayer>& elements,
                                             const std::optional<QString>& photoPath,
                                             const std::optional<QString>& videoPath) {
  MultipartForm form;
  // At most one of the three goes in: a photo wins over a video when both are given, and the
  // background is left out as soon as there is a file.
  if (photoPath) form.addFile(QStringLiteral("photo"), *photoPath);
  else if (videoPath) form.addFile(QStringLiteral("video"), *videoPath);
  else form.addField(QStringLiteral("background"), background);
  if (!elements.isEmpty()) {
    QJsonArray array;
    for (const StoryLayer& layer : elements) array.append(layer.toJson());
    form.addField(QStringLiteral("elements"), QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
  }
  return form;
}

bool StoriesRepository::likedFromJson(const QJsonObject& reply) {
  const QJsonValue liked = reply.value(QLatin1String("liked"));
  // Only a JSON true counts; a missing field, 1 or "true" gives false.
  return liked.isBool() && liked.toBool();
}

// Parameters are taken by value because the coroutine may still need them after the caller's own
// variables are gone.
QCoro::Task<void> StoriesRepository::publish(QString background, QList<StoryLayer> elements,
                                             std::optional<QString> photoPath, std::optional<QString> videoPath) {
  MultipartForm form = publishForm(background, elements, photoPath, videoPath);
  // The check walks the finished form, so it covers just the files that would be sent: a video
  // path that lost to a photo is not tested. A directory fails isFile().
  for (const MultipartForm::Part& part : form.parts()) {
    if (!part.filePath) continue;
    const QFileInfo info(*part.filePath);
    if (!info.isFile() || !info.isReadable()) throw StoryFileError(*part.filePath);
  }
  auto api = _api;
  co_await api->post(storiesPath(), std::move(form));
}

QCoro::Task<void> StoriesRepository::markViewed(qint64 storyId) {
  auto api = _api;
  co_await api->post(storyPath(storyId, "view"));
}

QCoro::Task<bool> StoriesRepository::toggleLike(qint64 storyId) {
  auto api = _api;
  const QJsonObject reply = co_await api->post(storyPath(storyId, "like"));
  co_return likedFromJson(reply);
}

QCoro::Task<Message> StoriesRepository::reply(qint64 storyId, QString text) {
  auto api = _api;
  const QJsonObject body{{QStringLiteral("text"), text}};
  const QJsonObject reply = co_await api->post(storyPath(storyId, "reply"), body);
  const QJsonValue data = reply.value(QLatin1String("data"));
  std::optional<Message> message = data.isObject() ? Message::fromJson(data.toObject()) : std::nullopt;
  // A reply without a readable message is an error even though the request itself went through.
  if (!message) throw StoriesReplyError("story reply without a readable message");
  co_return std::move(*message);
}

QCoro::Task<QList<User>> StoriesRepository::viewers(qint64 storyId) {
  auto api = _api;
  const QJsonObject reply = co_await api->get(storyPath(storyId, "viewers"));
  const QJsonValue data = reply.value(QLatin1String("data"));
  // Only a missing or non-array "data" is an error; an empty array passes, which is how a story
  // without viewers is told from a bad reply.
  if (!data.isArray()) throw StoriesReplyError("story viewers without a list of users");
  co_return json::recordsFromJson<User>(data.toArray());
}

QCoro::Task<void> StoriesRepository::deleteStory(qint64 storyId) {
  auto api = _api;
  co_await api->del(storyPath(storyId));
}

}  // namespace zelvo
