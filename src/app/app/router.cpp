/*
 * Turns paths into a stack of pages and keeps that stack in line with the session status. Both go
 * and push clean the path, ask redirect about it with the current status, and let make match it
 * and hand out a key. The stack is changed before pagesChanged and navigated are emitted, so
 * handlers read the new state. A change of the session state runs the redirect again on the top
 * entry.
 */
#include "app/router.h"

#include <QRegularExpression>
#include <QVariantMap>

#include "features/auth/application/auth_controller.h"

namespace zelvo {

const Provider<Router> routerProvider{"routerProvider", ProviderScope::App, [](ProviderContainer& c) {
                                        return std::make_shared<Router>(&c.read(authControllerProvider));
                                      }};

namespace {

// Cuts at the first question mark, then drops one trailing slash: "/chats/?tab=1" becomes
// "/chats". A lone "/" is kept, so the root does not turn into an empty path.
QString stripQuery(const QString& path) {
  const qsizetype q = path.indexOf(QLatin1Char('?'));
  QString p = q >= 0 ? path.left(q) : path;
  if (p.size() > 1 && p.endsWith(QLatin1Char('/'))) p.chop(1);
  return p;
}

}  // namespace

Router::Router(AuthController* auth, QObject* parent) : QObject(parent), _auth(auth) {
  if (_auth) {
    // The counter is raised and announced before the redirect runs, so it counts every state
    // change, including those that leave the page alone.
    connect(_auth, &AuthController::stateChanged, this, [this] {
      ++_refreshCount;
      emit refreshCountChanged();
      refresh();
    });
  }
  // The first location passes the redirect as well: a session already authenticated at this point
  // starts on "/chats", not on the splash.
  go(QString::fromLatin1(kInitialLocation));
}

Location Router::match(const QString& rawPath) {
  const QString path = stripQuery(rawPath);
  static const QList<QPair<QString, QString>> fixed = {
      {"/splash", "SplashScreen"}, {"/login", "LoginScreen"},   {"/register", "RegisterScreen"},
      {"/chats", "HomeScreen"},    {"/search", "SearchScreen"}, {"/profile", "ProfileScreen"},
  };
  for (const auto& [p, page] : fixed)
    if (path == p) return Location{path, page, 0, 0};
  // Eighteen digits always fit a qint64, so the conversion cannot overflow. "/chats/42" yields id
  // 42, while a number of nineteen digits falls through to NotFoundPage.
  static const QRegularExpression conversation(QStringLiteral("^/chats/([0-9]{1,18})$"));
  const auto m = conversation.match(path);
  if (m.hasMatch()) {
    bool ok = false;
    const qint64 id = m.captured(1).toLongLong(&ok);
    if (ok) return Location{path, "ConversationScreen", id, 0};
  }
  static const QRegularExpression groupCall(QStringLiteral("^/group-call/([0-9]{1,18})$"));
  const auto g = groupCall.match(path);
  if (g.hasMatch()) {
    bool ok = false;
    const qint64 id = g.captured(1).toLongLong(&ok);
    if (ok) return Location{path, "GroupCallScreen", id, 0};
  }
  return Location{path, "NotFoundPage", 0, 0};
}

// While the status is unknown everything waits on the splash; signed in, the splash and the two
// sign-in pages lead to the chats; signed out, only those two pages are reachable.
std::optional<QString> Router::redirect(AuthStatus status, const QString& rawPath) {
  const QString path = stripQuery(rawPath);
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

QString Router::pageSource(const QString& page) {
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
  // A page name missing from the table gets the file of NotFoundPage, so the result always names a
  // file.
  return QStringLiteral("qrc:/qt/qml/Zelvo/") + sources.value(page, sources.value("NotFoundPage"));
}

QVariantList Router::pages() const {
  QVariantList out;
  for (const Location& l : _stack) {
    out.append(QVariantMap{{"path", l.path}, {"page", l.page}, {"id", l.id}, {"key", l.key},
                           {"source", pageSource(l.page)}});
  }
  return out;
}

QString Router::location() const { return _stack.isEmpty() ? QString() : _stack.last().path; }

// Without a controller the status stays Unknown, which sends every path to the splash.
AuthStatus Router::status() const { return _auth ? _auth->state().status : AuthStatus::Unknown; }

Location Router::make(const QString& path) {
  Location l = match(path);
  // match leaves the key at 0; the counter starts at 1 and never repeats a value, so the same path
  // opened twice makes two distinct entries.
  l.key = _nextKey++;
  return l;
}

void Router::go(const QString& path) {
  QString target = stripQuery(path);
  // A redirect's own target is checked again, but never more than a few hops.
  for (int hops = 0; hops < 4; ++hops) {
    // Signed out, "/splash" becomes "/login" on the first hop, and the second finds nothing to
    // change and stops.
    const auto next = redirect(status(), target);
    if (!next || *next == target) break;
    target = *next;
  }
  // The whole stack is replaced by one entry with a fresh key, even when the target is the page
  // already shown.
  _stack = {make(target)};
  emit pagesChanged();
  emit navigated(QStringLiteral("replace"));
}

void Router::push(const QString& path) {
  const QString target = stripQuery(path);
  // A push that would be redirected must not leave the old pages underneath, so it is turned into
  // a replacement; go works out the target itself.
  if (redirect(status(), target)) {
    go(target);
    return;
  }
  _stack.append(make(target));
  emit pagesChanged();
  emit navigated(QStringLiteral("push"));
}

void Router::pop() {
  // The first page is never removed, so the stack cannot become empty again.
  if (_stack.size() <= 1) return;
  _stack.removeLast();
  emit pagesChanged();
  emit navigated(QStringLiteral("pop"));
}

void Router::refresh() {
  if (_stack.isEmpty()) return;
  // Only the top entry is tested. If the session ends on "/chats/42", the whole stack gives way to
  // "/login"; if the top may stay, the entries below it stay too.
  if (redirect(status(), _stack.last().path)) go(_stack.last().path);
}

}  // namespace zelvo
