/*
 * Runs one call at a time from idle through dialing or ringing, connecting and active to ended.
 * The other party's signals enter at _onSignal, the user's acts at methods such as startCall and
 * accept, and media events through the callbacks of _peerEvents. startCall and _accept prepare the
 * peer in steps and may outlive their call, so a new call or an end raises _generation, and they
 * compare their own copy after each wait. _finish ends a call with a card, _endQuietly without
 * one, and both release it through _teardown.
 */
#include "features/calls/application/call_controller.h"

#include <QJsonArray>
#include <QRandomGenerator>

#include "core/models/json_fields.h"
#include "core/network/api_exception.h"
#include "core/network/failure_text.h"
#include "features/calls/data/call_repository.h"
#include "features/calls/data/sdp.h"

namespace zelvo {

namespace {

// Keeps a missing or non-text value apart from an empty text, so that callers can drop signals
// lacking a field.
std::optional<QString> textOf(const QJsonValue& value) {
  if (!value.isString()) return std::nullopt;
  return value.toString();
}

// A missing type or SDP is sent as an empty text, so both keys are present in the payload.
QJsonObject descriptionPayload(const SessionDescription& d) {
  return QJsonObject{{"type", d.type.value_or(QString())}, {"sdp", normalizeSdp(d.sdp).value_or(QString())}};
}

// The description is nested: the outer "sdp" holds an object with "type" and the SDP text itself.
QJsonObject answerPayload(const SessionDescription& d) { return QJsonObject{{"sdp", descriptionPayload(d)}}; }

QJsonObject offerPayload(const SessionDescription& d, bool video) {
  return QJsonObject{{"sdp", descriptionPayload(d)}, {"video", video}};
}

// Every argument an lvalue of its own type: temporaries in a waited call are
// where coroutines went wrong.
QCoro::Task<void> postSignal(std::shared_ptr<CallRepository> repository, QString callId, qint64 to, QString type,
                             SignalOptions options) {
  // A failure here reaches the waiting caller, unlike in sendDetached: an offer or answer that was
  // not delivered has to end the call.
  co_await repository->signal(callId, to, type, options);
}

// A post not waited on; its failure changes nothing.
QCoro::Task<void> sendDetached(std::shared_ptr<CallRepository> repository, QString callId, qint64 to, QString type,
                               SignalOptions options) {
  try {
    co_await repository->signal(callId, to, type, options);
  } catch (...) {
  }
}

QCoro::Task<void> logDetached(std::shared_ptr<CallRepository> repository, QString action, QString callId,
                              qint64 peerId, std::optional<QString> status, std::optional<int> duration) {
  try {
    co_await repository->privateLog(action, callId, peerId, status, duration);
  } catch (...) {
  }
}

// The coroutine holds its own reference, so the peer lives until close is done even when the
// controller has already let go of it.
QCoro::Task<void> closeDetached(std::shared_ptr<CallPeer> peer) {
  try {
    co_await peer->close();
  } catch (...) {
  }
}

QCoro::Task<void> callKitDetached(bool connected, QString callId) {
  try {
    if (connected) co_await CallKitService::connected(callId);
    else co_await CallKitService::end(callId);
  } catch (...) {
  }
}

// Throws inside the try block of _accept, so a bad offer ends the call with a description of the
// payload's shape instead of going to the media stack.
void requireUsableOffer(const SessionDescription& offer, const QJsonObject& payload) {
  if (offer.sdp && !offer.sdp->trimmed().isEmpty() && offer.type) return;
  throw std::runtime_error(
      (QStringLiteral("offer с пустым SDP: ") + CallController::_describeShape(payload)).toStdString());
}

}  // namespace

void CallController::_failPlacing(const QString& error) {
  // Placing fails before _logStart has run, so no end is logged either.
  _finish(QStringLiteral("Не удалось позвонить: ") + error, {.error = true, .log = false});
}

void CallController::_failAccepting(const QString& error) {
  _finish(QStringLiteral("Ошибка соединения: ") + error, {.error = true});
}

void CallController::_failAnswer(const QString& error, const SessionDescription& description) {
  // The diagnosis of the SDP goes into the end reason, and as an error the card stays until it is
  // dismissed or something replaces it.
  _finish(QStringLiteral("answer: ") + error + QStringLiteral("\n\n") + _sdpDiag(description), {.error = true});
}

CallController::CallController(CallControllerDeps deps, QObject* parent)
    : QObject(parent), _deps(std::move(deps)), _state(CallState::idle()) {
  // Both timers must exist from here on: _teardown and _finish use them without a null test.
  if (!_deps.timers) _deps.timers = eventLoopTimers();
  _ringTimer = _deps.timers->createTimer();
  _returnTimer = _deps.timers->createTimer();
  const qint64 us = _now().toMSecsSinceEpoch() * 1000;
  _deviceId = newDeviceId(us, QRandomGenerator::global()->bounded(1u << 20));
  // Taken as the baseline, so a later onSessionChanged with the same user does not end a call.
  if (_deps.ownUserId) _sessionUserId = _deps.ownUserId();
}

CallController::~CallController() {
  if (_events) disconnect(_events);
  // Closing the peer goes on in a detached coroutine with its own reference and needs nothing of
  // this object.
  _teardown();
  if (_renderersReady && _deps.media) _deps.media->disposeRenderers();
}

// The time is decimal and the random part hexadecimal: 1000 and 255 give "1000-ff".
QString CallController::_newCallId(qint64 msecsSinceEpoch, quint32 random) {
  return QString::number(msecsSinceEpoch) + QLatin1Char('-') + QString::number(random, 16);
}

// Both numbers are written in base 36, the random one after reduction below 2^20: 36 and 37 give
// "dev-10-11".
QString CallController::newDeviceId(qint64 usecsSinceEpoch, quint32 random) {
  return QStringLiteral("dev-") + QString::number(usecsSinceEpoch, 36) + QLatin1Char('-') +
         QString::number(random % (1u << 20), 36);
}

void CallController::_markRenderersReady() {
  if (_renderersReady) return;
  _renderersReady = true;
  // A screen bound before the stack started holds null renderers: it reads them again.
  emit renderersChanged();
}

QDateTime CallController::_now() const { return _deps.now ? _deps.now() : QDateTime::currentDateTimeUtc(); }

void CallController::_setState(CallState state) {
  // An equal state raises no signal, so callers may set a state without checking whether it
  // differs.
  if (state == _state) return;
  // Read before the state is replaced, so that activeChanged comes only when the answer really
  // flips, and after stateChanged.
  const bool wasActive = isActive();
  _state = std::move(state);
  emit stateChanged();
  if (wasActive != isActive()) emit activeChanged();
}

bool CallController::_isFromPeerDevice(const std::optional<QString>& fromDevice) const {
  // With either side unknown nothing can be told apart, so the signal passes. A caller knows no
  // device until _onAnswer records one, which lets any device of the callee decline while it still
  // rings.
  if (!_peerDeviceId || !fromDevice) return true;
  return *_peerDeviceId == *fromDevice;
}

// ---- placing ----

QCoro::Task<std::optional<QJsonArray>> CallController::_iceServers() {
  std::shared_ptr<CallRepository> repository = _deps.repository ? _deps.repository() : nullptr;
  if (repository) {
    try {
      // Waited for inside the try block, so that a failed request also ends in the fallback below
      // instead of failing the call.
      co_return co_await repository->iceServers();
    } catch (...) {
    }
  }
  // No list (an empty one is a list): the media stack takes its fallback
  // STUN server, a setting of the build.
  co_return std::nullopt;
}

CallPeerEvents CallController::_peerEvents(quint64 generation) {
  // The peer may report after its call has ended or this object is gone. The pointer covers the
  // second case, and the generation keeps a late event of one call from changing the next.
  QPointer<CallController> self(this);
  CallPeerEvents events;
  events.connectionState = [self, generation](PeerConnectionState s) {
    if (self && self->_isCurrent(generation)) self->_onConnectionState(s);
  };
  events.localCandidate = [self, generation](IceCandidate c) {
    if (self && self->_isCurrent(generation)) self->_onLocalCandidate(c);
  };
  events.remoteVideo = [self, generation] {
    if (self && self->_isCurrent(generation)) self->_setState(self->_state.copyWith({.hasRemoteVideo = true}));
  };
  return events;
}

QCoro::Task<void> CallController::startCall(User peer, bool video) {
  // An ended call still on its card gives way at once; a call in any other phase but idle makes
  // the new one a no-op.
  if (_state.phase == CallPhase::Ended) _setState(CallState::idle());
  if (_state.phase != CallPhase::Idle) co_return;
  QPointer<CallController> self(this);
  const QString callId = _newCallId(_now().toMSecsSinceEpoch(), QRandomGenerator::global()->generate());
  // From here on waits and timers of earlier calls see a different number and do nothing, the
  // return timer of the last ended card included.
  const quint64 generation = ++_generation;
  _isCaller = true;
  _offerPosted = false;
  CallState next;
  next.phase = CallPhase::Dialing;
  next.peerId = peer.id;
  next.peerName = peer.name;
  next.peerAvatar = peer.avatarUrl;
  next.callId = callId;
  next.isVideo = video;
  next.speakerOn = video;
  _setState(next);

  const std::shared_ptr<CallMedia> media = _deps.media;
  std::shared_ptr<CallPeer> ours;
  // C++ allows no co_await in a catch handler, so the text is kept here and dealt with after the
  // block.
  std::optional<QString> failure;
  bool stale = false;
  try {
    if (!media) throw std::runtime_error(kNoCallMedia);
    co_await media->ensureRenderers();
    // Any wait may let the user hang up, the session change or this object be destroyed. self is
    // tested first, as the generation can be read only while the object lives.
    if (!self || !self->_isCurrent(generation)) stale = true;
    if (!stale) {
      self->_markRenderersReady();
      const std::optional<QJsonArray> ice = co_await self->_iceServers();
      if (!self || !self->_isCurrent(generation)) stale = true;
      if (!stale) {
        CallPeerEvents events = self->_peerEvents(generation);
        ours = co_await media->createPeer(ice, events);
        if (!self || !self->_isCurrent(generation)) stale = true;
      }
    }
    if (!stale) {
      // Stored only after the check: a peer that arrives for a call already over must not become
      // the next call's peer.
      self->_peer = ours;
      const LocalMedia local = co_await ours->addLocalMedia(true, video);
      if (!self || !self->_isCurrent(generation)) stale = true;
      if (!stale) {
        // Without a microphone track the call goes on and simply shows as muted.
        self->_setState(self->_state.copyWith({.muted = !local.hasAudio, .hasLocalVideo = local.hasVideo}));
        const SessionDescription offer = co_await ours->createLocalOffer();
        if (!self || !self->_isCurrent(generation)) stale = true;
        if (!stale) {
          const QJsonObject payload = offerPayload(offer, video);
          // Kept before the post, so that a "ready" from one of the callee's devices can be
          // answered with this same offer.
          self->_lastOffer = payload;
          const SignalOptions options = self->_optionsFor(payload, std::nullopt);
          const std::shared_ptr<CallRepository> repository = self->_repositoryOrThrow();
          const QString type = QStringLiteral("offer");
          co_await postSignal(repository, callId, peer.id, type, options);
          if (!self || !self->_isCurrent(generation)) stale = true;
        }
      }
    }
  } catch (...) {
    failure = describeFailure(std::current_exception());
  }
  if (!self || !self->_isCurrent(generation)) {
    // The call ended meanwhile: free what this step got, send nothing more.
    if (ours) co_await closeDetached(ours);
    co_return;
  }
  if (failure) {
    self->_failPlacing(*failure);
    co_return;
  }
  // Must come before the loop: while it is false, _onLocalCandidate puts each candidate back on
  // the held list instead of sending it.
  self->_offerPosted = true;
  const QList<IceCandidate> held = std::exchange(self->_heldLocalCandidates, {});
  for (const IceCandidate& c : held) self->_onLocalCandidate(c);
  self->_logStart(callId, peer.id);
  // The answer may already have come while the offer post was waited for. The timer then still
  // starts, but its callback finds the phase past dialing and does nothing.
  self->_startRingTimer();
}

void CallController::_startRingTimer() {
  const QString callId = _state.callId.value_or(QString());
  const quint64 generation = _generation;
  QPointer<CallController> self(this);
  _ringTimer->start(kRingTimeout, [self, callId, generation] {
    if (!self || !self->_isCurrent(generation)) return;
    if (self->_state.phase != CallPhase::Dialing || self->_state.callId != callId) return;
    // Tells the callee to stop ringing; _finish by itself only ends the call on this side.
    if (self->_state.peerId) self->_send(QStringLiteral("hangup"), callId, *self->_state.peerId);
    self->_finish(QStringLiteral("Абонент не отвечает"));
  });
}

void CallController::_startIncomingRingTimer() {
  const QString callId = _state.callId.value_or(QString());
  const quint64 generation = _generation;
  QPointer<CallController> self(this);
  _ringTimer->start(kIncomingRingTimeout, [self, callId, generation] {
    // Both the generation and the call id are compared, so a timeout that fires late cannot end a
    // different call.
    if (!self || !self->_isCurrent(generation)) return;
    if (self->_state.phase != CallPhase::Ringing || self->_state.callId != callId) return;
    // Missed: the caller logs its own end, so nothing is posted from here.
    self->_finish(QStringLiteral("Пропущенный звонок"), {.log = false});
  });
}

// ---- signals ----

void CallController::_onSignal(const PusherEvent& event) {
  if (event.event != QLatin1String("signal") || !event.channel.contains(QLatin1String("user."))) return;
  const QJsonObject& data = event.data;
  const std::optional<QString> type = textOf(data.value(QLatin1String("type")));
  const std::optional<QString> callId = textOf(data.value(QLatin1String("callId")));
  const std::optional<QString> fromDevice = textOf(data.value(QLatin1String("fromDevice")));
  const std::optional<QString> toDevice = textOf(data.value(QLatin1String("toDevice")));
  if (!type) return;
  // Ids made by _newCallId begin with the digits of a time, so calls placed by this code do not
  // match the prefix.
  if (callId && callId->startsWith(QLatin1String("call-"))) return;
  // A signal addressed to one device is dropped by the user's others; one without an address is
  // for them all.
  if (toDevice && *toDevice != _deviceId) return;
  // The channel also brings back what this device sent. _onHandledElsewhere makes the same test
  // for "handled" itself.
  if (*type != QLatin1String("handled") && fromDevice && *fromDevice == _deviceId) return;

  const std::optional<qint64> fromId = json::asWholeNumber(data.value(QLatin1String("fromId")));
  const bool sameCall = callId && _state.callId && *callId == *_state.callId;
  // Only the other party of the call may steer it.
  const bool fromPeer = fromId && _state.peerId && *fromId == *_state.peerId;
  const bool peerDevice = _isFromPeerDevice(fromDevice);
  const CallPhase phase = _state.phase;

  if (*type == QLatin1String("offer")) {
    // Within the active call an offer changes its media. In other cases _onIncomingOffer decides
    // between ringing, declining as busy and ignoring.
    if (phase == CallPhase::Active && sameCall) {
      if (fromPeer && peerDevice) _onRenegotiationOffer(data);
    } else {
      _onIncomingOffer(data);
    }
  } else if (*type == QLatin1String("handled")) {
    _onHandledElsewhere(callId, fromDevice, fromId);
  } else if (*type == QLatin1String("answer")) {
    if (!sameCall || !fromPeer) return;
    if (phase == CallPhase::Active) {
      if (peerDevice) _onRenegotiationAnswer(data);
    } else {
      _onAnswer(data, fromDevice);
    }
  } else if (*type == QLatin1String("ice")) {
    // An ended call keeps its id for the card, but takes no more candidates.
    if (sameCall && fromPeer && peerDevice && phase != CallPhase::Ended) _onRemoteIce(data);
  } else if (*type == QLatin1String("hangup")) {
    if (sameCall && fromPeer && peerDevice) _finish(QStringLiteral("Звонок завершён"));
  } else if (*type == QLatin1String("decline")) {
    // Once a device answered, only that device can still decline.
    if (sameCall && fromPeer && peerDevice)
      _finish(QStringLiteral("Отклонено"), {.status = QStringLiteral("declined")});
  } else if (*type == QLatin1String("ready")) {
    // A device that accepted on the system screen without having the offer asks for it this way;
    // the repeat goes to that device only.
    if (_isCaller && sameCall && fromPeer && _lastOffer)
      _send(QStringLiteral("offer"), *callId, *_state.peerId, _lastOffer, fromDevice);
  }
}

void CallController::_onIncomingOffer(const QJsonObject& data) {
  const std::optional<qint64> fromId = json::asWholeNumber(data.value(QLatin1String("fromId")));
  const std::optional<QString> callId = textOf(data.value(QLatin1String("callId")));
  const QJsonValue payloadValue = data.value(QLatin1String("payload"));
  if (!fromId || !callId || !payloadValue.isObject()) return;
  if (_state.phase == CallPhase::Ended) _setState(CallState::idle());
  if (_state.phase != CallPhase::Idle) {
    // Another call is declined, but a repeated offer of the current one is dropped without a word:
    // declining it would end the very call that is ringing or connecting.
    if (_state.callId != *callId) _send(QStringLiteral("decline"), *callId, *fromId);  // busy
    return;
  }
  const QJsonObject payload = payloadValue.toObject();
  // Kept until the user accepts; _accept takes it out, and _teardown clears it if the call ends
  // first.
  _pendingOffer = payload;
  const SessionDescription description = _readDescription(payload);
  const QJsonValue videoFlag = payload.value(QLatin1String("video"));
  // An explicit flag wins. Without one the call counts as video when the SDP has a video media
  // line.
  const bool video = videoFlag.isBool() ? videoFlag.toBool()
                                        : description.sdp && description.sdp->contains(QLatin1String("m=video"));
  ++_generation;
  _isCaller = false;
  CallState next;
  next.phase = CallPhase::Ringing;
  next.peerId = *fromId;
  next.peerName = textOf(data.value(QLatin1String("fromName")));
  next.peerAvatar = textOf(data.value(QLatin1String("fromAvatar")));
  next.callId = *callId;
  next.isVideo = video;
  _setState(next);
  _startIncomingRingTimer();
  // Accepted on the system screen before the offer came: answer at once,
  // but only the call of the caller that was accepted.
  if (_acceptedEarlyCallId == *callId && _acceptedEarlyFromId == *fromId) {
    // Cleared before accepting, so that the early acceptance is used up by this one offer.
    // accept(false) answers with the camera off.
    const bool early = _acceptedEarly;
    _acceptedEarlyCallId.reset();
    _acceptedEarlyFromId.reset();
    _acceptedEarly = false;
    if (early) accept(false);
    else accept();
  }
}

void CallController::_onAnswer(const QJsonObject& data, const std::optional<QString>& fromDevice) {
  const bool firstOrSame = !_peerDeviceId || !fromDevice || *_peerDeviceId == *fromDevice;
  if (_state.phase == CallPhase::Dialing && firstOrSame) {
    const QJsonValue payload = data.value(QLatin1String("payload"));
    // An answer without a description cannot connect anything.
    if (!payload.isObject()) return;
    // The first device to answer becomes the peer device; from now on hangup, decline and
    // candidates of the callee's other devices are ignored.
    if (!_peerDeviceId) _peerDeviceId = fromDevice;
    _ringTimer->cancel();
    const SessionDescription description = _readDescription(payload.toObject());
    _setState(_state.copyWith({.phase = CallPhase::Connecting}));
    _applyAnswer(description, _generation);
    return;
  }
  if (_state.phase == CallPhase::Connecting && !firstOrSame) {
    // A second device of the callee answered: it is told to stop.
    if (_state.peerId && _state.callId)
      _send(QStringLiteral("hangup"), *_state.callId, *_state.peerId, std::nullopt, fromDevice);
  }
}

QCoro::Task<void> CallController::_applyAnswer(SessionDescription description, quint64 generation) {
  QPointer<CallController> self(this);
  std::optional<QString> failure;
  try {
    std::shared_ptr<CallPeer> peer = _peer;
    if (peer) {
      co_await peer->setRemoteDescription(description);
      // The call may have ended during the wait, and its peer is then closed by _teardown; nothing
      // of it may be written to the controller's fields.
      if (!self || !self->_isCurrent(generation)) co_return;
    }
    // Set before the kept candidates are added: one that arrives while the loop waits then goes
    // straight to the peer, not to a list that has already been emptied.
    self->_remoteDescriptionSet = true;
    // Moved to a local list, because the member may be cleared by _teardown while the loop waits.
    const QList<IceCandidate> kept = std::exchange(self->_pendingCandidates, {});
    for (const IceCandidate& c : kept) {
      if (!peer) break;
      co_await peer->addRemoteCandidate(c);
      if (!self || !self->_isCurrent(generation)) co_return;
    }
  } catch (...) {
    failure = describeFailure(std::current_exception());
  }
  // A failure of a call that is already over is dropped, so it cannot replace the reason on the
  // card.
  if (!failure || !self || !self->_isCurrent(generation)) co_return;
  self->_failAnswer(*failure, description);
}

void CallController::_onHandledElsewhere(const std::optional<QString>& callId,
                                         const std::optional<QString>& fromDevice, std::optional<qint64> fromId) {
  if (fromDevice && *fromDevice == _deviceId) return;
  if (!callId || _state.callId != *callId || _state.phase != CallPhase::Ringing) return;
  // Only the service speaking for this user's own devices.
  const std::optional<qint64> own = _deps.ownUserId ? _deps.ownUserId() : std::nullopt;
  // A missing sender id compares unequal to the own id, so such a signal is refused as well.
  if (!own || fromId != own) return;
  _finish(QStringLiteral("Отвечено на другом устройстве"), {.log = false});
}

void CallController::_onRemoteIce(const QJsonObject& data) {
  const QJsonValue payload = data.value(QLatin1String("payload"));
  if (!payload.isObject()) return;
  const std::optional<IceCandidate> candidate = candidateOf(payload.toObject());
  if (!candidate) return;
  if (_remoteDescriptionSet) {
    if (!_peer) return;
    std::shared_ptr<CallPeer> peer = _peer;
    // The lambda captures nothing and takes parameters instead: those are copied into the
    // coroutine, while captures would be gone with the temporary lambda at the first wait.
    [](std::shared_ptr<CallPeer> peer, IceCandidate c) -> QCoro::Task<void> {
      try {
        co_await peer->addRemoteCandidate(c);
      } catch (...) {
      }
    }(peer, *candidate);
  } else {
    // WebRTC takes no candidates before the remote description is set, so they wait here for
    // _applyAnswer or _accept.
    _pendingCandidates.append(*candidate);
  }
}

QCoro::Task<void> CallController::_onRenegotiationOffer(QJsonObject data) {
  std::shared_ptr<CallPeer> peer = _peer;
  const QJsonValue payload = data.value(QLatin1String("payload"));
  if (!peer || !payload.isObject()) co_return;
  const SessionDescription offer = _readDescription(payload.toObject());
  if (!offer.sdp || !offer.type) co_return;
  QPointer<CallController> self(this);
  const quint64 generation = _generation;
  std::optional<SessionDescription> answer;
  try {
    answer = co_await peer->answerRenegotiation(offer, _isCaller);
  } catch (...) {
  }
  // When the peer gave no answer or the call ended meanwhile, nothing is sent and the call stays
  // as it is.
  if (!answer || !self || !self->_isCurrent(generation) || !self->_state.peerId || !self->_state.callId) co_return;
  const QJsonObject reply = answerPayload(*answer);
  self->_send(QStringLiteral("answer"), *self->_state.callId, *self->_state.peerId, reply, self->_peerDeviceId);
}

QCoro::Task<void> CallController::_onRenegotiationAnswer(QJsonObject data) {
  std::shared_ptr<CallPeer> peer = _peer;
  const QJsonValue payload = data.value(QLatin1String("payload"));
  if (!peer || !payload.isObject()) co_return;
  const SessionDescription answer = _readDescription(payload.toObject());
  if (!answer.sdp || !answer.type) co_return;
  // A failed renegotiation is swallowed: the running call keeps its phase.
  try {
    co_await peer->applyRenegotiationAnswer(answer);
  } catch (...) {
  }
}

// ---- answering ----

void CallController::accept(std::optional<bool> withCamera) {
  // _accept takes the pending offer without a test, so it has to be present here. Leaving the
  // ringing phase below makes a second accept do nothing.
  if (_state.phase != CallPhase::Ringing || !_pendingOffer) return;
  // For a video call accept(false) gives cameraOff true with the speaker on; for an audio call
  // cameraOff stays false whatever is passed.
  const bool video = _state.isVideo && withCamera.value_or(true);
  _ringTimer->cancel();
  _setState(_state.copyWith(
      {.phase = CallPhase::Connecting, .speakerOn = _state.isVideo, .cameraOff = _state.isVideo && !video}));
  _accept(video);
}

QCoro::Task<void> CallController::_accept(bool video) {
  Q_UNUSED(video);
  QPointer<CallController> self(this);
  const quint64 generation = _generation;
  // Runs before the first wait, so a later offer or a teardown cannot change what is being
  // answered.
  const QJsonObject offerPayload = *std::exchange(_pendingOffer, std::nullopt);
  const std::shared_ptr<CallMedia> media = _deps.media;
  std::shared_ptr<CallPeer> ours;
  std::optional<QString> failure;
  bool stale = false;
// Evaluated anew at each use, as its result may change with every wait. The name is removed again
// at the end of the method.
#define current() (self && self->_isCurrent(generation))
  try {
    if (!media) throw std::runtime_error(kNoCallMedia);
    co_await media->ensureRenderers();
    stale = !current();
    if (!stale) {
      self->_markRenderersReady();
      const std::optional<QJsonArray> ice = co_await self->_iceServers();
      stale = !current();
      if (!stale) {
        CallPeerEvents events = self->_peerEvents(generation);
        ours = co_await media->createPeer(ice, events);
        stale = !current();
      }
    }
    if (!stale) {
      self->_peer = ours;
      // The caller's offer is set before anything else on this side, since an answer can be
      // created only against a remote description.
      const SessionDescription offer = _readDescription(offerPayload);
      requireUsableOffer(offer, offerPayload);
      co_await ours->setRemoteDescription(offer);
      stale = !current();
    }
    if (!stale) {
      // As in _applyAnswer, set before the kept candidates are taken, so that new ones reach the
      // peer directly.
      self->_remoteDescriptionSet = true;
      const LocalMedia local = co_await ours->addLocalMedia(false, self->_state.isVideo);
      stale = !current();
      if (!stale) {
        self->_setState(self->_state.copyWith({.muted = !local.hasAudio, .hasLocalVideo = local.hasVideo}));
        // The video media was asked for by the kind of call, so a call answered without the camera
        // gets its track switched off here.
        if (self->_state.cameraOff) ours->setLocalVideoEnabled(false);
        const QList<IceCandidate> kept = std::exchange(self->_pendingCandidates, {});
        for (const IceCandidate& c : kept) {
          co_await ours->addRemoteCandidate(c);
          // Stops at the first wait after which the call is no longer current; the steps below are
          // then skipped and the peer is closed.
          if ((stale = !current())) break;
        }
      }
    }
    if (!stale) {
      co_await ours->ensureVideoSendRecv();
      stale = !current();
    }
    if (!stale) {
      const SessionDescription answer = co_await ours->createLocalAnswer();
      stale = !current();
      if (!stale && self->_state.peerId && self->_state.callId) {
        const QJsonObject payload = answerPayload(answer);
        const SignalOptions options = self->_optionsFor(payload, std::nullopt);
        const std::shared_ptr<CallRepository> repository = self->_repositoryOrThrow();
        const QString type = QStringLiteral("answer");
        const QString id = *self->_state.callId;
        const qint64 to = *self->_state.peerId;
        // Waited for, unlike other signals, because the caller cannot connect without the answer.
        // The phase stays at connecting until the peer reports its connection.
        co_await postSignal(repository, id, to, type, options);
        stale = !current();
      }
    }
  } catch (...) {
    failure = describeFailure(std::current_exception());
  }
  // Tested before the failure: an error caused by the call ending must not be shown.
  if (!current()) {
    if (ours) co_await closeDetached(ours);
    co_return;
  }
  if (failure) self->_failAccepting(*failure);
#undef current
}

void CallController::decline() {
  if (_state.phase == CallPhase::Idle || _state.phase == CallPhase::Ended) return;
  if (_state.peerId) _send(QStringLiteral("decline"), _state.callId.value_or(QString()), *_state.peerId);
  // logByCaller is off, so _finish posts no end even when the side declining is the one that
  // placed the call.
  _finish(QStringLiteral("Отклонено"), {.logByCaller = false, .status = QStringLiteral("declined")});
}

void CallController::hangup() {
  if (_state.phase == CallPhase::Idle || _state.phase == CallPhase::Ended) return;
  if (_state.peerId) _send(QStringLiteral("hangup"), _state.callId.value_or(QString()), *_state.peerId);
  // The caller logs the end; on the callee's side _finish posts no log.
  _finish(QStringLiteral("Звонок завершён"));
}

void CallController::dismissEnded() {
  if (_state.phase == CallPhase::Ended) _setState(CallState::idle());
}

void CallController::onCallKitAction(const CallKitEvent& event) {
  // The system screen may act on a call that this controller has not yet heard of, so the id is
  // compared and not just the phase.
  const bool ringingThis = _state.phase == CallPhase::Ringing && _state.callId == event.callId;
  if (event.action == CallKitAction::Accept) {
    _callKitConnected(event.callId);
    if (ringingThis) {
      accept(false);
    } else if (event.fromId) {
      // The offer is not here yet. The call and its caller are remembered and "ready" asks for the
      // offer; _onIncomingOffer accepts when it arrives from that same caller.
      _acceptedEarly = true;
      _acceptedEarlyCallId = event.callId;
      _acceptedEarlyFromId = event.fromId;
      _send(QStringLiteral("ready"), event.callId, *event.fromId);
    }
    return;
  }
  if (ringingThis) {
    decline();
  } else if (_acceptedEarlyCallId == event.callId && event.fromId) {
    _acceptedEarlyCallId.reset();
    _acceptedEarlyFromId.reset();
    _acceptedEarly = false;
    _send(QStringLiteral("decline"), event.callId, *event.fromId);
  }
}

// ---- media events ----

void CallController::_onConnectionState(PeerConnectionState s) {
  if (s == PeerConnectionState::Connected) {
    if (_state.phase != CallPhase::Connecting && _state.phase != CallPhase::Active) return;
    // Set only once, so a connection that drops and recovers keeps its first start time and the
    // duration covers the whole call.
    if (!_connectedAt) _connectedAt = _now();
    _setState(_state.copyWith({.phase = CallPhase::Active, .connectedAt = _connectedAt}));
  } else if (s == PeerConnectionState::Failed) {
    // As an error this leaves the card up instead of returning to idle after a while.
    _finish(QStringLiteral("Соединение потеряно (ICE failed)"), {.error = true});
  }
}

void CallController::_onLocalCandidate(const IceCandidate& c) {
  if (!_state.peerId || !_state.callId) return;
  if (_isCaller && !_offerPosted) {
    // One overtaking the offer would reach a callee that has no call yet.
    _heldLocalCandidates.append(c);
    return;
  }
  // Missing fields are sent as JSON null rather than left out, so the object has the same three
  // keys each time.
  QJsonObject candidate{{"candidate", c.candidate},
                        {"sdpMid", c.sdpMid ? QJsonValue(*c.sdpMid) : QJsonValue(QJsonValue::Null)},
                        {"sdpMLineIndex", c.sdpMLineIndex ? QJsonValue(*c.sdpMLineIndex) : QJsonValue(QJsonValue::Null)}};
  _send(QStringLiteral("ice"), *_state.callId, *_state.peerId, QJsonObject{{"candidate", candidate}});
}

void CallController::toggleMute() {
  const bool m = _state.muted;
  // The old muted flag is what audio has to become: muted true enables the track and then sets
  // muted to false.
  if (_peer) _peer->setLocalAudioEnabled(m);
  _setState(_state.copyWith({.muted = !m}));
}

QCoro::Task<void> CallController::toggleCamera() {
  // A reference of its own keeps the peer alive through the wait even if _teardown lets go of it
  // meanwhile.
  std::shared_ptr<CallPeer> peer = _peer;
  if (!peer) co_return;
  QPointer<CallController> self(this);
  const quint64 generation = _generation;
  std::optional<MediaChange> change;
  try {
    change = co_await peer->toggleCamera(_state.cameraOff);
  } catch (...) {
  }
  // No result means that the peer failed, and the shown state stays as it was.
  if (!change || !self || !self->_isCurrent(generation)) co_return;
  self->_setState(self->_state.copyWith({.isVideo = change->isVideo,
                                         .cameraOff = change->cameraOff,
                                         .hasLocalVideo = change->hasLocalVideo,
                                         .sharingScreen = change->sharingScreen}));
}

QCoro::Task<void> CallController::startScreenShare(QString sourceId) {
  std::shared_ptr<CallPeer> peer = _peer;
  if (!peer) co_return;
  QPointer<CallController> self(this);
  const quint64 generation = _generation;
  std::optional<MediaChange> change;
  try {
    change = co_await peer->startScreenShare(sourceId);
  } catch (...) {
  }
  if (!change || !self || !self->_isCurrent(generation)) co_return;
  self->_setState(self->_state.copyWith({.hasLocalVideo = change->hasLocalVideo, .sharingScreen = change->sharingScreen}));
}

QCoro::Task<void> CallController::stopScreenShare() {
  std::shared_ptr<CallPeer> peer = _peer;
  if (!peer) co_return;
  QPointer<CallController> self(this);
  const quint64 generation = _generation;
  std::optional<MediaChange> change;
  try {
    change = co_await peer->stopScreenShare();
  } catch (...) {
  }
  if (!change || !self || !self->_isCurrent(generation)) co_return;
  // sharingScreen is set to false whatever the peer reports; only the local video flag is taken
  // from its result.
  self->_setState(self->_state.copyWith({.hasLocalVideo = change->hasLocalVideo, .sharingScreen = false}));
}

// ---- ending ----

void CallController::_finish(const QString& reason, CallFinishOptions options) {
  // Makes ending idempotent: a hangup from the other side after a local one neither logs twice nor
  // replaces the reason.
  if (_state.phase == CallPhase::Idle || _state.phase == CallPhase::Ended) return;
  const std::optional<qint64> peerId = _state.peerId;
  const std::optional<QString> callId = _state.callId;
  _acceptedEarlyCallId.reset();
  _acceptedEarlyFromId.reset();
  _acceptedEarly = false;
  if (callId) _callKitEnd(*callId);
  // Only the caller posts the end, so that a call is not logged by both sides. This has to come
  // before _teardown, which clears _isCaller and _connectedAt.
  if (options.log && options.logByCaller && _isCaller && peerId && callId) {
    int duration = 0;
    QString status = options.status;
    if (_connectedAt) {
      // Whole seconds, rounded down: 65900 ms give 65. A clock set back during the call gives 0,
      // not a negative time.
      duration = int(std::max<qint64>(0, _connectedAt->msecsTo(_now())) / 1000);
    } else {
      // A call that did not connect is logged as declined or else as missed, with a duration of 0.
      status = status == QLatin1String("declined") ? status : QStringLiteral("missed");
    }
    if (auto repository = _deps.repository ? _deps.repository() : nullptr)
      logDetached(repository, QStringLiteral("end"), *callId, *peerId, status, duration);
  }
  // Copied from the running state, so the card still has the name and the call id.
  _setState(_state.copyWith({.phase = CallPhase::Ended, .endReason = reason}));
  // Raised after the ended state is set: waits of this call stop here, and the return timer below
  // belongs to the new number.
  const quint64 generation = ++_generation;
  _teardown();
  // An error card has no timer; it goes with dismissEnded, a new call or a change of session.
  if (options.error) return;
  QPointer<CallController> self(this);
  _returnTimer->start(kEndedShown, [self, generation] {
    if (self && self->_isCurrent(generation) && self->_state.phase == CallPhase::Ended)
      self->_setState(CallState::idle());
  });
}

// Clears what belongs to one call but leaves the shown state alone; the callers set that
// themselves.
void CallController::_teardown() {
  _ringTimer->cancel();
  _isCaller = false;
  _peerDeviceId.reset();
  _pendingOffer.reset();
  _pendingCandidates.clear();
  _heldLocalCandidates.clear();
  _offerPosted = false;
  _remoteDescriptionSet = false;
  _connectedAt.reset();
  // Taken out first, so nothing that waits meanwhile reaches it.
  if (std::shared_ptr<CallPeer> peer = std::exchange(_peer, nullptr)) closeDetached(std::move(peer));
}

// Leaves no card, posts no log and tells the other party nothing, since the session the call
// belonged to is over.
void CallController::_endQuietly() {
  ++_generation;
  _returnTimer->cancel();
  _teardown();
  _acceptedEarlyCallId.reset();
  _acceptedEarlyFromId.reset();
  _acceptedEarly = false;
  _lastOffer.reset();
  _setState(CallState::idle());
}

void CallController::onSessionChanged(std::optional<qint64> userId) {
  // A repeated report of the same user must not cut off a running call.
  if (userId == _sessionUserId) return;
  _sessionUserId = userId;
  _endQuietly();
}

// ---- posts ----

void CallController::_send(const QString& type, const QString& callId, qint64 to, std::optional<QJsonObject> payload,
                           std::optional<QString> toDevice) {
  std::shared_ptr<CallRepository> repository = _deps.repository ? _deps.repository() : nullptr;
  // Without a repository the signal is dropped and the caller goes on, so a call can still be
  // ended locally when signed out.
  if (!repository) return;
  // The device id goes along as the sender, by which _onSignal knows this device's own signals
  // when they come back.
  sendDetached(repository, callId, to, type, SignalOptions{std::move(payload), _deviceId, std::move(toDevice)});
}

SignalOptions CallController::_optionsFor(const std::optional<QJsonObject>& payload,
                                         const std::optional<QString>& toDevice) const {
  return SignalOptions{payload, _deviceId, toDevice};
}

std::shared_ptr<CallRepository> CallController::_repositoryOrThrow() const {
  std::shared_ptr<CallRepository> repository = _deps.repository ? _deps.repository() : nullptr;
  // Thrown inside the try blocks of startCall and _accept, which turn it into the reason on the
  // ended card.
  if (!repository) throw std::runtime_error("нет входа в аккаунт");
  return repository;
}

void CallController::_logStart(const QString& callId, qint64 peerId) {
  if (auto repository = _deps.repository ? _deps.repository() : nullptr)
    logDetached(repository, QStringLiteral("start"), callId, peerId, std::nullopt, std::nullopt);
}

void CallController::_callKitConnected(const QString& callId) {
  // A function given in the dependencies takes the place of the system service, here and in
  // _callKitEnd.
  if (_deps.callKitConnected) _deps.callKitConnected(callId);
  else callKitDetached(true, callId);
}

void CallController::_callKitEnd(const QString& callId) {
  if (_deps.callKitEnd) _deps.callKitEnd(callId);
  else callKitDetached(false, callId);
}

// ---- what the screen shows ----

QObject* CallController::localRenderer() const { return _deps.media ? _deps.media->localRenderer() : nullptr; }
// Null without a media stack; renderersChanged tells the screen to read both renderers again once
// they are ready.
QObject* CallController::remoteRenderer() const { return _deps.media ? _deps.media->remoteRenderer() : nullptr; }

}  // namespace zelvo
