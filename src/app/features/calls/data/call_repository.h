#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/network/api_client.h"
#include "features/calls/data/group_call_peer.h"
#include "core/providers/provider_container.h"

namespace zelvo {

// The calls' REST requests.
class CallRepository {
 public:
  explicit CallRepository(std::shared_ptr<ApiClient> api) : _api(std::move(api)) {}

  // GET "/calls/{id}/room": the reply's "participants", unparsed.
  QCoro::Task<QJsonValue> room(qint64 conversationId);

 private:
  std::shared_ptr<ApiClient> _api;
};

extern const Provider<CallRepository> callRepositoryProvider;

}  // namespace zelvo
