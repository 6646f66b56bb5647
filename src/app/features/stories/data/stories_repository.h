#pragma once

#include <QList>
#include <memory>
#include <stdexcept>

#include <qcoro/qcorotask.h>

#include "core/providers/provider_container.h"
#include "features/stories/data/story.h"

namespace zelvo {

class ApiClient;

// A feed reply without a "data" list, or with a group or story that does
// not parse: the whole feed fails.
class StoriesReplyError : public std::runtime_error {
 public:
  StoriesReplyError() : std::runtime_error("stories reply without a readable list of groups") {}
};

// The stories area of the service. Holds the ApiClient and nothing else:
// no cache, no state between calls; every failure reaches the caller.
class StoriesRepository {
 public:
  explicit StoriesRepository(std::shared_ptr<ApiClient> api);

  // GET "/stories": the groups in the reply's order. Throws ApiException or
  // StoriesReplyError.
  QCoro::Task<QList<StoryGroup>> feed();

  // The groups under "data"; none when it is not a list or an entry fails.
  static std::optional<QList<StoryGroup>> feedFromJson(const QJsonObject& reply);

 private:
  std::shared_ptr<ApiClient> _api;
};

extern const Provider<StoriesRepository> storiesRepositoryProvider;

}  // namespace zelvo
