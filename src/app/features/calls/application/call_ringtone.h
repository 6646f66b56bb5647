#pragma once

#include <QObject>
#include <functional>
#include <optional>

#include "core/providers/provider_container.h"
#include "features/calls/application/call_state.h"

namespace zelvo {

class CallController;

// Follows the call's phase with the ring tones: "incoming" while ringing,
// "outgoing" while dialing, silence otherwise and once it goes.
class CallRingtone : public QObject {
 public:
  CallRingtone(CallController& calls, std::function<void(QString)> startRing, std::function<void()> stopRing);
  ~CallRingtone() override;

 private:
  void follow(CallPhase phase);

  std::function<void(QString)> _startRing;
  std::function<void()> _stopRing;
  std::optional<CallPhase> _phase;
};

extern const Provider<CallRingtone> callRingtoneProvider;

}  // namespace zelvo
