#pragma once

#include <QString>
#include <memory>
#include <stdexcept>

#include <qcoro/qcorotask.h>

#include "core/providers/provider_container.h"
#include "features/search/data/search_results.h"

namespace zelvo {

class ApiClient;

// A search reply without the two lists, or with an element that does not
// parse. Not an ApiException: callers show their own fixed text.
class SearchReplyError : public std::runtime_error {
 public:
  SearchReplyError() : std::runtime_error("search reply without readable users and conversations") {}
};

// People and conversations by a text (GET "/search"). Keeps no state.
class SearchRepository {
 public:
  explicit SearchRepository(std::shared_ptr<ApiClient> api);

  // The text goes out as the query parameter "q" exactly as given (callers
  // trim it). Throws ApiException, or SearchReplyError for an unusable reply.
  QCoro::Task<SearchResults> search(QString text);

 private:
  std::shared_ptr<ApiClient> _api;
};

// The one shared repository over the shared ApiClient.
extern const Provider<SearchRepository> searchRepositoryProvider;

}  // namespace zelvo
