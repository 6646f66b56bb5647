#pragma once

#include <QString>
#include <memory>
#include <optional>

#include "core/navigation/router.h"
#include "features/auth/application/auth_state.h"

namespace zelvo {

class AuthController;

namespace routes {

// The application's router: these routes, redirected by the session's state
// (always the splash without a session controller).
std::shared_ptr<Router> makeRouter(AuthController* auth);

// Which page shows a path (its query part ignored).
Location match(const QString& path);
// Where a location goes for a session status; none means stay.
std::optional<QString> redirect(AuthStatus status, const QString& path);
// The QML file of a page inside the module.
QString pageSource(const QString& page);

}  // namespace routes

}  // namespace zelvo
