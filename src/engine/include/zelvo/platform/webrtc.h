#pragma once

#include <QString>

namespace zelvo::platform {

// The media stack for calls. The call features talk to it through their own
// media layer; this is the entry the plug-in publishes.
class WebRtc {
 public:
  static constexpr const char* kServiceId = "zelvo.webrtc";
  virtual ~WebRtc() = default;

  virtual bool isAvailable() const = 0;
  virtual QString backendDescription() const = 0;
};

}  // namespace zelvo::platform
