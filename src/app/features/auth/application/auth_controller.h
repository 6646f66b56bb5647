#pragma once

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/providers/provider_container.h"
#include "features/auth/application/auth_state.h"

namespace zelvo {

class AuthRepository;
struct SignIn;

// The session: restores it from the stored token at start, signs in,
// registers and signs out, and ends it on any 401. Per-user providers (the
// session scope of the container) are dropped whenever the session ends or
// another user's begins.
class AuthController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("created by the application")
  // "unknown", "authenticated" or "unauthenticated".
  Q_PROPERTY(QString status READ statusName NOTIFY stateChanged)
  Q_PROPERTY(bool isSubmitting READ isSubmitting NOTIFY stateChanged)
  // The signed-in User, or null.
  Q_PROPERTY(QVariant user READ userValue NOTIFY stateChanged)
 public:
  explicit AuthController(ProviderContainer& container, QObject* parent = nullptr);

  const AuthState& state() const { return _state; }
  // Replaces the state whole and tells the watchers.
  void setState(AuthState state);

  // None of these three fail: the outcome is in the state.
  QCoro::Task<void> login(QString email, QString password);
  QCoro::Task<void> registerUser(QString email, QString name, QString password, QString username);
  // The state changes once the request has ended; throws PlatformError when
  // the token store fails, and the state then stays as it was.
  QCoro::Task<void> logout();
  // Signs out at once; the token is cleared in the background.
  void onUnauthorized();
  // After the own profile was saved; ignored once that user's session is over.
  void updateUser(User user);

  // Sign-out from a button: never throws into the event loop.
  Q_INVOKABLE void startLogout();

  AuthRepository& repository() { return *_repository; }
  ProviderContainer& container() { return _container; }

  QString statusName() const;
  bool isSubmitting() const { return _state.isSubmitting; }
  QVariant userValue() const;

  // Said after a sign-in whose token the secure store did not take.
  static QString notRememberedText();

 signals:
  void stateChanged();

 private:
  QCoro::Task<void> _restore();
  QCoro::Task<void> submit(std::function<QCoro::Task<SignIn>()> request);
  void scheduleSessionDrop();
  void dropSessionNow();

  ProviderContainer& _container;
  std::shared_ptr<AuthRepository> _repository;
  AuthState _state;
  // The user whose per-user providers may exist.
  std::optional<qint64> _sessionUserId;
  bool _dropPending = false;
};

extern const Provider<AuthController> authControllerProvider;

}  // namespace zelvo
