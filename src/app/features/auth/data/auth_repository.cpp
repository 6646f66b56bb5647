/*
 * Runs the account requests against the service and keeps the stored token in line with their
 * outcome. Login and registration build a JSON body, post it through signIn and end in
 * _persistFromAuthResponse, which checks the reply before it stores the token. The restore goes
 * the other way: it reads the token first and asks the service only if there is one.
 */
#include "features/auth/data/auth_repository.h"

#include <QJsonValue>
#include <QSysInfo>
#include <stdexcept>

#include "core/network/api_client.h"
#include "core/network/api_exception.h"
#include "core/storage/token_storage.h"

namespace zelvo {

const Provider<AuthRepository> authRepositoryProvider{
    "authRepositoryProvider", ProviderScope::App, [](ProviderContainer& c) {
      return std::make_shared<AuthRepository>(c.readShared(apiClientProvider), c.readShared(tokenStorageProvider));
    }};

namespace {

// A sign-in reply the client cannot use; deliberately says nothing of its
// content, which holds the token.
class AuthReplyError : public std::runtime_error {
 public:
  // Not an ApiException, so AuthController::submit takes it in its catch-all and shows the generic
  // text instead of this one.
  explicit AuthReplyError(const char* what) : std::runtime_error(what) {}
};

// Waits for a request whose reply is not read.
QCoro::Task<void> replyNotRead(QCoro::Task<QJsonObject> request) { co_await request; }

}  // namespace

AuthRepository::AuthRepository(std::shared_ptr<ApiClient> api, std::shared_ptr<TokenStorage> tokens)
    : _api(std::move(api)), _tokens(std::move(tokens)) {}

// The system is chosen at compile time; outside the three named ones the kernel type stands in, so
// FreeBSD gives "freebsd (zelvo)".
QString AuthRepository::_deviceName() {
#if defined(Q_OS_WIN)
  const QString os = QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
  const QString os = QStringLiteral("macos");
#elif defined(Q_OS_LINUX)
  const QString os = QStringLiteral("linux");
#else
  const QString os = QSysInfo::kernelType();
#endif
  return os + QStringLiteral(" (zelvo)");
}

QCoro::Task<std::optional<User>> AuthRepository::currentUser() {
  // Local copies keep both objects alive across the suspensions, even if the repository goes away
  // meanwhile.
  auto api = _api;
  auto tokens = _tokens;
  const std::optional<QString> token = co_await tokens->read();
  if (!token) co_return std::nullopt;
  // C++ forbids co_await inside a catch handler, so the flag carries the 401 out to where the
  // token can be cleared.
  bool rejected = false;
  try {
    const QString path = QStringLiteral("/me");
    const QJsonObject body = co_await api->get(path);
    const QJsonValue data = body.value(QStringLiteral("data"));
    // A successful reply without a "data" object counts as no user, but the token stays stored.
    if (!data.isObject()) co_return std::nullopt;
    co_return User::fromJson(data.toObject());
  } catch (const ApiException& e) {
    // Only the service saying the token is no good removes it; being
    // offline must not sign the user out for good.
    rejected = e.statusCode() == 401;
  }
  if (rejected) co_await tokens->clear();
  co_return std::nullopt;
}

// The bodies are built outside the coroutines: GCC 12 mishandles brace
// lists and string literals inside a coroutine frame.
QJsonObject AuthRepository::loginBody(const QString& email, const QString& password) {
  QJsonObject body;
  body.insert(QStringLiteral("email"), email);
  body.insert(QStringLiteral("password"), password);
  body.insert(QStringLiteral("device_name"), _deviceName());
  return body;
}

QJsonObject AuthRepository::registerBody(const QString& email, const QString& name, const QString& password,
                                         const QString& username) {
  QJsonObject body;
  body.insert(QStringLiteral("name"), name);
  body.insert(QStringLiteral("username"), username);
  body.insert(QStringLiteral("email"), email);
  body.insert(QStringLiteral("password"), password);
  body.insert(QStringLiteral("device_name"), _deviceName());
  // Fixed to true: no argument of registerUser feeds it.
  body.insert(QStringLiteral("accepted"), true);
  return body;
}

QCoro::Task<SignIn> AuthRepository::login(QString email, QString password) {
  return signIn(QStringLiteral("/auth/login"), loginBody(email, password));
}

QCoro::Task<SignIn> AuthRepository::registerUser(QString email, QString name, QString password, QString username) {
  return signIn(QStringLiteral("/auth/register"), registerBody(email, name, password, username));
}

// Uses the repository again after the post resumes, so the repository must outlive the call;
// AuthController::submit ensures this with a request closure that holds a shared pointer.
QCoro::Task<SignIn> AuthRepository::signIn(QString path, QJsonObject body) {
  auto api = _api;
  const QJsonObject reply = co_await api->post(path, body);
  co_return co_await _persistFromAuthResponse(reply);
}

// Ends the session on the service only. The stored token stays until clearToken, which
// AuthController::logout calls next even when this throws ApiException.
QCoro::Task<void> AuthRepository::logout() { return replyNotRead(_api->post(QStringLiteral("/auth/logout"))); }

QCoro::Task<void> AuthRepository::forgotPassword(QString email) {
  QJsonObject body;
  body.insert(QStringLiteral("email"), email);
  return replyNotRead(_api->post(QStringLiteral("/auth/forgot-password"), body));
}

QCoro::Task<void> AuthRepository::clearToken() {
  auto tokens = _tokens;
  co_await tokens->clear();
}

// Every check comes before keep, so a throw here leaves the store untouched. A token that is a
// number or an empty string is refused like a missing one.
QCoro::Task<SignIn> AuthRepository::_persistFromAuthResponse(QJsonObject body) {
  const QJsonValue token = body.value(QStringLiteral("token"));
  if (!token.isString() || token.toString().isEmpty()) throw AuthReplyError("sign-in reply without a token");
  const QJsonValue userValue = body.value(QStringLiteral("user"));
  if (!userValue.isObject()) throw AuthReplyError("sign-in reply without a user");
  std::optional<User> user = User::fromJson(userValue.toObject());
  if (!user) throw AuthReplyError("sign-in reply with an unreadable user");
  auto tokens = _tokens;
  // A false result is no failure: the sign-in still completes, and AuthController tells the user
  // that it will not be remembered.
  const bool remembered = co_await tokens->keep(token.toString());
  co_return SignIn{std::move(*user), remembered};
}

}  // namespace zelvo
