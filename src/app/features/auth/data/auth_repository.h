#pragma once

#include <QJsonObject>
#include <QString>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/models/user.h"
#include "core/providers/provider_container.h"

namespace zelvo {

class ApiClient;
class TokenStorage;

// A sign-in or registration that the service accepted.
struct SignIn {
  User user;
  // False when the secure store did not take the token: the session holds
  // for this run, and the next start asks to sign in again.
  bool remembered = true;
};

// Sign-in, registration, sign-out and the session restore against the
// service, and the token they leave in the store.
class AuthRepository {
 public:
  AuthRepository(std::shared_ptr<ApiClient> api, std::shared_ptr<TokenStorage> tokens);

  // The signed-in user of the stored token; nothing without a token or when
  // the service cannot tell. A 401 also clears the token; any other failure
  // leaves it for the next start.
  QCoro::Task<std::optional<User>> currentUser();

  // Both throw ApiException for failures of the exchange and another error
  // for a reply without a usable token and user. A store that fails to
  // take the token fails neither.
  QCoro::Task<SignIn> login(QString email, QString password);
  QCoro::Task<SignIn> registerUser(QString email, QString name, QString password, QString username);

  // Throws ApiException.
  QCoro::Task<void> logout();
  QCoro::Task<void> forgotPassword(QString email);
  // Throws PlatformError when the store fails.
  QCoro::Task<void> clearToken();

  TokenStorage& tokens() { return *_tokens; }

 private:
  // "<os> (zelvo)"; "windows (zelvo)" on Windows.
  static QString _deviceName();
  // The user first, so a reply with a token but no usable user stores nothing.
  QCoro::Task<SignIn> _persistFromAuthResponse(QJsonObject body);
  QCoro::Task<SignIn> signIn(QString path, QJsonObject body);
  static QJsonObject loginBody(const QString& email, const QString& password);
  static QJsonObject registerBody(const QString& email, const QString& name, const QString& password,
                                  const QString& username);

  std::shared_ptr<ApiClient> _api;
  std::shared_ptr<TokenStorage> _tokens;
};

extern const Provider<AuthRepository> authRepositoryProvider;

}  // namespace zelvo
