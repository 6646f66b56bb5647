#pragma once

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <memory>

#include "core/network/api_client.h"
#include "core/providers/provider_container.h"
#include "support/deadlines.h"

namespace zelvo::test {

// Ends what a container's REST client still has under way once the
// container has gone. Requests in flight hold the client in their frames (a
// page's first fetch, a draft saved as the page closed), so it outlives the
// container; left to the program's exit, nothing resumes those frames and
// they leak. Their requests are aborted (nothing is left to read the
// answers) until the client goes with the last frame.
class RequestsEnded {
 public:
  void watch(ProviderContainer& container) {
    if (container.exists(apiClientProvider)) _client = container.readShared(apiClientProvider);
  }
  ~RequestsEnded() { wait(); }
  bool wait() {
    auto ended = [this] {
      const std::shared_ptr<ApiClient> client = _client.lock();
      if (!client) return true;
      // A resumed frame may start another request on its way out.
      for (QNetworkReply* reply : client->http()->findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly))
        if (!reply->isFinished()) reply->abort();
      return false;
    };
    if (ended() || QTest::qWaitFor(ended, deadline(10000))) return true;
    qWarning("the REST client of a container that had gone was still held at the end of the test");
    return false;
  }

 private:
  std::weak_ptr<ApiClient> _client;
};

}  // namespace zelvo::test
