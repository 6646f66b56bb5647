#pragma once

#include <QObject>
#include <functional>

#include "core/providers/provider_container.h"
#include "features/calls/application/call_state.h"

namespace zelvo {

class CallController;

// Brings the window to the front whenever a call starts ringing.
class DesktopCallAttention : public QObject {
 public:
  DesktopCallAttention(CallController& calls, std::function<void()> bringToFront);

 private:
  CallPhase _phase;
};

extern const Provider<DesktopCallAttention> desktopCallAttentionProvider;

}  // namespace zelvo
