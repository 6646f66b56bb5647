#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/providers/provider_container.h"
#include "core/realtime/pusher_client.h"
#include "core/realtime/realtime_config.h"
#include "core/realtime/realtime_streams.h"

namespace zelvo {

class ApiClient;

// The signed-in user's realtime connection: fetches the configuration, runs
// one PusherClient per start, subscribes the user's channel and the wanted
// conversation channels, and republishes events and connection status on
// streams that outlive every client. Realtime that is off or unreachable is
// silent: no client, no status, no error.
class RealtimeService : public QObject {
  Q_OBJECT
 public:
  explicit RealtimeService(std::shared_ptr<ApiClient> api, PusherClientOptions clientOptions = {},
                           QObject* parent = nullptr);
  ~RealtimeService() override;

  QCoro::Task<> start(qint64 userId);
  // Ends the connection; the conversation channels wanted by the session
  // that ends go with it.
  void stop();
  // Counted per conversation: the channel is subscribed by the first holder
  // and unsubscribed at the last holder's release.
  QCoro::Task<> subscribeConversation(qint64 conversationId);
  void unsubscribeConversation(qint64 conversationId);
  int holders(qint64 conversationId) const { return _holders.value(conversationId); }
  void dispose();

  RealtimeEventStream& events() { return _events; }
  RealtimeStatusStream& status() { return _status; }

  PusherClient* client() const { return _client; }
  std::optional<qint64> userId() const { return _userId; }
  QList<qint64> conversations() const { return _conversations; }

  static QString userChannel(qint64 userId);
  static QString conversationChannel(qint64 conversationId);

 private:
  QCoro::Task<std::optional<RealtimeConfig>> _fetchConfig();
  static QCoro::Task<QString> _authorize(std::weak_ptr<ApiClient> api, QString channel, QString socketId);
  void _stopClient();

  std::shared_ptr<ApiClient> _api;
  PusherClientOptions _clientOptions;
  QPointer<PusherClient> _client;
  QList<QMetaObject::Connection> _forwarding;
  std::optional<qint64> _userId;
  QList<qint64> _conversations;
  QHash<qint64, int> _holders;
  // Bumped by every start and stop: only the newest start may create a client.
  quint64 _generation = 0;
  RealtimeEventStream _events;
  RealtimeStatusStream _status;
};

extern const Provider<RealtimeService> realtimeServiceProvider;
extern const Provider<RealtimeEventStream> realtimeEventsProvider;
extern const Provider<RealtimeStatusStream> realtimeStatusProvider;

}  // namespace zelvo
