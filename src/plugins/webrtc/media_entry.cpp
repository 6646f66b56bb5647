/*
 * Implements the library's C entry point by constructing the GStreamer-based stack on the heap.
 */
#include "webrtc/media_library.h"

#include "webrtc/gst_webrtc.h"

zelvo::platform::WebRtc* ZelvoWebRtcMediaCreate() { return new zelvo::webrtc::GstWebRtc(); }
