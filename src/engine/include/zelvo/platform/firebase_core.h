#pragma once

namespace zelvo::platform {

// Firebase core: registered with the others, never called by the application.
class FirebaseCore {
 public:
  static constexpr const char* kServiceId = "zelvo.firebase_core";
  virtual ~FirebaseCore() = default;
  virtual bool isConfigured() const = 0;
};

}  // namespace zelvo::platform
