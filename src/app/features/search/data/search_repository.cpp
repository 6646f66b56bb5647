#include "features/search/data/search_repository.h"

#include "core/network/api_client.h"
#include "core/widgets/kit/input_bound.h"
#include "core/widgets/kit/input_limits.h"

namespace zelvo {

const Provider<SearchRepository> searchRepositoryProvider{
    "searchRepositoryProvider", ProviderScope::App,
    [](ProviderContainer& c) { return std::make_shared<SearchRepository>(c.readShared(apiClientProvider)); }};

namespace {

// Outside the coroutine: GCC 12 mishandles brace lists and string literals
// inside a coroutine frame.
QueryParams searchQuery(const QString& text) {
  QueryParams query;
  // The fields hold a query to this bound; a longer one from elsewhere is cut
  // too, so the request line stays small.
  query.insert(QStringLiteral("q"), InputBound::leftCharacters(text, input_limits::kSearchQuery));
  return query;
}

QString searchPath() { return QStringLiteral("/search"); }

}  // namespace

SearchRepository::SearchRepository(std::shared_ptr<ApiClient> api) : _api(std::move(api)) {}

QCoro::Task<SearchResults> SearchRepository::search(QString text) {
  auto api = _api;
  const QJsonObject reply = co_await api->get(searchPath(), searchQuery(text));
  std::optional<SearchResults> results = SearchResults::fromJson(reply);
  if (!results) throw SearchReplyError();
  co_return std::move(*results);
}

}  // namespace zelvo
