#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QVariantList>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "core/providers/provider_container.h"
#include "core/realtime/pusher_event.h"
#include "core/realtime/realtime_timers.h"
#include "features/calls/application/group/group_call_state.h"
#include "zelvo/platform/webrtc.h"

namespace zelvo {

class CallRepository;
class RealtimeEventStream;

// What the group call works with; the provider fills it from the container.
struct GroupCallDeps {
  // The signed-in session's repository; null while nobody is signed in.
  std::function<std::shared_ptr<CallRepository>()> repository;
  std::shared_ptr<platform::WebRtc> webrtc;
  std::shared_ptr<TimerFactory> timers;
  std::function<QDateTime()> now;  // the system clock when null
  std::function<std::optional<qint64>()> ownUserId;
  // Holds the conversation's realtime channel (once per conversation).
  std::function<QCoro::Task<>(qint64)> subscribeConversation;
};

// Keys in insertion order, as the mesh's bookkeeping wants them.
template <typename V>
class OrderedMap {
 public:
  bool contains(qint64 k) const { return find(k) != _items.end(); }
  V value(qint64 k) const {
    auto it = find(k);
    return it == _items.end() ? V{} : it->second;
  }
  V* get(qint64 k) {
    auto it = find(k);
    return it == _items.end() ? nullptr : &it->second;
  }
  void insert(qint64 k, V v) {
    auto it = find(k);
    if (it != _items.end()) it->second = std::move(v);
    else _items.emplace_back(k, std::move(v));
  }
  std::optional<V> take(qint64 k) {
    auto it = find(k);
    if (it == _items.end()) return std::nullopt;
    V v = std::move(it->second);
    _items.erase(it);
    return v;
  }
  void remove(qint64 k) { take(k); }
  QList<qint64> keys() const {
    QList<qint64> out;
    for (const auto& [k, v] : _items) out << k;
    return out;
  }
  int size() const { return int(_items.size()); }
  bool isEmpty() const { return _items.empty(); }
  void clear() { _items.clear(); }

 private:
  using Items = std::vector<std::pair<qint64, V>>;
  typename Items::const_iterator find(qint64 k) const {
    return std::find_if(_items.begin(), _items.end(), [k](const auto& p) { return p.first == k; });
  }
  typename Items::iterator find(qint64 k) {
    return std::find_if(_items.begin(), _items.end(), [k](const auto& p) { return p.first == k; });
  }
  Items _items;
};

// One leg of the mesh: the connection to one other participant.
struct PeerConn {
  qint64 peerId = 0;
  std::shared_ptr<platform::PeerConnection> connection;
  platform::RendererPtr renderer;
  QList<platform::IceCandidate> pendingCandidates;
  bool remoteDescriptionSet = false;
  platform::SenderPtr videoSender;
  platform::StreamPtr remoteStream;
  std::optional<platform::PeerConnectionState> connectionState;
  std::unique_ptr<OneShotTimer> watchdog;
  QList<QMetaObject::Connection> handlers;

  QCoro::Task<void> dispose();
};
using LegPtr = std::shared_ptr<PeerConn>;

// A running leg creation, shared by everyone who asks for that peer meanwhile.
class LegCreation : public QObject {
  Q_OBJECT
 public:
  LegPtr result;
  bool done = false;
  bool cancelled = false;  // the peer hung up or its leg was dropped meanwhile
  void finish(LegPtr leg) {
    result = std::move(leg);
    done = true;
    emit finished();
  }
 signals:
  void finished();
};

// The user's own group call: a full mesh of up to seven legs, one to every
// other participant, signalled through the service and kept in step with the
// room it reports. At most one call at a time.
class GroupCallController : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool active READ isActive NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString countText READ countText NOTIFY changed)
  Q_PROPERTY(QVariantList tiles READ tiles NOTIFY changed)
  Q_PROPERTY(bool muted READ muted NOTIFY changed)
  Q_PROPERTY(bool cameraOn READ cameraOn NOTIFY changed)
  Q_PROPERTY(bool sharingScreen READ sharingScreen NOTIFY changed)
  Q_PROPERTY(bool localVideoShown READ localVideoShown NOTIFY changed)
  Q_PROPERTY(QObject* localRenderer READ localRendererObject NOTIFY localRendererChanged)
  Q_PROPERTY(QStringList debugLines READ debugLines NOTIFY debugLinesChanged)
 public:
  static constexpr int kMaxLegs = 7;
  static constexpr int kEarlyCandidateLimit = 40;
  static constexpr int kVideoBitrateCap = 800000;
  static constexpr std::chrono::milliseconds kHeartbeat{25000};
  static constexpr std::chrono::milliseconds kWatchdog{20000};
  static constexpr qint64 kMissingMs = 40000;

  // Without deps every join fails at once and returns to idle.
  explicit GroupCallController(QObject* parent = nullptr) : GroupCallController(GroupCallDeps{}, parent) {}
  explicit GroupCallController(GroupCallDeps deps, QObject* parent = nullptr);
  ~GroupCallController() override;

  const GroupCallState& state() const { return _state; }
  std::optional<qint64> conversationId() const { return _state.conversationId; }

  QCoro::Task<void> join(qint64 conversationId, QString title);
  QCoro::Task<void> leave();
  void toggleMute();
  QCoro::Task<void> toggleCamera();
  QCoro::Task<void> startScreenShare(QString sourceId);
  QCoro::Task<void> stopScreenShare();
  QCoro::Task<QStringList> debugStats();

  void _onEvent(const PusherEvent& event);
  void listenTo(RealtimeEventStream& events);
  // The session ended or another user's began: the held call is left.
  void onSessionChanged(std::optional<qint64> userId);

  // Read by the page and tests.
  platform::RendererPtr localRenderer() const { return _localRenderer; }
  const OrderedMap<LegPtr>& legs() const { return _legs; }
  int creatingCount() const { return _busySlots() - _legs.size(); }
  int earlyCandidateCount(qint64 id) const { return int(_earlyCandidates.value(id).size()); }
  bool isMissing(qint64 id) const { return _missingSince.contains(id); }
  bool heartbeatRunning() const { return _heartbeat && _heartbeat->isActive(); }
  QList<qint64> rosterIds() const { return _roster.keys(); }
  platform::StreamPtr localStream() const { return _localStream; }
  platform::StreamPtr screenStream() const { return _screenStream; }
  QString callId() const;
  std::optional<qint64> myId() const { return _deps.ownUserId ? _deps.ownUserId() : std::nullopt; }

  static QString shortConnState(std::optional<platform::PeerConnectionState> s);
  static QString shortSigState(std::optional<platform::SignalingState> s);
  static QString statsPart(const QList<platform::StatsReport>& reports);

  // QML.
  bool isActive() const { return _state.isHeld(); }
  QString title() const { return _state.title; }
  QString countText() const { return QString::number(_state.peers.size() + 1) + QStringLiteral(" в звонке"); }
  QVariantList tiles() const;
  bool muted() const { return _state.muted; }
  bool cameraOn() const { return _state.hasLocalVideo && !_state.cameraOff; }
  bool sharingScreen() const { return _state.sharingScreen; }
  bool localVideoShown() const { return cameraOn(); }
  QObject* localRendererObject() const { return _localRenderer.get(); }
  QStringList debugLines() const { return _debugLines; }
  Q_INVOKABLE QObject* rendererOf(double peerId) const;
  Q_INVOKABLE void toggleMuteAction() { toggleMute(); }
  Q_INVOKABLE void toggleCameraAction() { toggleCamera(); }
  Q_INVOKABLE void startScreenShareAction(const QString& sourceId) { startScreenShare(sourceId); }
  Q_INVOKABLE void stopScreenShareAction() { stopScreenShare(); }
  // Leaves, then tells the page by left().
  Q_INVOKABLE void leaveAction();
  // Fetches the diagnostics and stores them in debugLines.
  Q_INVOKABLE void refreshDebug();

 signals:
  void changed();
  void left();
  void debugLinesChanged();
  // Made with the first call: the media stack starts only then.
  void localRendererChanged();

 private:
  friend struct GroupCallTestAccess;
  void _setState(GroupCallState state);
  void _update(const GroupCallChange& change) { _setState(_state.copyWith(change)); }
  bool _current(quint64 generation) const { return generation == _generation && _state.isHeld(); }
  QDateTime _now() const;
  void _log(const QString& text) const;
  std::shared_ptr<CallRepository> _repo() const;
  void _signal(qint64 to, const QString& type, std::optional<QJsonObject> payload = std::nullopt);
  void _startHeartbeat(qint64 conversationId, quint64 generation);
  QCoro::Task<void> _beat(qint64 conversationId, quint64 generation);
  QCoro::Task<void> _teardown();
  QCoro::Task<std::optional<platform::StreamPtr>> _acquireMedia();
  void _syncRoster(const QJsonArray& participants);
  void _backfillPeer(qint64 id, const QString& name, const std::optional<QString>& avatar);
  // Legs and running creations (a creation registers its leg before it ends).
  int _busySlots() const {
    int n = _legs.size();
    for (qint64 id : _creating.keys()) n += _legs.contains(id) ? 0 : 1;
    return n;
  }

  // The mesh legs.
  QCoro::Task<LegPtr> _ensurePeer(GroupPeer peer);
  QCoro::Task<LegPtr> _createPeer(GroupPeer peer, std::shared_ptr<LegCreation> creation, quint64 generation);
  void _installHandlers(const LegPtr& leg, quint64 generation);
  void _onConnectionState(const LegPtr& leg, platform::PeerConnectionState state);
  void _onTrack(const LegPtr& leg, const platform::TrackEvent& event);
  QCoro::Task<void> _onOffer(qint64 sender, QJsonObject payload);
  QCoro::Task<void> _onAnswer(qint64 sender, QJsonObject payload);
  QCoro::Task<void> _onIce(qint64 sender, QJsonObject payload);
  QCoro::Task<void> _drainIce(LegPtr leg);
  void _removePeer(qint64 id, bool keepMissing = false);
  void _rebuildLeg(qint64 id);
  QCoro::Task<void> _ensureVideoSendRecvOn(LegPtr leg);
  QCoro::Task<bool> _replaceVideoTrackOn(LegPtr leg, platform::TrackPtr track);
  QCoro::Task<void> _sendVideoTrackToAll(platform::TrackPtr track);
  QCoro::Task<void> _capVideoBitrateOn(std::shared_ptr<platform::PeerConnection> connection);
  QCoro::Task<void> _sendLocalDescription(LegPtr leg, platform::SessionDescription created, QString type);
  platform::RtcConfiguration _configuration() const;
  bool _isParticipant(qint64 id) const { return _latestRoster.contains(id); }
  QCoro::Task<bool> _confirmParticipant(qint64 id, quint64 generation);

  GroupCallDeps _deps;
  GroupCallState _state;
  quint64 _generation = 0;
  platform::StreamPtr _localStream;
  platform::RendererPtr _localRenderer;
  bool _localRendererReady = false;
  OrderedMap<LegPtr> _legs;
  OrderedMap<std::shared_ptr<LegCreation>> _creating;
  OrderedMap<GroupPeer> _roster;
  QSet<qint64> _latestRoster;  // the ids the newest roster named
  OrderedMap<QList<platform::IceCandidate>> _earlyCandidates;
  OrderedMap<QDateTime> _missingSince;
  QJsonArray _iceServers;
  std::unique_ptr<OneShotTimer> _heartbeat;
  platform::StreamPtr _screenStream;
  QSet<qint64> _heldChannels;
  QStringList _debugLines;
  QMetaObject::Connection _events;
  // The repository of the session the call was joined in, kept to its end.
  std::shared_ptr<CallRepository> _callRepo;
};

extern const Provider<GroupCallController> groupCallControllerProvider;

}  // namespace zelvo
