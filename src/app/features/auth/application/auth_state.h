#pragma once

#include <QMetaType>
#include <optional>

#include "core/models/user.h"
#include "core/network/api_exception.h"

namespace zelvo {

// unknown: the restore is still running.
enum class AuthStatus { Unknown, Authenticated, Unauthenticated };

// The session: replaced whole on every change.
struct AuthState {
  AuthStatus status = AuthStatus::Unknown;
  std::optional<User> user;
  // A sign-in or registration request is under way.
  bool isSubmitting = false;
  // Why the last sign-in or registration failed.
  std::optional<ApiException> error;
  // False for a session whose token the secure store did not take: it ends
  // with this run.
  bool remembered = true;

  // Same status; the given user and flag where given. Never carries the
  // error over, and cannot remove the user.
  AuthState copyWith(std::optional<bool> submitting = std::nullopt, std::optional<User> newUser = std::nullopt) const {
    AuthState next;
    next.status = status;
    next.user = newUser ? std::move(newUser) : user;
    next.isSubmitting = submitting.value_or(isSubmitting);
    next.remembered = remembered;
    return next;
  }

  static AuthState signedOut() {
    return AuthState{AuthStatus::Unauthenticated, std::nullopt, false, std::nullopt, true};
  }
  static AuthState signedIn(User u, bool remembered = true) {
    return AuthState{AuthStatus::Authenticated, std::move(u), false, std::nullopt, remembered};
  }
  static AuthState failed(ApiException e) {
    return AuthState{AuthStatus::Unauthenticated, std::nullopt, false, std::move(e), true};
  }
};

}  // namespace zelvo
