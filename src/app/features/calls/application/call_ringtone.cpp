/*
 * Turns phase changes of the call controller into calls of two callbacks, which the provider binds
 * to the sound service through a weak pointer. The constructor subscribes and then applies the
 * current phase, so a call already ringing is heard at once.
 */
#include "features/calls/application/call_ringtone.h"

#include "core/audio/sound_service.h"
#include "features/calls/application/call_controller.h"

namespace zelvo {

CallRingtone::CallRingtone(CallController& calls, std::function<void(QString)> startRing,
                           std::function<void()> stopRing)
    : _startRing(std::move(startRing)), _stopRing(std::move(stopRing)) {
  connect(&calls, &CallController::stateChanged, this, [this, &calls] { follow(calls.state().phase); });
  follow(calls.state().phase);
}

CallRingtone::~CallRingtone() {
  if (_stopRing) _stopRing();
}

void CallRingtone::follow(CallPhase phase) {
  // _phase starts empty, so the first call passes even for Idle and stops the ring. Muting later
  // changes the state but not the phase, and ends here.
  if (_phase == phase) return;
  _phase = phase;
  if (phase == CallPhase::Ringing) _startRing(QStringLiteral("incoming"));
  else if (phase == CallPhase::Dialing) _startRing(QStringLiteral("outgoing"));
  else _stopRing();
}

const Provider<CallRingtone> callRingtoneProvider{
    "callRingtoneProvider", ProviderScope::App, [](ProviderContainer& c) {
      std::weak_ptr<SoundService> sound = c.readShared(soundServiceProvider);
      return std::make_shared<CallRingtone>(
          c.read(callControllerProvider),
          [sound](QString kind) {
            if (auto s = sound.lock()) s->startRing(kind);
          },
          [sound] {
            if (auto s = sound.lock()) s->stopRing();
          });
    }};

}  // namespace zelvo
