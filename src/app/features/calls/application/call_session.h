#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QtGlobal>

#include "core/providers/provider_container.h"

namespace zelvo {

class CallRepository;

// What both call controllers read of the session, as their providers wire it.
struct CallSession {
  // The signed-in user's id; none while nobody is signed in.
  std::function<std::optional<qint64>()> ownUserId;
  // The session's call repository; null while nobody is signed in.
  std::function<std::shared_ptr<CallRepository>()> repository;
};

// Reads the auth controller of c (kept for as long as c lives).
CallSession callSessionOf(ProviderContainer& c);

}  // namespace zelvo
