/*
 * Runs a group call as a mesh, with one leg and its own peer connection for each other
 * participant. join captures local media, gets the ICE servers, subscribes to the conversation and
 * enters the room. The participants it gets back, those of later heartbeats and those in "call"
 * events all go through _syncRoster, which starts and drops legs, while "signal" events carry the
 * negotiation of single legs. The work is done in coroutines: after a wait, a QPointer tells
 * whether the controller still exists, and the generation, raised by join and leave, whether the
 * call is still the same.
 */
#include "features/calls/application/group/group_call_controller.h"

#include <QJsonValue>
#include <QPointer>
#include <QQmlEngine>
#include <cstdio>
#include <cxxabi.h>
#include <typeinfo>

#include <qcoro/qcorosignal.h>

#include "core/models/json_fields.h"
#include "core/util/console.h"
#include "core/util/initials.h"
#include "features/calls/data/call_repository.h"
#include "zelvo/platform/platform_error.h"

namespace zelvo {

namespace {

// typeid on the reference yields the thrown type, such as std::runtime_error, not std::exception.
// The demangled name is allocated with malloc, hence free, which also accepts the null of a failed
// attempt.
QString typeNameOf(const std::exception& e) {
  int status = 0;
  char* name = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
  const QString out = status == 0 && name ? QString::fromLatin1(name) : QString::fromLatin1(typeid(e).name());
  std::free(name);
  return out;
}

}  // namespace

GroupCallController::GroupCallController(GroupCallDeps deps, QObject* parent) : QObject(parent), _deps(std::move(deps)) {}

GroupCallController::~GroupCallController() {
  disconnect(_events);
  ++_generation;
  if (_heartbeat) _heartbeat->cancel();
  // Nothing awaits here: the objects go with their owners.
  for (qint64 id : _legs.keys()) {
    LegPtr leg = _legs.value(id);
    if (leg->watchdog) leg->watchdog->cancel();
    // Handlers go before the connection is closed, so nothing the close emits can run them on a
    // controller that is half destroyed.
    for (const auto& h : leg->handlers) QObject::disconnect(h);
    if (leg->connection) leg->connection->close();
  }
}

void GroupCallController::_setState(GroupCallState state) {
  if (state == _state) return;
  _state = std::move(state);
  emit changed();
}

QDateTime GroupCallController::_now() const { return _deps.now ? _deps.now() : QDateTime::currentDateTimeUtc(); }

void GroupCallController::_log(const QString& text) const {
  printLine(QStringLiteral("[gcall] %1").arg(text));
}

std::shared_ptr<CallRepository> GroupCallController::_repo() const {
  // The repository the call was joined with comes first, so hangups and leaveRoom can still go out
  // when the session has ended and the dependency gives none.
  if (_callRepo) return _callRepo;
  return _deps.repository ? _deps.repository() : nullptr;
}

// Conversation 42 gives "call-42". Both ends build the id this way, and _onEvent drops signals
// that carry another one.
QString GroupCallController::callId() const {
  return QStringLiteral("call-") + QString::number(_state.conversationId.value_or(0));
}

void GroupCallController::_signal(qint64 to, const QString& type, std::optional<QJsonObject> payload) {
  auto repo = _repo();
  if (!repo) return;
  // Sent without waiting, and a failure is swallowed so that one lost signal does not end the
  // call. The lambda takes parameters instead of captures: parameters are copied into the
  // coroutine's frame, while captures would die with the closure at the end of this statement.
  [](std::shared_ptr<CallRepository> repo, QString callId, qint64 to, QString type,
     std::optional<QJsonObject> payload) -> QCoro::Task<void> {
    try {
      // Named: a braced temporary handed to a coroutine is destroyed twice by this compiler.
      SignalOptions options;
      options.payload = payload;
      co_await repo->signal(callId, to, type, options);
    } catch (...) {
    }
  }(repo, callId(), to, type, std::move(payload));
}

void GroupCallController::onSessionChanged(std::optional<qint64> userId) {
  Q_UNUSED(userId);
  // The realtime service drops the ended session's channels.
  _heldChannels.clear();
  // The new user id plays no part: a change of session ends the call whoever is signed in next.
  // Legs are tested as well, so that any left without a held state are still closed.
  if (_state.isHeld() || !_legs.isEmpty()) leave();
}

QCoro::Task<void> GroupCallController::join(qint64 conversationId, QString title) {
  if (_state.isHeld()) co_return;
  const quint64 generation = ++_generation;
  _debugLines.clear();
  GroupCallState held;
  held.conversationId = conversationId;
  held.title = title;
  held.startedAt = _now();
  // The state is set before the first wait, so a second join arriving meanwhile stops at the check
  // above and does not capture the media again.
  _setState(std::move(held));

  QPointer<GroupCallController> self(this);
  std::optional<QString> failure;
  try {
    auto repo = _deps.repository ? _deps.repository() : nullptr;
    // Thrown inside the try, so a missing stack or session takes the same path as later failures:
    // logged, then leave.
    if (!_deps.webrtc) throw platform::PlatformError("no media stack");
    if (!repo) throw platform::PlatformError("not signed in");
    _callRepo = repo;
    if (!_localRenderer) {
      // Made by the first call, not with the controller: a chat's header
      // makes the controller, and the renderer starts the media stack.
      _localRenderer = _deps.webrtc->createRenderer();
      emit localRendererChanged();
    }
    if (!_localRendererReady) {
      co_await _localRenderer->initialize();
      if (!self) co_return;
      // Recorded before the generation check: the renderer outlives the call, so even a join that
      // was abandoned here spares the next one the initialization.
      _localRendererReady = true;
      if (!_current(generation)) co_return;
    }
    std::optional<platform::StreamPtr> media = co_await _acquireMedia();
    if (!self) co_return;
    if (!_current(generation)) {
      // Left meanwhile: what was captured is no one's.
      if (media && *media) co_await (*media)->dispose();
      co_return;
    }
    // Without any media the join goes on with a null stream; the update below then shows the user
    // as muted and without video.
    _localStream = media.value_or(nullptr);
    co_await _localRenderer->setSource(_localStream);
    if (!self) co_return;
    if (!_current(generation)) co_return;
    _update({.muted = !_localStream || _localStream->audioTracks().isEmpty(),
             .hasLocalVideo = _localStream && !_localStream->videoTracks().isEmpty()});

    // Has its own try, so a failed fetch costs the ICE servers but not the whole join.
    try {
      _iceServers = co_await repo->iceServers();
    } catch (const std::exception& e) {
      if (!self) co_return;
      _log(QStringLiteral("iceServers fetch failed: %1 — STUN fallback").arg(QString::fromUtf8(e.what())));
      // The stack's fallback, a setting of the build (none when it sets none).
      const QString url = _deps.webrtc ? _deps.webrtc->settings().fallbackStunUrl.trimmed() : QString();
      QJsonArray fallback;
      if (!url.isEmpty()) fallback.append(QJsonObject{{QStringLiteral("urls"), url}});
      _iceServers = fallback;
    }
    if (!self) co_return;
    if (!_current(generation)) co_return;

    if (!_heldChannels.contains(conversationId)) {
      if (_deps.subscribeConversation) co_await _deps.subscribeConversation(conversationId);
      if (!self) co_return;
      // Noted before the generation check, because the subscription exists even if the call was
      // left during the wait. leave keeps the entry, so joining this conversation again skips the
      // subscription.
      _heldChannels.insert(conversationId);
      if (!_current(generation)) co_return;
    }
    const QJsonArray participants = co_await repo->joinRoom(conversationId);
    if (!self) co_return;
    if (!_current(generation)) {
      // The room took us in after we left: take that back.
      [](std::shared_ptr<CallRepository> r, qint64 id) -> QCoro::Task<void> {
        try { co_await r->leaveRoom(id); } catch (...) {}
      }(repo, conversationId);
      co_return;
    }
    _syncRoster(participants);
    _startHeartbeat(conversationId, generation);
  } catch (const std::exception& e) {
    failure = QStringLiteral("%1\n%2").arg(QString::fromUtf8(e.what()), typeNameOf(e));
  }
  // The failure is carried out of the handler in a string because C++ does not allow co_await
  // inside a catch block, and leave has to be awaited.
  if (!failure || !self) co_return;
  _log(QStringLiteral("join failed: ") + *failure);
  // An older join that fails late must not end a call started after it, so it leaves only while
  // its generation is current.
  if (generation == _generation) co_await leave();
}

QCoro::Task<std::optional<platform::StreamPtr>> GroupCallController::_acquireMedia() {
  QPointer<GroupCallController> self(this);
  auto webrtc = _deps.webrtc;
  platform::MediaConstraints full;
  full.audio = true;
  full.video = platform::VideoConstraints{QStringLiteral("user"), 1280, 720, 30, {}};
  platform::MediaConstraints audioOnly;
  audioOnly.audio = true;
  // Named: the compiler mishandles temporaries ranged over across a suspension.
  const QList<platform::MediaConstraints> attempts{full, audioOnly};
  // Audio with video is tried first, then audio alone, so a missing or refused camera still leaves
  // a voice. An exception and a null stream both lead to the next attempt; an empty result means
  // that neither worked or the controller is gone.
  for (const auto& c : attempts) {
    try {
      platform::StreamPtr s = co_await webrtc->getUserMedia(c);
      if (s) co_return s;
    } catch (...) {
    }
    if (!self) co_return std::nullopt;
  }
  co_return std::nullopt;
}

void GroupCallController::_startHeartbeat(qint64 conversationId, quint64 generation) {
  if (!_deps.timers) return;
  if (!_heartbeat) _heartbeat = _deps.timers->createTimer();
  QPointer<GroupCallController> self(this);
  // Each firing starts the timer anew, and the chain ends at the first firing whose generation is
  // out of date. The beat is not awaited, so a slow request does not delay the next one.
  _heartbeat->start(kHeartbeat, [self, conversationId, generation] {
    if (!self || self->_generation != generation) return;
    self->_beat(conversationId, generation);
    if (self->_heartbeat) self->_startHeartbeat(conversationId, generation);
  });
}

QCoro::Task<void> GroupCallController::_beat(qint64 conversationId, quint64 generation) {
  auto repo = _repo();
  if (!repo) co_return;
  QPointer<GroupCallController> self(this);
  QJsonArray participants;
  try {
    // Joining again serves as the sign of life and brings a fresh roster in the same answer. A
    // failed beat is skipped; the next one tries again.
    participants = co_await repo->joinRoom(conversationId);
  } catch (...) {
    co_return;
  }
  if (!self) co_return;
  if (generation != _generation || _state.conversationId != conversationId) {
    // This beat re-entered a room that was left meanwhile.
    try {
      co_await repo->leaveRoom(conversationId);
    } catch (...) {
    }
    co_return;
  }
  _syncRoster(participants);
}

// The order matters. The generation goes up first, so that joins and captures still waiting give
// up. Hangups are sent before the teardown empties _legs, and the state is reset last because
// callId() is built from it. leaveRoom is not awaited, so a slow server does not hold up the
// release of camera and microphone.
QCoro::Task<void> GroupCallController::leave() {
  QPointer<GroupCallController> self(this);
  ++_generation;
  if (_state.conversationId) {
    const qint64 cid = *_state.conversationId;
    for (qint64 id : _legs.keys()) _signal(id, QStringLiteral("hangup"));
    if (auto repo = _repo())
      [](std::shared_ptr<CallRepository> r, qint64 id) -> QCoro::Task<void> {
        try { co_await r->leaveRoom(id); } catch (...) {}
      }(repo, cid);
  }
  co_await _teardown();
  if (!self) co_return;
  _callRepo.reset();
  _setState(GroupCallState{});
}

// Emits left once the teardown is over. A failed join and a change of session call leave directly
// and so do not emit it.
void GroupCallController::leaveAction() {
  [](QPointer<GroupCallController> self) -> QCoro::Task<void> {
    co_await self->leave();
    if (self) emit self->left();
  }(QPointer<GroupCallController>(this));
}

QCoro::Task<void> GroupCallController::_teardown() {
  QPointer<GroupCallController> self(this);
  if (_heartbeat) _heartbeat->cancel();
  _heartbeat.reset();
  // Taken out first: events arriving during the waits find nothing.
  QList<LegPtr> legs;
  for (qint64 id : _legs.keys()) legs << _legs.value(id);
  _legs.clear();
  // Creations still running have no entry in _legs yet, so they are told through their flag that
  // the call is over.
  for (qint64 id : _creating.keys()) _creating.value(id)->cancelled = true;
  _creating.clear();
  _earlyCandidates.clear();
  _roster.clear();
  _latestRoster.clear();
  _missingSince.clear();
  // The members are emptied before the first wait, so code running in between cannot use or
  // dispose these streams a second time.
  platform::StreamPtr screen = std::exchange(_screenStream, nullptr);
  platform::StreamPtr local = std::exchange(_localStream, nullptr);
  for (const LegPtr& leg : legs) co_await leg->dispose();
  if (!self) co_return;
  if (_localRenderer && _localRendererReady) {
    platform::StreamPtr none;
    co_await _localRenderer->setSource(none);
  }
  // From here on only local variables are used, which is why the waits below are not followed by a
  // check of self.
  if (screen) {
    for (const auto& t : screen->tracks()) t->stop();
    co_await screen->dispose();
  }
  if (local) {
    for (const auto& t : local->tracks()) t->stop();
    co_await local->dispose();
  }
}

void GroupCallController::_onEvent(const PusherEvent& event) {
  if (!_state.conversationId) return;
  const qint64 cid = *_state.conversationId;
  // Roster events must come from this conversation's own channel; those of other conversations
  // fall through and are dropped by the next test.
  if (event.event == QLatin1String("call") &&
      event.channel == QStringLiteral("private-conversation.") + QString::number(cid)) {
    _syncRoster(event.data.value(QLatin1String("participants")).toArray());
    return;
  }
  if (event.event != QLatin1String("signal") || !event.channel.contains(QLatin1String("user."))) return;
  const QJsonValue callIdValue = event.data.value(QLatin1String("callId"));
  if (!callIdValue.isString() || callIdValue.toString() != callId()) return;
  const auto sender = json::asWholeNumber(event.data.value(QLatin1String("fromId")));
  if (!sender) return;
  const auto me = myId();
  if (me && *sender == *me) return;
  const QJsonValue payloadValue = event.data.value(QLatin1String("payload"));
  const bool hasPayload = payloadValue.isObject();
  const QJsonObject payload = payloadValue.toObject();
  const QString type = event.data.value(QLatin1String("type")).toString();
  // Negotiation messages without an object as payload are ignored, while hangup and reset need
  // none. On a reset only the side with the lower id rebuilds, so the two ends do not both start
  // over: between 3 and 8, a reset sent by 8 makes 3 rebuild, and one sent by 3 is ignored by 8.
  if (type == QLatin1String("offer") && hasPayload) _onOffer(*sender, payload);
  else if (type == QLatin1String("answer") && hasPayload) _onAnswer(*sender, payload);
  else if (type == QLatin1String("ice") && hasPayload) _onIce(*sender, payload);
  else if (type == QLatin1String("hangup")) _removePeer(*sender);
  else if (type == QLatin1String("reset") && me && *me < *sender) _rebuildLeg(*sender);
}

// Takes the list as the full set of participants: newcomers get a leg, known ones fresh names,
// absent ones are dropped after a delay. An entry that is not an object or has no usable id is
// skipped, as is the user's own.
void GroupCallController::_syncRoster(const QJsonArray& participants) {
  if (!_state.isHeld()) return;
  const auto me = myId();
  QSet<qint64> present;
  for (const QJsonValue& v : participants) {
    const QJsonObject entry = v.toObject();
    const auto id = json::asWholeNumber(entry.value(QLatin1String("id")));
    if (!id || (me && *id == *me)) continue;
    present.insert(*id);
    GroupPeer peer;
    peer.id = *id;
    const QJsonValue name = entry.value(QLatin1String("name"));
    peer.name = name.isString() ? name.toString() : QStringLiteral("—");
    const QJsonValue avatar = entry.value(QLatin1String("avatar"));
    if (avatar.isString()) peer.avatar = avatar.toString();
    // Stored even when no leg can be made. A participant beyond kMaxLegs is tried again with each
    // later roster and gets a leg once a slot is free.
    _roster.insert(*id, peer);
    _missingSince.remove(*id);
    if (!_legs.contains(*id) && !_creating.contains(*id)) {
      // Legs and running creations both take a place in the mesh.
      if (_busySlots() >= kMaxLegs) continue;
      _ensurePeer(peer);
    } else {
      _backfillPeer(*id, peer.name, peer.avatar);
    }
  }
  _latestRoster = present;
  const QDateTime now = _now();
  // Iterates over a copy of the keys, since _removePeer changes _legs.
  for (qint64 id : _legs.keys()) {
    if (present.contains(id)) continue;
    LegPtr leg = _legs.value(id);
    // A connected leg outweighs the roster, which may lag behind. Clearing the mark gives the leg
    // the full delay again should it lose its connection later.
    if (leg->connectionState == platform::PeerConnectionState::Connected) {
      _missingSince.remove(id);
      continue;
    }
    if (!_missingSince.contains(id)) _missingSince.insert(id, now);
    // Time counts from the first roster that lacked the peer and is compared only when a roster
    // arrives. A leg missing for exactly kMissingMs stays; the next roster after that removes it.
    if (_missingSince.value(id).msecsTo(now) > kMissingMs) {
      _missingSince.remove(id);
      _removePeer(id);
    }
  }
}

void GroupCallController::_backfillPeer(qint64 id, const QString& name, const std::optional<QString>& avatar) {
  QList<GroupPeer> peers = _state.peers;
  bool replaced = false;
  for (GroupPeer& p : peers) {
    // Entries that already match are passed over, so the regular heartbeats do not cause an update
    // when nothing changed.
    if (p.id != id || (p.name == name && p.avatar == avatar)) continue;
    p.name = name;
    p.avatar = avatar;
    replaced = true;
  }
  if (replaced) _update({.peers = peers});
}

void GroupCallController::toggleMute() {
  const bool next = !_state.muted;
  if (_localStream)
    for (const auto& t : _localStream->audioTracks()) t->setEnabled(!next);
  _update({.muted = next});
}

QCoro::Task<void> GroupCallController::toggleCamera() {
  QPointer<GroupCallController> self(this);
  // While the screen is shared, the camera button ends the share and leaves the camera setting as
  // it is.
  if (_screenStream) {
    co_await stopScreenShare();
    co_return;
  }
  // With a camera track at hand, switching is a matter of enabling it. The capture further down is
  // for calls that were joined without video.
  if (_localStream && !_localStream->videoTracks().isEmpty()) {
    const bool off = !_state.cameraOff;
    for (const auto& t : _localStream->videoTracks()) t->setEnabled(!off);
    _update({.cameraOff = off});
    co_return;
  }
  if (!_state.isHeld() || !_deps.webrtc) co_return;
  const quint64 generation = _generation;
  try {
    platform::MediaConstraints c;
    c.video = platform::VideoConstraints{QStringLiteral("user"), 0, 0, 0, {}};
    platform::StreamPtr captured = co_await _deps.webrtc->getUserMedia(c);
    if (!self) co_return;
    if (!_current(generation)) {
      if (captured) co_await captured->dispose();
      co_return;
    }
    const auto tracks = captured ? captured->videoTracks() : QList<platform::TrackPtr>{};
    if (tracks.isEmpty()) co_return;
    // A call joined without any media has no local stream, so one is made to hold the camera
    // track.
    if (!_localStream) _localStream = _deps.webrtc->createLocalStream(QStringLiteral("gcall"));
    _localStream->addTrack(tracks.first());
    platform::TrackPtr camera = tracks.first();
    co_await _sendVideoTrackToAll(camera);
    if (!self || !_current(generation)) co_return;
    if (_localRenderer) co_await _localRenderer->setSource(_localStream);
    if (!self || !_current(generation)) co_return;
    _update({.cameraOff = false, .hasLocalVideo = true});
  } catch (const std::exception& e) {
    if (self) _log(QStringLiteral("enable camera failed: %1").arg(QString::fromUtf8(e.what())));
  }
}

QCoro::Task<void> GroupCallController::startScreenShare(QString sourceId) {
  if (!_state.isHeld() || !_deps.webrtc) co_return;
  QPointer<GroupCallController> self(this);
  const quint64 generation = _generation;
  try {
    platform::MediaConstraints c;
    c.video = platform::VideoConstraints{{}, 0, 0, 15.0, sourceId};
    platform::StreamPtr stream = co_await _deps.webrtc->getDisplayMedia(c);
    if (!self) co_return;
    const auto tracks = stream ? stream->videoTracks() : QList<platform::TrackPtr>{};
    if (!_current(generation) || tracks.isEmpty()) {
      if (stream) co_await stream->dispose();
      co_return;
    }
    if (_screenStream) {
      // A second share replaces the first.
      platform::StreamPtr old = std::exchange(_screenStream, nullptr);
      co_await old->dispose();
      if (!self) co_return;
    }
    platform::TrackPtr screen = tracks.first();
    co_await _sendVideoTrackToAll(screen);
    if (!self) co_return;
    // If the call was left while the track was being sent, the teardown could not know of this
    // stream, as _screenStream is set further down. It has to be disposed here.
    if (!_current(generation)) {
      co_await stream->dispose();
      co_return;
    }
    _screenStream = stream;
    if (_localRenderer) co_await _localRenderer->setSource(stream);
    if (!self || !_current(generation)) co_return;
    _update({.hasLocalVideo = true, .sharingScreen = true});
  } catch (const std::exception& e) {
    if (self) _log(QStringLiteral("screen share failed: %1").arg(QString::fromUtf8(e.what())));
  }
}

QCoro::Task<void> GroupCallController::stopScreenShare() {
  QPointer<GroupCallController> self(this);
  const auto cams = _localStream ? _localStream->videoTracks() : QList<platform::TrackPtr>{};
  platform::TrackPtr camera = cams.isEmpty() ? nullptr : cams.first();
  const QList<qint64> ids = _legs.keys();
  // The ids are a copy and each leg is looked up again, because legs can go during the waits. A
  // leg that fails is logged and the others still get their track; camera is null when there is
  // none to return to.
  for (qint64 id : ids) {
    LegPtr leg = _legs.value(id);
    if (!leg) continue;
    try {
      co_await _replaceVideoTrackOn(leg, camera);
    } catch (const std::exception& e) {
      if (!self) co_return;
      _log(QStringLiteral("replaceTrack(%1) failed: %2").arg(id).arg(QString::fromUtf8(e.what())));
    }
    if (!self) co_return;
  }
  // The capture is stopped after the legs were switched, so they are not left sending a track that
  // has ended.
  if (platform::StreamPtr screen = std::exchange(_screenStream, nullptr)) {
    for (const auto& t : screen->tracks()) t->stop();
    co_await screen->dispose();
    if (!self) co_return;
  }
  if (_localRenderer && _localRendererReady) co_await _localRenderer->setSource(_localStream);
  if (!self) co_return;
  _update({.hasLocalVideo = camera != nullptr, .sharingScreen = false});
}

QVariantList GroupCallController::tiles() const {
  QVariantList out;
  for (const GroupPeer& p : _state.peers) {
    // The id goes out as a double, QML's number type, which is exact up to 2^53; rendererOf takes
    // it back in that form. Video also requires a leg, since without one there is no renderer to
    // show.
    out << QVariantMap{{"id", double(p.id)},
                       {"name", p.name},
                       {"avatar", p.avatar.value_or(QString())},
                       {"initials", initials::of(p.name)},
                       {"hasVideo", p.hasVideo && _legs.contains(p.id)}};
  }
  return out;
}

QObject* GroupCallController::rendererOf(double peerId) const {
  LegPtr leg = _legs.value(qint64(peerId));
  QObject* renderer = leg ? leg->renderer.get() : nullptr;
  // The leg owns it: QML would take a parentless object an invokable returns
  // for its own and delete it as it collects, then the leg a second time.
  if (renderer) QQmlEngine::setObjectOwnership(renderer, QQmlEngine::CppOwnership);
  return renderer;
}

void GroupCallController::refreshDebug() {
  [](QPointer<GroupCallController> self) -> QCoro::Task<void> {
    // self is tested after the wait, as the controller may go while the statistics are collected.
    QStringList lines = co_await self->debugStats();
    if (!self) co_return;
    self->_debugLines = lines;
    emit self->debugLinesChanged();
  }(QPointer<GroupCallController>(this));
}

}  // namespace zelvo
