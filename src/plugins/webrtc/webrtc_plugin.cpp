#include "webrtc/webrtc_plugin.h"

#include "zelvo/engine/engine.h"
#include "zelvo/platform/webrtc.h"

namespace {

class PendingWebRtc final : public zelvo::platform::WebRtc {
 public:
  bool isAvailable() const override { return false; }
  QString backendDescription() const override { return QStringLiteral("no media back end in this build"); }
};

}  // namespace

void WebRtcPluginRegisterWithRegistrar(zelvo::engine::PluginRegistrar* registrar) {
  registrar->services().publish<zelvo::platform::WebRtc>(std::make_shared<PendingWebRtc>());
}
