/*
 * Publishes one shared DeferredWebRtc to the registrar's services, under the platform::WebRtc
 * interface type.
 */
#include "webrtc/webrtc_plugin.h"

#include "webrtc/deferred_webrtc.h"
#include "zelvo/engine/engine.h"

void WebRtcPluginRegisterWithRegistrar(zelvo::engine::PluginRegistrar* registrar) {
  registrar->services().publish<zelvo::platform::WebRtc>(std::make_shared<zelvo::webrtc::DeferredWebRtc>());
}
