#pragma once

#include <stdexcept>
#include <string>

namespace zelvo::platform {

// Raised by a platform service when an operation did not happen.
class PlatformError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace zelvo::platform
