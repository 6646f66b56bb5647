/*
 * Supplies the application's path table, session redirect and page files to the generic Router.
 * makeRouter bundles the three functions into a Routes value, wrapping redirect so that it reads
 * the session status at the time of each call. The functions keep nothing but constant tables, so
 * their results depend on the arguments alone.
 */
#include "app/routes.h"

#include <QHash>
#include <QPointer>
#include <QRegularExpression>

#include "features/auth/application/auth_controller.h"

namespace zelvo {

const Provider<Router> routerProvider{"routerProvider", ProviderScope::App, [](ProviderContainer& c) {
                                        return routes::makeRouter(&c.read(authControllerProvider));
                                      }};

namespace routes {

std::shared_ptr<Router> makeRouter(AuthController* auth) {
  // The guarded pointer turns null when the controller is destroyed; the callback then reports
  // Unknown, and paths lead to the splash instead of through a dangling pointer.
  QPointer<AuthController> session(auth);
  auto router = std::make_shared<Router>(Routes{
      &match,
      [session](const QString& path) {
        return redirect(session ? session->state().status : AuthStatus::Unknown, path);
      },
      &pageSource,
  });
  // With the router as receiver, the connection ends when the last shared pointer to it goes.
  if (auth) QObject::connect(auth, &AuthController::stateChanged, router.get(), &Router::sessionChanged);
  return router;
}

Location match(const QString& rawPath) {
  const QString path = Router::stripQuery(rawPath);
  static const QList<QPair<QString, QString>> fixed = {
      {"/splash", "SplashScreen"}, {"/login", "LoginScreen"},   {"/register", "RegisterScreen"},
      {"/chats", "HomeScreen"},    {"/search", "SearchScreen"}, {"/profile", "ProfileScreen"},
  };
  // Fixed paths need an exact match, so "/chats" is found here and "/chats/5" goes on to the
  // patterns below.
  for (const auto& [p, page] : fixed)
    if (path == p) return Location{path, page, 0, 0};
  // The path is kept as written while the id is numeric: "/chats/007" gives id 7 with the path
  // "/chats/007".
  static const QRegularExpression conversation(QStringLiteral("^/chats/([0-9]{1,18})$"));
  const auto m = conversation.match(path);
  if (m.hasMatch()) {
    bool ok = false;
    const qint64 id = m.captured(1).toLongLong(&ok);
    if (ok) return Location{path, "ConversationScreen", id, 0};
  }
  // The number is required; a bare "/group-call" ends up as NotFoundPage.
  static const QRegularExpression groupCall(QStringLiteral("^/group-call/([0-9]{1,18})$"));
  const auto g = groupCall.match(path);
  if (g.hasMatch()) {
    bool ok = false;
    const qint64 id = g.captured(1).toLongLong(&ok);
    if (ok) return Location{path, "GroupCallScreen", id, 0};
  }
  return Location{path, "NotFoundPage", 0, 0};
}

// Each target is accepted under the status that produced it, so one hop settles: "/login" signed
// out, "/chats" signed in and "/splash" while unknown all return nothing. A new rule has to keep
// this, or redirects would chase each other.
std::optional<QString> redirect(AuthStatus status, const QString& rawPath) {
  const QString path = Router::stripQuery(rawPath);
  const bool authPage = path == QLatin1String("/login") || path == QLatin1String("/register");
  switch (status) {
    case AuthStatus::Unknown:
      if (path == QLatin1String("/splash")) return std::nullopt;
      return QStringLiteral("/splash");
    case AuthStatus::Authenticated:
      if (authPage || path == QLatin1String("/splash")) return QStringLiteral("/chats");
      return std::nullopt;
    case AuthStatus::Unauthenticated:
      if (authPage) return std::nullopt;
      return QStringLiteral("/login");
  }
  return std::nullopt;
}

QString pageSource(const QString& page) {
  static const QHash<QString, QString> sources = {
      {"SplashScreen", "features/auth/presentation/SplashScreen.qml"},
      {"LoginScreen", "features/auth/presentation/LoginScreen.qml"},
      {"RegisterScreen", "features/auth/presentation/RegisterScreen.qml"},
      {"HomeScreen", "features/chats/presentation/HomeScreen.qml"},
      {"SearchScreen", "features/search/presentation/SearchScreen.qml"},
      {"ProfileScreen", "features/profile/presentation/own/ProfileScreen.qml"},
      {"ConversationScreen", "features/conversation/presentation/feed/ConversationScreen.qml"},
      {"GroupCallScreen", "features/calls/presentation/GroupCallScreen.qml"},
      {"NotFoundPage", "app/NotFoundPage.qml"},
  };
  // The inner lookup is the default for unknown names, so the NotFoundPage row must stay in the
  // table.
  return QStringLiteral("qrc:/qt/qml/Zelvo/") + sources.value(page, sources.value("NotFoundPage"));
}

}  // namespace routes

}  // namespace zelvo
