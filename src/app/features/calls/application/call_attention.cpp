/*
 * Watches the call controller's state and calls a given function when the phase turns to ringing;
 * the app-wide provider passes one that raises the desktop window if its service exists.
 */
#include "features/calls/application/call_attention.h"

#include "core/desktop/desktop_window_service.h"
#include "features/calls/application/call_controller.h"

namespace zelvo {

DesktopCallAttention::DesktopCallAttention(CallController& calls, std::function<void()> bringToFront)
    : _phase(calls.state().phase) {
  connect(&calls, &CallController::stateChanged, this, [this, &calls, bringToFront = std::move(bringToFront)] {
    const CallPhase phase = calls.state().phase;
    // stateChanged also comes for changes within one phase, which must not raise the window again.
    if (phase == _phase) return;
    _phase = phase;
    if (phase == CallPhase::Ringing && bringToFront) bringToFront();
  });
}

const Provider<DesktopCallAttention> desktopCallAttentionProvider{
    "desktopCallAttentionProvider", ProviderScope::App, [](ProviderContainer& c) {
      return std::make_shared<DesktopCallAttention>(c.read(callControllerProvider), [] {
        if (auto* service = desktopWindowService()) service->bringToFront();
      });
    }};

}  // namespace zelvo
