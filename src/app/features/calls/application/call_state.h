#pragma once

#include <QObject>

namespace zelvo {

class CallPhaseNs {
  Q_GADGET
 public:
  enum class CallPhase { Idle, Dialing, Ringing, Connecting, Active, Ended };
  Q_ENUM(CallPhase)
};
using CallPhase = CallPhaseNs::CallPhase;

struct CallState {
  CallPhase phase = CallPhase::Idle;
};

}  // namespace zelvo
