#include "features/stories/data/stories_repository.h"

#include <QJsonArray>

#include "core/models/json_fields.h"
#include "core/network/api_client.h"

namespace zelvo {

const Provider<StoriesRepository> storiesRepositoryProvider{
    "storiesRepositoryProvider", ProviderScope::App,
    [](ProviderContainer& c) { return std::make_shared<StoriesRepository>(c.readShared(apiClientProvider)); }};

namespace {
QString storiesPath() { return QStringLiteral("/stories"); }
}  // namespace

StoriesRepository::StoriesRepository(std::shared_ptr<ApiClient> api) : _api(std::move(api)) {}

std::optional<QList<StoryGroup>> StoriesRepository::feedFromJson(const QJsonObject& reply) {
  const QJsonValue data = reply.value(QLatin1String("data"));
  if (!data.isArray()) return std::nullopt;
  return json::recordsFromJson<StoryGroup>(data.toArray());
}

QCoro::Task<QList<StoryGroup>> StoriesRepository::feed() {
  auto api = _api;
  const QJsonObject reply = co_await api->get(storiesPath());
  std::optional<QList<StoryGroup>> groups = feedFromJson(reply);
  if (!groups) throw StoriesReplyError();
  co_return std::move(*groups);
}

}  // namespace zelvo
