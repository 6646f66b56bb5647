// The call controller as the application holds it: the session's
// repository, the realtime events and the session's end.
#include <stdexcept>

#include "core/providers/platform_providers.h"
#include "core/realtime/realtime_service.h"
#include "core/realtime/realtime_streams.h"
#include "features/auth/application/auth_controller.h"
#include "features/calls/application/call_controller.h"
#include "features/calls/application/call_session.h"
#include "features/calls/application/webrtc_call_media.h"
#include "features/calls/data/call_repository.h"

namespace zelvo {

// The closures hold the auth controller weakly, so a stored session does not prolong its life;
// once it is gone they report nobody signed in. The container is captured by reference, so it has
// to outlive each copy of the session.
CallSession callSessionOf(ProviderContainer& c) {
  std::weak_ptr<AuthController> weakAuth = c.readShared(authControllerProvider);
  CallSession session;
  // A controller that is gone, a status other than Authenticated and a missing user give the same
  // answer, so callers need a single test.
  session.ownUserId = [weakAuth]() -> std::optional<qint64> {
    auto a = weakAuth.lock();
    if (!a || a->state().status != AuthStatus::Authenticated || !a->state().user) return std::nullopt;
    return a->state().user->id;
  };
  // The user id is checked before the container is asked, so while nobody is signed in no
  // repository is looked up. The lookup is repeated on each call and its result is not kept here,
  // so a caller gets what the provider holds at that moment.
  session.repository = [&c, ownUserId = session.ownUserId]() -> std::shared_ptr<CallRepository> {
    if (!ownUserId()) return nullptr;
    return c.readShared(callRepositoryProvider);
  };
  return session;
}

void CallController::listenTo(RealtimeEventStream& events) {
  // Dropping the earlier connection allows a second call with another stream; without it a signal
  // could be handled twice.
  if (_events) disconnect(_events);
  _events = connect(&events, &RealtimeEventStream::received, this, &CallController::_onSignal);
}


namespace {

// The platform's media stack, started by the first call that needs it: it
// takes hundreds of milliseconds, which the window's first frame would wait
// for. A call fails to connect where the stack lacks its parts.
class DeferredCallMedia final : public CallMedia {
 public:
  explicit DeferredCallMedia(std::shared_ptr<platform::WebRtc> rtc) : _rtc(std::move(rtc)) {}

  // A throw from started() happens inside the coroutine, so it reaches whoever awaits the task.
  QCoro::Task<void> ensureRenderers() override { co_await started().ensureRenderers(); }
  QCoro::Task<std::shared_ptr<CallPeer>> createPeer(std::optional<QJsonArray> iceServers, CallPeerEvents events) override {
    co_return co_await started().createPeer(std::move(iceServers), std::move(events));
  }
  // Renderers exist only once a call asked for them.
  QObject* localRenderer() override { return _media ? _media->localRenderer() : nullptr; }
  QObject* remoteRenderer() override { return _media ? _media->remoteRenderer() : nullptr; }
  void disposeRenderers() override {
    if (_media) _media->disposeRenderers();
  }

 private:
  // Checks availability before building the media object. When it throws, _media stays empty, so
  // the next call asks again instead of remembering the failure.
  CallMedia& started() {
    if (!_media) {
      if (!_rtc->isAvailable()) throw std::runtime_error(kNoCallMedia);
      _media = std::make_shared<WebRtcCallMedia>(_rtc);
    }
    return *_media;
  }

  std::shared_ptr<platform::WebRtc> _rtc;
  std::shared_ptr<CallMedia> _media;
};

}  // namespace

// None where no plug-in published a media stack.
const Provider<CallMedia> callMediaProvider{"callMediaProvider", ProviderScope::App,
                                            [](ProviderContainer& c) -> std::shared_ptr<CallMedia> {
                                              std::shared_ptr<platform::WebRtc> rtc = c.readShared(webRtcProvider);
                                              if (!rtc) return nullptr;
                                              return std::make_shared<DeferredCallMedia>(std::move(rtc));
                                            }};

const Provider<TimerFactory> callTimersProvider{"callTimersProvider", ProviderScope::App,
                                                [](ProviderContainer&) { return eventLoopTimers(); }};

const Provider<CallController> callControllerProvider{
    "callControllerProvider", ProviderScope::App, [](ProviderContainer& c) {
      std::shared_ptr<AuthController> auth = c.readShared(authControllerProvider);
      const CallSession session = callSessionOf(c);
      auto ownUserId = session.ownUserId;
      CallControllerDeps deps;
      deps.repository = session.repository;
      deps.media = c.readShared(callMediaProvider);
      deps.timers = c.readShared(callTimersProvider);
      deps.ownUserId = ownUserId;
      auto controller = std::make_shared<CallController>(std::move(deps));
      // Events are connected before the controller is handed out, so its first user already has
      // one that hears signals.
      controller->listenTo(c.read(realtimeEventsProvider));
      // The controller is the context object, so the connection ends with it and the raw pointer
      // cannot outlive it. Capturing the shared pointer instead would let the connection keep its
      // own receiver alive.
      QObject::connect(auth.get(), &AuthController::stateChanged, controller.get(),
                       [controller = controller.get(), ownUserId] { controller->onSessionChanged(ownUserId()); });
      return controller;
    }};

}  // namespace zelvo
