#pragma once

#include <QMetaType>
#include <optional>

#include "core/models/user.h"

namespace zelvo {

enum class AuthStatus { Unknown, Authenticated, Unauthenticated };

// The session: replaced whole on every change.
struct AuthState {
  AuthStatus status = AuthStatus::Unknown;
  std::optional<User> user;
  bool isSubmitting = false;
  std::optional<QString> errorMessage;
};

}  // namespace zelvo
