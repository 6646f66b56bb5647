#pragma once

// The GStreamer half of the media stack is a library of its own, opened by
// the plug-in with the first call: GStreamer and libnice stay out of the
// process until then. It exports one C entry point that makes the stack.

#include "plugin_export.h"

namespace zelvo::platform { class WebRtc; }

#define ZELVO_WEBRTC_MEDIA_ENTRY "ZelvoWebRtcMediaCreate"

// A new media stack, owned by the caller; never null.
extern "C" ZELVO_PLUGIN_EXPORT zelvo::platform::WebRtc* ZelvoWebRtcMediaCreate();
using ZelvoWebRtcMediaCreateFn = zelvo::platform::WebRtc* (*)();
