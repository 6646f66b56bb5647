#pragma once

#include <QString>
#include <optional>

#include "zelvo/platform/platform_error.h"

namespace zelvo::test {

// A fake's armed failure: thrown once as the platform would, then disarmed.
[[noreturn]] inline void throwArmed(std::optional<QString>& failure) {
  const QString message = *failure;
  failure.reset();
  throw platform::PlatformError(message.toStdString());
}

}  // namespace zelvo::test
