#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

#include "core/network/api_client.h"
#include "features/calls/data/group_call_peer.h"
#include "core/providers/provider_container.h"

namespace zelvo {

// A reply that lacks the list it should carry.
class CallReplyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The optional keys of a posted signal; each goes out only when given.
struct SignalOptions {
  std::optional<QJsonObject> payload;
  std::optional<QString> fromDevice;
  std::optional<QString> toDevice;
};

// The calls' REST requests. Request failures are ApiException, passed on.
class CallRepository {
 public:
  explicit CallRepository(std::shared_ptr<ApiClient> api) : _api(std::move(api)) {}

  // POST "/calls/signal"; the reply is not read.
  QCoro::Task<void> signal(QString callId, qint64 to, QString type, SignalOptions options = {});
  // POST "/calls/private-log"; status and duration only when given.
  QCoro::Task<void> privateLog(QString action, QString callId, qint64 peerId, std::optional<QString> status = {},
                               std::optional<int> duration = {});
  // GET "/calls/ice-servers": the reply's "iceServers".
  QCoro::Task<QJsonArray> iceServers();
  // POST "/calls/{id}/join": the reply's "participants".
  QCoro::Task<QJsonArray> joinRoom(qint64 conversationId);
  QCoro::Task<void> leaveRoom(qint64 conversationId);
  // GET "/calls/{id}/room": the reply's "participants", unparsed entries.
  QCoro::Task<QJsonArray> room(qint64 conversationId);

  static QJsonObject signalBody(const QString& callId, qint64 to, const QString& type, const SignalOptions& options);
  static QJsonObject logBody(const QString& action, const QString& callId, qint64 peerId,
                             const std::optional<QString>& status, const std::optional<int>& duration);

 private:
  std::shared_ptr<ApiClient> _api;
};

extern const Provider<CallRepository> callRepositoryProvider;

}  // namespace zelvo
