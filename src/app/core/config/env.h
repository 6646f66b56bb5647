#pragma once

#include <QString>

namespace zelvo {

// Settings of the build.
class Env {
 public:
  // The service's base URL (scheme, host and port), no trailing slash. The
  // build sets it; the environment variable of the same name overrides it so
  // the run script and tests can point the client at the local service.
  static QString apiBaseUrl();
};

}  // namespace zelvo
