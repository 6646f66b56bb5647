#pragma once

#include <QUrl>

namespace zelvo::platform {

// Opens an address with the system's handler.
class UrlLauncher {
 public:
  static constexpr const char* kServiceId = "zelvo.url_launcher";
  virtual ~UrlLauncher() = default;

  // False when the address was refused (scheme not allowed) or could not be opened.
  virtual bool launch(const QUrl& url) = 0;
};

}  // namespace zelvo::platform
