// The mesh legs of the group call: creation and who offers, offers, answers
// and candidates, crossing offers, the watchdog and rebuilding, the video
// senders and their bitrate cap, and the diagnostics.
#include <QPointer>


#include "core/models/json_fields.h"
#include "features/calls/application/group/group_call_controller.h"
#include "features/calls/application/video_senders.h"
#include "features/calls/data/call_repository.h"
#include "features/calls/data/sdp.h"
#include "zelvo/platform/platform_error.h"
#include "core/util/next_signal.h"

namespace zelvo {

using platform::MediaKind;
using platform::PeerConnectionState;
using platform::RtpDirection;
using platform::SignalingState;

namespace {

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

// Either field stays empty when the payload lacks a usable value. The offer and answer handlers go
// on only when both are set.
struct Desc {
  std::optional<QString> sdp;
  std::optional<QString> type;
};

// Expects the nested shape {"sdp": {"type": ..., "sdp": ...}}, the same one descriptionPayload
// writes. The type is trimmed and lowercased, so " Offer " is read as "offer".
Desc descOf(const QJsonObject& payload) {
  const QJsonValue sdp = payload.value(QLatin1String("sdp"));
  if (!sdp.isObject()) return {};
  const QJsonObject o = sdp.toObject();
  Desc d;
  const QJsonValue text = o.value(QLatin1String("sdp"));
  const QJsonValue type = o.value(QLatin1String("type"));
  if (text.isString()) d.sdp = normalizeSdp(text.toString());
  if (type.isString()) d.type = type.toString().trimmed().toLower();
  // A blank type has to count as missing, or it would pass the callers' presence check and reach
  // setRemoteDescription.
  if (d.type && d.type->isEmpty()) d.type.reset();
  return d;
}

// All three parts are required: the candidate text and sdpMid as strings, and sdpMLineIndex as a
// whole number from 0 to 1000. If one is absent or of another kind the whole candidate is
// rejected, and _onIce then drops the message.
std::optional<platform::IceCandidate> candidateOf(const QJsonObject& payload) {
  const QJsonValue c = payload.value(QLatin1String("candidate"));
  if (!c.isObject()) return std::nullopt;
  const QJsonObject o = c.toObject();
  const QJsonValue text = o.value(QLatin1String("candidate"));
  const QJsonValue mid = o.value(QLatin1String("sdpMid"));
  const QJsonValue index = o.value(QLatin1String("sdpMLineIndex"));
  if (!text.isString() || !mid.isString()) return std::nullopt;
  const std::optional<qint64> i = json::asWholeNumber(index, 0, 1000);
  if (!i) return std::nullopt;
  return platform::IceCandidate{text.toString(), mid.toString(), int(*i)};
}

// Counterpart of descOf for sending. When normalizeSdp yields nothing the text goes out as an
// empty string, so the "sdp" key is present either way.
QJsonObject descriptionPayload(const platform::SessionDescription& d) {
  return QJsonObject{{"sdp", QJsonObject{{"type", d.type}, {"sdp", normalizeSdp(d.sdp).value_or(QString())}}}};
}

// Outside the coroutines: braced lists inside them trip the compiler.
QList<platform::StreamPtr> streamsOf(const platform::StreamPtr& s) {
  QList<platform::StreamPtr> out;
  out.append(s);
  return out;
}

}  // namespace

// Order matters here: the timer and the signal handlers go first, so that closing the connection
// cannot call back into the controller. Then the renderer lets go of its source before the
// connection closes, and the stream goes last. The coroutine works on its own members across
// suspensions, so the caller must hold the leg until it ends.
QCoro::Task<void> PeerConn::dispose() {
  if (watchdog) watchdog->cancel();
  watchdog.reset();
  for (const auto& h : handlers) QObject::disconnect(h);
  handlers.clear();
  platform::StreamPtr none;
  if (renderer) co_await renderer->setSource(none);
  if (connection) co_await connection->close();
  if (renderer) co_await renderer->dispose();
  // The field is emptied before the wait. _onTrack fills it only with the stream it creates itself
  // for tracks that arrive without one; streams delivered by an event are not disposed here.
  if (auto s = std::exchange(remoteStream, nullptr)) co_await s->dispose();
}

// Built anew for each connection, so a leg created later picks up the ICE servers stored by then.
platform::RtcConfiguration GroupCallController::_configuration() const {
  platform::RtcConfiguration c;
  c.iceServers = platform::iceServersFromJson(_iceServers);
  c.sdpSemantics = QStringLiteral("unified-plan");
  return c;
}

// Returns the one leg for a peer: the registered leg if there is one, else the outcome of a
// creation already running, else a new creation. The creation is entered in _creating before the
// first suspension, so two events arriving close together cannot open two connections to the same
// peer. The result is null when creation failed before registering a leg, or was cancelled.
QCoro::Task<LegPtr> GroupCallController::_ensurePeer(GroupPeer peer) {
  if (LegPtr leg = _legs.value(peer.id)) co_return leg;
  QPointer<GroupCallController> self(this);
  if (auto running = _creating.value(peer.id)) {
    // finished() is emitted once, so waiting on a creation that is already done would never
    // resume.
    if (!running->done) co_await nextSignal(running.get(), &LegCreation::finished);
    co_return running->result;
  }
  auto creation = std::make_shared<LegCreation>();
  _creating.insert(peer.id, creation);
  const qint64 id = peer.id;
  LegPtr leg;
  try {
    leg = co_await _createPeer(peer, creation, _generation);
  } catch (const std::exception& e) {
    // The leg may stay registered without an offer; its watchdog rebuilds it.
    if (self) _log(QStringLiteral("peer create %1 failed: %2").arg(id).arg(errorText(e)));
    leg = self ? _legs.value(id) : nullptr;
  }
  // _removePeer may have taken this entry out meanwhile and a newer creation may stand under the
  // same id, so only our own entry is removed.
  if (self && _creating.value(id) == creation) _creating.remove(id);
  // Reached on success, failure and even after the controller is gone, because waiters would
  // otherwise hang. A cancelled creation hands out null even if a leg was built.
  creation->finish(creation->cancelled ? nullptr : leg);
  co_return creation->result;
}

// Builds the connection, registers the leg and, if our id is the lower one, sends the offer. Every
// wait may outlast the call or the peer, so the conditions are checked again after it. Before the
// leg is in _legs this coroutine must free what it made; from then on _removePeer disposes of it,
// and the later exits simply return null.
QCoro::Task<LegPtr> GroupCallController::_createPeer(GroupPeer peer, std::shared_ptr<LegCreation> creation,
                                                     quint64 generation) {
  QPointer<GroupCallController> self(this);
  const qint64 id = peer.id;
  _log(QStringLiteral("peer create %1").arg(id));
  auto webrtc = _deps.webrtc;
  if (!webrtc) co_return LegPtr{};
  platform::RendererPtr renderer = webrtc->createRenderer();
  co_await renderer->initialize();
  if (!self || !_current(generation) || creation->cancelled) {
    co_await renderer->dispose();
    co_return LegPtr{};
  }
  std::shared_ptr<platform::PeerConnection> connection;
  // A catch block cannot contain co_await, so the exception is stored, the renderer is disposed
  // outside, and the exception is rethrown for _ensurePeer to log.
  std::exception_ptr failure;
  try {
    const platform::RtcConfiguration configuration = _configuration();
    connection = co_await webrtc->createPeerConnection(configuration);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    co_await renderer->dispose();
    std::rethrow_exception(failure);
  }
  if (!self || !_current(generation) || creation->cancelled) {
    if (connection) co_await connection->close();
    co_await renderer->dispose();
    co_return LegPtr{};
  }
  auto leg = std::make_shared<PeerConn>();
  leg->peerId = id;
  leg->connection = connection;
  leg->renderer = renderer;
  // From here other handlers can find the leg, although its offer is not sent yet. _busySlots
  // counts an id found in both maps once, so registering does not take a second slot.
  _legs.insert(id, leg);
  // The roster may have gained a name or avatar during the waits, so its entry is preferred to the
  // argument. hasVideo starts false and is raised by _onTrack.
  GroupPeer tile = _roster.contains(id) ? _roster.value(id) : peer;
  tile.hasVideo = false;
  QList<GroupPeer> peers = _state.peers;
  // Dropping an old tile with this id first keeps the list free of duplicates; the new tile goes
  // to the end.
  peers.removeIf([id](const GroupPeer& p) { return p.id == id; });
  peers << tile;
  _update({.peers = peers});
  _installHandlers(leg, generation);

  // Compares the leg itself and not just the id, since a rebuild can put another leg under the
  // same id. self is tested first because the rest reads members of the controller.
  auto stillOurs = [this, self, id, leg, generation] {
    return self && _current(generation) && _legs.value(id) == leg;
  };
  if (_localStream) {
    // A local reference keeps the stream alive while the loop waits, even if the member is
    // replaced.
    platform::StreamPtr local = _localStream;
    const QList<platform::TrackPtr> tracks = local->tracks();
    for (const auto& track : tracks) {
      const QList<platform::StreamPtr> streams = streamsOf(local);
      platform::SenderPtr sender = co_await connection->addTrack(track, streams);
      if (!stillOurs()) co_return LegPtr{};
      if (track->kind() == MediaKind::Video) leg->videoSender = sender;
    }
  }
  const auto me = myId();
  // The participant with the lower id offers. With ids 3 and 8, 3 runs this block towards 8, while
  // 8 skips it and waits for the offer, so the two sides do not offer to each other at once.
  if (me && *me < id) {
    // Without a camera the offer still carries a two-way video section. A camera or screen turned
    // on later can then use its sender through replaceTrack, with no new offer.
    if (!_localStream || _localStream->videoTracks().isEmpty()) {
      if (!_localStream) _localStream = webrtc->createLocalStream(QStringLiteral("gcall"));
      const QList<platform::StreamPtr> streams = streamsOf(_localStream);
      platform::TransceiverPtr t = co_await connection->addTransceiver(MediaKind::Video, RtpDirection::SendRecv, streams);
      if (!stillOurs()) co_return LegPtr{};
      if (t) leg->videoSender = t->sender();
    }
    // A share that is already running replaces the camera track before the offer is made, so a
    // newcomer gets the screen from the start.
    if (_screenStream && !_screenStream->videoTracks().isEmpty()) {
      platform::TrackPtr screen = _screenStream->videoTracks().first();
      co_await _replaceVideoTrackOn(leg, screen);
      if (!stillOurs()) co_return LegPtr{};
    }
    const platform::SessionDescription offer = co_await connection->createOffer();
    if (!stillOurs()) co_return LegPtr{};
    const QString kind = QStringLiteral("offer");
    co_await _sendLocalDescription(leg, offer, kind);
    if (!stillOurs()) co_return LegPtr{};
    co_await _capVideoBitrateOn(connection);
    if (!self) co_return LegPtr{};
  }
  co_return leg;
}

// Sends the description the connection reports after setting it, and falls back to the created one
// if it reports none. Without a repository the description is set locally but not signalled.
// Exceptions pass to the caller: _ensurePeer for an offer, _onOffer for an answer.
QCoro::Task<void> GroupCallController::_sendLocalDescription(LegPtr leg, platform::SessionDescription created, QString type) {
  QPointer<GroupCallController> self(this);
  co_await leg->connection->setLocalDescription(created);
  if (!self) co_return;
  const platform::SessionDescription local = leg->connection->localDescription().value_or(created);
  auto repo = _repo();
  if (!repo) co_return;
  const QString id = callId();
  SignalOptions options;
  options.payload = descriptionPayload(local);
  co_await repo->signal(id, leg->peerId, type, options);
}

// The handlers hold the leg weakly. The connection keeps its handlers and the leg keeps the
// connection, so a strong reference would form a cycle that never frees.
void GroupCallController::_installHandlers(const LegPtr& leg, quint64 generation) {
  QPointer<GroupCallController> self(this);
  std::weak_ptr<PeerConn> weak = leg;
  const qint64 id = leg->peerId;
  auto* pc = leg->connection.get();
  // The request is only logged and no offer follows. Later video changes therefore depend on
  // senders that were negotiated when the leg was set up.
  leg->handlers << connect(pc, &platform::PeerConnection::renegotiationNeeded, this,
                           [this, id] { _log(QStringLiteral("onRenegotiationNeeded(%1) — игнорируем").arg(id)); });
  leg->handlers << connect(pc, &platform::PeerConnection::connectionStateChanged, this,
                           [this, weak](PeerConnectionState s) {
                             if (auto l = weak.lock()) _onConnectionState(l, s);
                           });
  if (_deps.timers) {
    // The 20 seconds run from the leg's creation, not from the offer, so they also cover an offer
    // that was never sent or never came. A rebuilt leg gets its own timer.
    leg->watchdog = _deps.timers->createTimer();
    leg->watchdog->start(kWatchdog, [self, weak, id, generation] {
      auto l = weak.lock();
      // A timer from an earlier call, or from a leg that has since been replaced, must not tear
      // down the current one.
      if (!self || !l || self->_generation != generation || self->_legs.value(id) != l) return;
      if (l->connectionState == PeerConnectionState::Connected) return;
      self->_log(QStringLiteral("watchdog(%1): не соединился за 20с — пересборка линии").arg(id));
      self->_rebuildLeg(id);
    });
  }
  leg->handlers << connect(pc, &platform::PeerConnection::iceCandidate, this,
                           [this, id](const platform::IceCandidate& c) {
                             // A missing sdpMid or sdpMLineIndex is sent as JSON null, so the
                             // message has all three keys either way.
                             QJsonObject candidate{{"candidate", c.candidate}};
                             candidate.insert("sdpMid", c.sdpMid ? QJsonValue(*c.sdpMid) : QJsonValue());
                             candidate.insert("sdpMLineIndex", c.sdpMLineIndex ? QJsonValue(*c.sdpMLineIndex) : QJsonValue());
                             _signal(id, QStringLiteral("ice"), QJsonObject{{"candidate", candidate}});
                           });
  leg->handlers << connect(pc, &platform::PeerConnection::track, this, [this, weak](const platform::TrackEvent& e) {
    if (auto l = weak.lock()) _onTrack(l, e);
  });
}

// Only Failed leads to a rebuild. Disconnected is merely recorded, since WebRTC can recover from
// it without help.
void GroupCallController::_onConnectionState(const LegPtr& leg, PeerConnectionState state) {
  const qint64 id = leg->peerId;
  if (_legs.value(id) != leg) return;
  leg->connectionState = state;
  _log(QStringLiteral("conn(%1) state=%2").arg(id).arg(platform::peerConnectionStateName(state)));
  if (state == PeerConnectionState::Connected) {
    // Once connected the leg is no longer timed; a later loss is acted on only through Failed.
    if (leg->watchdog) leg->watchdog->cancel();
    leg->watchdog.reset();
    _missingSince.remove(id);
  } else if (state == PeerConnectionState::Failed) {
    _rebuildLeg(id);
  }
}

void GroupCallController::_onTrack(const LegPtr& leg, const platform::TrackEvent& event) {
  const qint64 id = leg->peerId;
  if (_legs.value(id) != leg || !event.track) return;
  // The leg and the event are passed as parameters because the lambda object is a temporary:
  // captures would be gone after the first suspension, while parameters live in the coroutine's
  // frame.
  [](QPointer<GroupCallController> self, LegPtr leg, platform::TrackEvent event) -> QCoro::Task<void> {
    const qint64 id = leg->peerId;
    try {
      platform::StreamPtr stream = event.streams.isEmpty() ? nullptr : event.streams.first();
      if (!stream) {
        // Tracks that come without a stream are gathered in one stream per leg, so audio and video
        // share it. For peer 42 it is labelled "gcall-42".
        if (!leg->remoteStream && self->_deps.webrtc)
          leg->remoteStream = self->_deps.webrtc->createLocalStream(QStringLiteral("gcall-") + QString::number(id));
        stream = leg->remoteStream;
        if (!stream) co_return;
        bool held = false;
        // The same track may be reported more than once; it is added only if its id is not in the
        // stream yet.
        for (const auto& t : stream->tracks()) held = held || (t && t->id() == event.track->id());
        if (!held) stream->addTrack(event.track);
      }
      if (event.track->kind() == MediaKind::Video) {
        const std::optional<QString> trackId = event.track->id();
        co_await leg->renderer->setSource(stream, trackId);
        // The tile is marked as having video only once the renderer shows it and the leg is still
        // current. The peer list is read after the wait, so changes made meanwhile are kept.
        if (!self || self->_legs.value(id) != leg) co_return;
        QList<GroupPeer> peers = self->_state.peers;
        for (GroupPeer& p : peers)
          if (p.id == id) p.hasVideo = true;
        self->_update({.peers = peers});
      } else if (!leg->renderer->source()) {
        // An audio track binds the stream only if the renderer has no source, so it cannot
        // displace a video track chosen earlier.
        const std::optional<QString> anyTrack;
        co_await leg->renderer->setSource(stream, anyTrack);
      }
    } catch (const std::exception& e) {
      if (self) self->_log(QStringLiteral("onTrack(%1) failed: %2").arg(id).arg(errorText(e)));
    }
  }(QPointer<GroupCallController>(this), leg, event);
}

// Covers an offer that arrives before the roster event naming its sender: the service is asked for
// the room. A failed request, a missing repository or a changed call counts as no. On success only
// this sender is added to the rosters, which also lets _rebuildLeg call them again later.
QCoro::Task<bool> GroupCallController::_confirmParticipant(qint64 id, quint64 generation) {
  if (_isParticipant(id)) co_return true;
  auto repo = _repo();
  if (!repo || !_state.conversationId) co_return false;
  QPointer<GroupCallController> self(this);
  QJsonArray room;
  try {
    room = co_await repo->room(*_state.conversationId);
  } catch (...) {
    co_return false;
  }
  if (!self || !_current(generation)) co_return false;
  for (const QJsonValue& v : room) {
    const QJsonObject entry = v.toObject();
    const QJsonValue idValue = entry.value(QLatin1String("id"));
    // An entry without a whole-number id compares unequal and is passed over.
    if (json::asWholeNumber(idValue) != id) continue;
    _latestRoster.insert(id);
    if (!_roster.contains(id)) {
      GroupPeer p;
      p.id = id;
      const QJsonValue name = entry.value(QLatin1String("name"));
      if (name.isString()) p.name = name.toString();
      const QJsonValue avatar = entry.value(QLatin1String("avatar"));
      if (avatar.isString()) p.avatar = avatar.toString();
      _roster.insert(id, p);
    }
    co_return true;
  }
  co_return false;
}

// Takes an offer through to our answer. Say we are 9 and the sender is 4: with no leg, _ensurePeer
// builds one that does not offer, and the answer goes out on it. If our half is open and still
// untouched, it is used as it is. If it has already taken a remote description, 4 has started
// over, so our half is dropped and built again.
QCoro::Task<void> GroupCallController::_onOffer(qint64 sender, QJsonObject payload) {
  QPointer<GroupCallController> self(this);
  const quint64 generation = _generation;
  const auto me = myId();
  LegPtr waiting = _legs.value(sender);
  // Our own half, opened by the roster and still waiting for this very offer, takes it.
  const bool awaited = waiting && me && *me > sender && !waiting->remoteDescriptionSet &&
                       waiting->connection->signalingState() == SignalingState::Stable;
  // An awaited leg skips this block, and _ensurePeer returns it below. The checks inside are for
  // legs that cannot take the offer as they stand.
  if (LegPtr existing = awaited ? LegPtr{} : waiting) {
    if (existing->connection->signalingState() == SignalingState::HaveRemoteOffer) {
      _log(QStringLiteral("onOffer(%1): дубль offer в have-remote-offer — игнор").arg(sender));
      co_return;
    }
    // With the lower id, the offer on this leg is ours to make, so ours stands and the incoming
    // one is dropped.
    if (me && *me < sender) {
      _log(QStringLiteral("onOffer(%1): glare от старого клиента — игнор").arg(sender));
      co_return;
    }
    _log(QStringLiteral("onOffer(%1): свежий offer — пересобираем свою половину").arg(sender));
    // Done before the slot count below, so the old leg does not use up the place its successor
    // needs. The missing mark is kept, since an offer alone does not prove a working connection.
    _removePeer(sender, true);
  }
  // Only someone in the room may open a leg (and get our camera).
  if (!awaited && !_isParticipant(sender)) {
    const bool confirmed = co_await _confirmParticipant(sender, generation);
    if (!self || !_current(generation)) co_return;
    if (!confirmed) {
      _log(QStringLiteral("onOffer(%1): не участник звонка — игнор").arg(sender));
      co_return;
    }
  }
  // The limit applies to new legs only; a peer with a leg or a running creation already has its
  // slot. With seven slots taken, an offer from an eighth peer is dropped.
  if (!awaited && !_legs.contains(sender) && !_creating.contains(sender) && _busySlots() >= kMaxLegs) co_return;
  GroupPeer peer = _roster.contains(sender) ? _roster.value(sender) : GroupPeer{sender, QStringLiteral("—"), {}, false};
  LegPtr leg = co_await _ensurePeer(peer);
  if (!self || !leg || !_current(generation) || _legs.value(sender) != leg) co_return;
  // Candidates that came before the leg join its queue and are applied after the remote
  // description. From now on _onIce finds the leg and queues there itself.
  if (auto early = _earlyCandidates.take(sender)) leg->pendingCandidates << *early;
  const Desc d = descOf(payload);
  if (!d.sdp || !d.type) co_return;
  try {
    const platform::SessionDescription remote{*d.type, *d.sdp};
    co_await leg->connection->setRemoteDescription(remote);
    if (!self || _legs.value(sender) != leg) co_return;
    // Set before draining: candidates that arrive during the drain then go straight to the
    // connection. In the other order they would land in a queue that has already been emptied.
    leg->remoteDescriptionSet = true;
    co_await _drainIce(leg);
    if (!self || _legs.value(sender) != leg) co_return;
    // Must come before createAnswer, because the answer states the direction the transceiver has
    // at that moment.
    co_await _ensureVideoSendRecvOn(leg);
    if (!self || _legs.value(sender) != leg) co_return;
    if (_screenStream && !_screenStream->videoTracks().isEmpty()) {
      platform::TrackPtr screen = _screenStream->videoTracks().first();
      co_await _replaceVideoTrackOn(leg, screen);
      if (!self || _legs.value(sender) != leg) co_return;
    }
    const platform::SessionDescription answer = co_await leg->connection->createAnswer();
    if (!self || _legs.value(sender) != leg) co_return;
    const QString kind = QStringLiteral("answer");
    co_await _sendLocalDescription(leg, answer, kind);
    if (!self || _legs.value(sender) != leg) co_return;
    co_await _capVideoBitrateOn(leg->connection);
  } catch (const std::exception& e) {
    if (self) _log(QStringLiteral("onOffer(%1) failed: %2").arg(sender).arg(errorText(e)));
  }
}

// An answer never opens a leg: without one it is dropped. The rest follows the order used for
// offers, first the description, then the flag, then the queued candidates.
QCoro::Task<void> GroupCallController::_onAnswer(qint64 sender, QJsonObject payload) {
  LegPtr leg = _legs.value(sender);
  if (!leg) co_return;
  const Desc d = descOf(payload);
  if (!d.sdp || !d.type) co_return;
  QPointer<GroupCallController> self(this);
  try {
    const platform::SessionDescription remote{*d.type, *d.sdp};
    co_await leg->connection->setRemoteDescription(remote);
    if (!self || _legs.value(sender) != leg) co_return;
    leg->remoteDescriptionSet = true;
    co_await _drainIce(leg);
    if (!self || _legs.value(sender) != leg) co_return;
    co_await _capVideoBitrateOn(leg->connection);
  } catch (const std::exception& e) {
    if (self) _log(QStringLiteral("onAnswer(%1) failed: %2").arg(sender).arg(errorText(e)));
  }
}

// A candidate goes to one of three places: the early store while there is no leg, the leg's queue
// until the remote description is set, and the connection after that.
QCoro::Task<void> GroupCallController::_onIce(qint64 sender, QJsonObject payload) {
  const auto candidate = candidateOf(payload);
  if (!candidate) co_return;
  LegPtr leg = _legs.value(sender);
  if (!leg) {
    // Held for a leg to come; senders the room does not name get no store.
    if (!_earlyCandidates.contains(sender) && !_roster.contains(sender) && _earlyCandidates.size() >= kMaxLegs) co_return;
    QList<platform::IceCandidate>* list = _earlyCandidates.get(sender);
    if (!list) {
      _earlyCandidates.insert(sender, {});
      // Inserting can move the map's items in memory, so the pointer is looked up again
      // afterwards.
      list = _earlyCandidates.get(sender);
    }
    // The first 40 candidates of a sender are kept; the 41st and later ones are dropped.
    if (list->size() < kEarlyCandidateLimit) list->append(*candidate);
    co_return;
  }
  if (leg->remoteDescriptionSet) {
    // A rejected candidate is ignored, since another may still connect the leg.
    try {
      co_await leg->connection->addIceCandidate(*candidate);
    } catch (...) {
    }
  } else {
    leg->pendingCandidates << *candidate;
  }
}

// The queue is swapped out before the first wait, so the loop runs over a list nobody else
// changes. Each candidate has its own try block, and one failure does not hold back the rest.
QCoro::Task<void> GroupCallController::_drainIce(LegPtr leg) {
  QPointer<GroupCallController> self(this);
  const QList<platform::IceCandidate> pending = std::exchange(leg->pendingCandidates, {});
  for (const auto& c : pending) {
    try {
      co_await leg->connection->addIceCandidate(c);
    } catch (...) {
    }
    if (!self) co_return;
  }
}

// The leg leaves _legs before its disposal starts, which is what makes suspended coroutines see
// that it is no longer theirs and stop. The roster is not touched, so _rebuildLeg can still read
// the peer from it.
void GroupCallController::_removePeer(qint64 id, bool keepMissing) {
  // The flag makes _ensurePeer give null to everyone waiting, and taking the entry out lets a new
  // creation for this id start at once.
  if (auto running = _creating.take(id)) (*running)->cancelled = true;
  std::optional<LegPtr> leg = _legs.take(id);
  _log(QStringLiteral("peer remove %1").arg(id));
  // The leg is held by its disposal until that ends.
  if (leg && *leg) [](LegPtr l) -> QCoro::Task<void> { co_await l->dispose(); }(*leg);
  _earlyCandidates.remove(id);
  if (!keepMissing) _missingSince.remove(id);
  QList<GroupPeer> peers = _state.peers;
  if (peers.removeIf([id](const GroupPeer& p) { return p.id == id; }) > 0) _update({.peers = peers});
}

// Drops the leg, then lets only the lower id call again. Between 3 and 8, 3 redials, while 8 sends
// "reset" and waits for a new offer. The missing mark survives, so a rebuild does not restart that
// count.
void GroupCallController::_rebuildLeg(qint64 id) {
  _removePeer(id, true);
  if (!_state.isHeld()) return;
  const auto me = myId();
  // While our own id is unknown we cannot claim to be the offering side, so the other one is
  // asked.
  if (!me || *me >= id) {
    _log(QStringLiteral("rebuild(%1): просим инициатора передозвониться (reset)").arg(id));
    _signal(id, QStringLiteral("reset"));
    return;
  }
  // Only someone the newest roster names is called again.
  if (_roster.contains(id) && _isParticipant(id) && _busySlots() < kMaxLegs) {
    _log(QStringLiteral("rebuild(%1): передозвон (мы инициатор)").arg(id));
    // Not awaited: _ensurePeer catches and logs creation errors itself.
    _ensurePeer(_roster.value(id));
  }
}

// Prepares the video section of a received offer so that our answer can send as well as receive.
// An offer without video has no such transceiver and is left alone.
QCoro::Task<void> GroupCallController::_ensureVideoSendRecvOn(LegPtr leg) {
  platform::TransceiverPtr t = video_senders::firstVideoTransceiver(*leg->connection);
  if (!t) co_return;
  video_senders::promoteToSendRecv(t);
  try {
    // An empty stream is made if we have no media, so the sender has a stream to announce and the
    // other side's track event can carry one.
    if (!_localStream && _deps.webrtc) _localStream = _deps.webrtc->createLocalStream(QStringLiteral("gcall"));
    if (auto s = t->sender()) s->setStreams(streamsOf(_localStream));
  } catch (const std::exception& e) {
    _log(QStringLiteral("setStreams failed: %1").arg(errorText(e)));
  }
  if (!leg->videoSender) leg->videoSender = t->sender();
  co_return;
}

// Swaps what the leg sends without a new offer; a null track stops the video but keeps the sender.
// False means that no sender was found, which _sendVideoTrackToAll answers with addTrack.
QCoro::Task<bool> GroupCallController::_replaceVideoTrackOn(LegPtr leg, platform::TrackPtr track) {
  leg->videoSender = video_senders::senderFor(*leg->connection, leg->videoSender, track != nullptr);
  if (!leg->videoSender) co_return false;
  co_await leg->videoSender->replaceTrack(track);
  co_return true;
}

QCoro::Task<void> GroupCallController::_sendVideoTrackToAll(platform::TrackPtr track) {
  QPointer<GroupCallController> self(this);
  // The ids are copied because legs can come and go during the waits; each one is looked up again
  // in the loop.
  const QList<qint64> ids = _legs.keys();
  for (qint64 id : ids) {
    LegPtr leg = _legs.value(id);
    if (!leg) continue;
    bool placed = false;
    try {
      placed = co_await _replaceVideoTrackOn(leg, track);
    } catch (const std::exception& e) {
      if (!self) co_return;
      _log(QStringLiteral("replaceTrack(%1) failed: %2").arg(id).arg(errorText(e)));
      // An exception is not the same as having no sender, so the addTrack fallback is skipped for
      // this leg and the loop goes on to the next.
      placed = true;
    }
    if (!self) co_return;
    if (!placed) {
      _log(QStringLiteral("WARN: нет video-сендера для %1, экран/камера не уйдёт участнику без пересогласования")
               .arg(QStringLiteral("PeerConnection(%1)").arg(id)));
      try {
        if (!_localStream && _deps.webrtc) _localStream = _deps.webrtc->createLocalStream(QStringLiteral("gcall"));
        const QList<platform::StreamPtr> streams = streamsOf(_localStream);
        leg->videoSender = co_await leg->connection->addTrack(track, streams);
      } catch (const std::exception& e) {
        if (!self) co_return;
        _log(QStringLiteral("addTrack(%1) failed: %2").arg(id).arg(errorText(e)));
      }
      if (!self) co_return;
    }
    // The cap looks at the track each sender holds at the time, so it has to be applied after the
    // swap.
    co_await _capVideoBitrateOn(leg->connection);
    if (!self) co_return;
  }
}

// The limit is set per encoding, at 800000 bit/s. With seven legs and one encoding each, outgoing
// video stays within 5.6 Mbit/s. The parameters are read, changed and handed back because WebRTC
// accepts only a modified copy of the current ones.
QCoro::Task<void> GroupCallController::_capVideoBitrateOn(std::shared_ptr<platform::PeerConnection> connection) {
  QPointer<GroupCallController> self(this);
  try {
    const QList<platform::SenderPtr> senders = connection->senders();
    for (const auto& s : senders) {
      if (!s || !video_senders::isVideo(s->track())) continue;
      platform::RtpParameters p = s->parameters();
      if (p.encodings.isEmpty()) continue;
      for (auto& e : p.encodings) e.maxBitrate = kVideoBitrateCap;
      co_await s->setParameters(p);
      if (!self) co_return;
    }
  } catch (const std::exception& e) {
    if (self) _log(QStringLiteral("capVideoBitrateOn failed: %1").arg(errorText(e)));
  }
}

QString GroupCallController::shortConnState(std::optional<PeerConnectionState> s) {
  // Nothing is stored until the connection reports its first state change.
  if (!s) return QStringLiteral("conn?");
  switch (*s) {
    case PeerConnectionState::Connected: return QStringLiteral("conn✓");
    case PeerConnectionState::Connecting: return QStringLiteral("conn…");
    case PeerConnectionState::Failed: return QStringLiteral("conn✗FAIL");
    case PeerConnectionState::Disconnected: return QStringLiteral("conn✗disc");
    case PeerConnectionState::Closed: return QStringLiteral("closed");
    case PeerConnectionState::New: return QStringLiteral("new");
  }
  return QStringLiteral("conn?");
}

QString GroupCallController::shortSigState(std::optional<SignalingState> s) {
  if (!s) return QStringLiteral("?");
  switch (*s) {
    case SignalingState::Stable: return QStringLiteral("stable");
    case SignalingState::HaveLocalOffer: return QStringLiteral("loc-offer");
    case SignalingState::HaveRemoteOffer: return QStringLiteral("rem-offer");
    case SignalingState::HaveLocalPranswer: return QStringLiteral("loc-pr");
    case SignalingState::HaveRemotePranswer: return QStringLiteral("rem-pr");
    case SignalingState::Closed: return QStringLiteral("closed");
  }
  return QStringLiteral("?");
}

// Makes the tail of a debug line, hence the leading space. "-" means no such report came, "null"
// that the report lacked the value: " V:in=1200 out=- k=- A:in=300 out=null". Several reports of
// one kind are not summed; the last one wins.
QString GroupCallController::statsPart(const QList<platform::StatsReport>& reports) {
  QString vin = QStringLiteral("-"), vout = vin, frames = vin, ain = vin, aout = vin;
  auto read = [](const QVariantMap& m, const char* key) {
    const QVariant v = m.value(QLatin1String(key));
    return v.isValid() && !v.isNull() ? v.toString() : QStringLiteral("null");
  };
  for (const auto& r : reports) {
    QVariant kindValue = r.values.value(QStringLiteral("kind"));
    // Some reports name the media type under "mediaType" instead of "kind".
    if (!kindValue.isValid() || kindValue.isNull()) kindValue = r.values.value(QStringLiteral("mediaType"));
    const QString kind = kindValue.toString();
    if (r.type == QLatin1String("outbound-rtp") && kind == QLatin1String("video")) {
      vout = read(r.values, "bytesSent");
      frames = read(r.values, "framesEncoded");
    } else if (r.type == QLatin1String("inbound-rtp") && kind == QLatin1String("video")) {
      vin = read(r.values, "bytesReceived");
    } else if (r.type == QLatin1String("outbound-rtp") && kind == QLatin1String("audio")) {
      aout = read(r.values, "bytesSent");
    } else if (r.type == QLatin1String("inbound-rtp") && kind == QLatin1String("audio")) {
      ain = read(r.values, "bytesReceived");
    }
  }
  return QStringLiteral(" V:in=%1 out=%2 k=%3 A:in=%4 out=%5").arg(vin, vout, frames, ain, aout);
}

// Gives one line for our own id, one per leg and one for a running screen share. Legs are queried
// one after another, and a failed query puts its error text into that leg's line, so the others
// still appear.
QCoro::Task<QStringList> GroupCallController::debugStats() {
  QPointer<GroupCallController> self(this);
  const auto me = myId();
  QStringList lines{QStringLiteral("я=") + (me ? QString::number(*me) : QStringLiteral("null"))};
  const QList<qint64> ids = _legs.keys();
  for (qint64 id : ids) {
    LegPtr leg = _legs.value(id);
    // A leg removed while an earlier one was being queried is left out.
    if (!leg) continue;
    QString line = QStringLiteral("→%1 %2 %3 sig=%4")
                       .arg(id)
                       .arg(leg->videoSender ? QStringLiteral("снд✓") : QStringLiteral("снд✗"),
                            shortConnState(leg->connectionState),
                            shortSigState(leg->connection->signalingState()));
    try {
      const QList<platform::StatsReport> reports = co_await leg->connection->getStats();
      if (!self) co_return {};
      line += statsPart(reports);
    } catch (const std::exception& e) {
      if (!self) co_return {};
      line += QStringLiteral(" stats:") + errorText(e);
    }
    lines << line;
  }
  if (_screenStream) lines << QStringLiteral("экран: активен, дорожек=%1").arg(_screenStream->videoTracks().size());
  co_return lines;
}

}  // namespace zelvo
