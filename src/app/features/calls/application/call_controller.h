#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/models/user.h"
#include "core/providers/provider_container.h"
#include "core/push/call_kit_service.h"
#include "core/realtime/pusher_event.h"
#include "core/realtime/realtime_timers.h"
#include "features/calls/application/call_media.h"
#include "features/calls/application/call_state.h"

namespace zelvo {

class CallRepository;
class RealtimeEventStream;
struct SignalOptions;

// What the controller works with; the provider fills it from the container.
struct CallControllerDeps {
  // The signed-in session's repository; null while nobody is signed in.
  std::function<std::shared_ptr<CallRepository>()> repository;
  std::shared_ptr<CallMedia> media;
  std::shared_ptr<TimerFactory> timers;
  std::function<QDateTime()> now;                  // the system clock when null
  std::function<std::optional<qint64>()> ownUserId;
  std::function<void(QString)> callKitConnected;   // CallKitService's when null
  std::function<void(QString)> callKitEnd;
};

// How a call ends: an error stays shown; the caller's log, with its status.
struct CallFinishOptions {
  bool error = false;
  bool log = true;
  bool logByCaller = true;
  QString status = QStringLiteral("ended");
};

// The one-to-one call: at most one at a time, with the ringing of every
// device of the callee, the first answering device taking the call.
class CallController : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool active READ isActive NOTIFY activeChanged)
  // Null until the first call has started the media stack.
  Q_PROPERTY(QObject* localRenderer READ localRenderer NOTIFY renderersChanged)
  Q_PROPERTY(QObject* remoteRenderer READ remoteRenderer NOTIFY renderersChanged)
 public:
  static constexpr std::chrono::milliseconds kRingTimeout{60000};
  // The callee stops ringing a little after the caller's own no-answer timer
  // would have fired: a caller that died (or a forged offer) never hangs up.
  static constexpr std::chrono::milliseconds kIncomingRingTimeout = kRingTimeout + std::chrono::seconds(5);
  static constexpr std::chrono::milliseconds kEndedShown{1200};

  // Without media, repository or session: every call fails to connect.
  explicit CallController(QObject* parent = nullptr) : CallController(CallControllerDeps{}, parent) {}
  explicit CallController(CallControllerDeps deps, QObject* parent = nullptr);
  ~CallController() override;

  const CallState& state() const { return _state; }
  // Replaces the state whole and tells the watchers.
  void _setState(CallState state);
  void setState(CallState state) { _setState(std::move(state)); }
  const QString& deviceId() const { return _deviceId; }
  bool isActive() const { return _state.phase != CallPhase::Idle; }

  // Places a call from idle (an ended call is reset first); failures end the call inside.
  QCoro::Task<void> startCall(User peer, bool video);
  // Answers the ringing call; withCamera defaults to on for a video call.
  void accept(std::optional<bool> withCamera = std::nullopt);
  // These release media and show the ended card at once; their post goes alongside.
  Q_INVOKABLE void decline();
  Q_INVOKABLE void hangup();
  Q_INVOKABLE void dismissEnded();
  Q_INVOKABLE void acceptWithCamera(bool camera) { accept(camera); }
  void onCallKitAction(const CallKitEvent& event);

  void toggleMute();
  QCoro::Task<void> toggleCamera();
  QCoro::Task<void> startScreenShare(QString sourceId);
  QCoro::Task<void> stopScreenShare();

  // Every realtime event comes through here.
  void _onSignal(const PusherEvent& event);
  // The session ended or another user's began: the call goes, media released.
  void onSessionChanged(std::optional<qint64> userId);
  void listenTo(RealtimeEventStream& events);

  // Readers of signal payloads, lenient as the one-to-one side is.
  static SessionDescription _readDescription(const QJsonObject& payload);
  static std::optional<QJsonObject> _readCandidate(const QJsonObject& payload);
  static std::optional<IceCandidate> candidateOf(const QJsonObject& payload);
  static QString _describeShape(const QJsonObject& payload);
  static QString _sdpDiag(const SessionDescription& description);
  static QString _newCallId(qint64 msecsSinceEpoch, quint32 random);
  static QString newDeviceId(qint64 usecsSinceEpoch, quint32 random);

  QObject* localRenderer() const;
  QObject* remoteRenderer() const;

  // For tests and the fuzz target: what is held between calls.
  int pendingCandidateCount() const { return int(_pendingCandidates.size() + _heldLocalCandidates.size()); }
  bool holdsPeer() const { return _peer != nullptr; }
  bool holdsPendingOffer() const { return _pendingOffer.has_value(); }
  bool ringTimerRunning() const { return _ringTimer && _ringTimer->isActive(); }

 signals:
  void stateChanged();
  void activeChanged();
  // The renderers came into being (the first call that needed them).
  void renderersChanged();

 private:
  QDateTime _now() const;
  bool _isFromPeerDevice(const std::optional<QString>& fromDevice) const;
  void _onIncomingOffer(const QJsonObject& data);
  void _onAnswer(const QJsonObject& data, const std::optional<QString>& fromDevice);
  void _onHandledElsewhere(const std::optional<QString>& callId, const std::optional<QString>& fromDevice,
                           std::optional<qint64> fromId);
  void _onRemoteIce(const QJsonObject& data);
  QCoro::Task<void> _onRenegotiationOffer(QJsonObject data);
  QCoro::Task<void> _onRenegotiationAnswer(QJsonObject data);
  QCoro::Task<void> _accept(bool video);
  void _markRenderersReady();
  QCoro::Task<void> _applyAnswer(SessionDescription description, quint64 generation);
  // The service's list; none when it cannot be had.
  QCoro::Task<std::optional<QJsonArray>> _iceServers();
  CallPeerEvents _peerEvents(quint64 generation);
  void _onConnectionState(PeerConnectionState state);
  void _onLocalCandidate(const IceCandidate& candidate);
  void _startRingTimer();
  void _startIncomingRingTimer();
  void _failPlacing(const QString& error);
  void _failAccepting(const QString& error);
  void _failAnswer(const QString& error, const SessionDescription& description);
  void _finish(const QString& reason, CallFinishOptions options = {});
  void _teardown();
  void _endQuietly();
  // Posts not waited on: failures dropped.
  void _send(const QString& type, const QString& callId, qint64 to, std::optional<QJsonObject> payload = {},
             std::optional<QString> toDevice = {});
  SignalOptions _optionsFor(const std::optional<QJsonObject>& payload, const std::optional<QString>& toDevice) const;
  std::shared_ptr<CallRepository> _repositoryOrThrow() const;
  void _logStart(const QString& callId, qint64 peerId);
  void _callKitConnected(const QString& callId);
  void _callKitEnd(const QString& callId);
  bool _isCurrent(quint64 generation) const { return _generation == generation; }

  CallControllerDeps _deps;
  CallState _state;
  std::shared_ptr<CallPeer> _peer;
  bool _renderersReady = false;
  std::optional<QJsonObject> _pendingOffer;
  QList<IceCandidate> _pendingCandidates;
  bool _remoteDescriptionSet = false;
  std::optional<QDateTime> _connectedAt;
  bool _isCaller = false;
  // The caller's no-answer timer, or the callee's end of ringing.
  std::unique_ptr<OneShotTimer> _ringTimer;
  std::unique_ptr<OneShotTimer> _returnTimer;
  QString _deviceId;
  std::optional<QString> _peerDeviceId;
  std::optional<QJsonObject> _lastOffer;
  std::optional<QString> _acceptedEarlyCallId;
  std::optional<qint64> _acceptedEarlyFromId;
  bool _acceptedEarly = false;
  // The caller's own candidates until the offer's post returned.
  bool _offerPosted = false;
  QList<IceCandidate> _heldLocalCandidates;
  // Bumped whenever a call begins or ends: a step that waited acts only while
  // its call is still the current one.
  quint64 _generation = 0;
  std::optional<qint64> _sessionUserId;
  QMetaObject::Connection _events;
};

extern const Provider<CallController> callControllerProvider;
// The media in use: none until a media layer is provided (a call then fails to connect).
extern const Provider<CallMedia> callMediaProvider;
extern const Provider<TimerFactory> callTimersProvider;

}  // namespace zelvo
