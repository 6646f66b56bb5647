#include "features/auth/application/auth_controller.h"

#include <QPointer>
#include <QTimer>

#include "core/network/api_client.h"
#include "core/widgets/overlays/overlays.h"
#include "features/auth/data/auth_repository.h"

namespace zelvo {

const Provider<AuthController> authControllerProvider{
    "authControllerProvider", ProviderScope::App,
    [](ProviderContainer& c) { return std::make_shared<AuthController>(c); }};

namespace {

QCoro::Task<void> clearInBackground(std::shared_ptr<AuthRepository> repository) {
  try {
    co_await repository->clearToken();
  } catch (...) {
    // The session is over either way; the next start finds the token and
    // the service rejects it again.
  }
}

}  // namespace

AuthController::AuthController(ProviderContainer& container, QObject* parent)
    : QObject(parent), _container(container), _repository(container.readShared(authRepositoryProvider)) {
  QPointer<AuthController> self(this);
  container.read(apiClientProvider).setOnUnauthorized([self] {
    if (self) self->onUnauthorized();
  });
  // After construction, so whoever created the controller sees every change.
  QTimer::singleShot(0, this, [this] { _restore(); });
}

void AuthController::setState(AuthState next) {
  const bool open = next.status == AuthStatus::Authenticated && next.user.has_value();
  const bool sameUser = open && _sessionUserId && next.user->id == *_sessionUserId;
  if (_sessionUserId && !sameUser) {
    _sessionUserId.reset();
    // Not now: the caller may be one of the per-user objects.
    if (!open) scheduleSessionDrop();
  }
  if (open && !sameUser) {
    // Nothing made before this user's session may reach it.
    dropSessionNow();
    _sessionUserId = next.user->id;
  }
  _state = std::move(next);
  emit stateChanged();
}

void AuthController::scheduleSessionDrop() {
  _dropPending = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (_dropPending) dropSessionNow();
      },
      Qt::QueuedConnection);
}

void AuthController::dropSessionNow() {
  _dropPending = false;
  _container.dropSession();
}

QCoro::Task<void> AuthController::_restore() {
  QPointer<AuthController> self(this);
  auto repository = _repository;
  std::optional<User> user;
  try {
    user = co_await repository->currentUser();
  } catch (...) {
    user.reset();
  }
  if (!self) co_return;
  // A 401 to "/me" has signed out already.
  if (_state.status != AuthStatus::Unknown) co_return;
  setState(user ? AuthState::signedIn(std::move(*user)) : AuthState::signedOut());
}

QCoro::Task<void> AuthController::login(QString email, QString password) {
  auto repository = _repository;
  return submit([repository, email = email.trimmed(), password] { return repository->login(email, password); });
}

QCoro::Task<void> AuthController::registerUser(QString email, QString name, QString password, QString username) {
  auto repository = _repository;
  return submit([repository, email = email.trimmed(), name = name.trimmed(), password, username = username.trimmed()] {
    return repository->registerUser(email, name, password, username);
  });
}

QString AuthController::notRememberedText() {
  return QStringLiteral("Вход выполнен, но не будет запомнен: системное хранилище не сохранило данные входа. "
                        "При следующем запуске войдите снова.");
}

QCoro::Task<void> AuthController::submit(std::function<QCoro::Task<SignIn>()> request) {
  QPointer<AuthController> self(this);
  setState(_state.copyWith(true));
  std::optional<SignIn> done;
  std::optional<ApiException> failure;
  try {
    done = co_await request();
  } catch (const ApiException& e) {
    failure = e;
  } catch (...) {
    // A reply without a usable token and user: the user still needs to
    // hear that it did not work.
    failure = ApiException(ApiException::genericText());
  }
  if (!self) co_return;
  if (!done) {
    setState(AuthState::failed(std::move(*failure)));
    co_return;
  }
  const bool remembered = done->remembered;
  setState(AuthState::signedIn(std::move(done->user), remembered));
  if (!remembered) {
    if (Overlays* overlays = Overlays::instance()) overlays->showSnackBar(notRememberedText());
  }
}

QCoro::Task<void> AuthController::logout() {
  QPointer<AuthController> self(this);
  auto repository = _repository;
  try {
    co_await repository->logout();
  } catch (const ApiException&) {
    // Signed out locally whatever the service says.
  }
  co_await repository->clearToken();
  if (!self) co_return;
  setState(AuthState::signedOut());
}

void AuthController::startLogout() {
  [](QPointer<AuthController> self) -> QCoro::Task<void> {
    try {
      if (self) co_await self->logout();
    } catch (...) {
      // The store failed: still signed in, and the button can be pressed again.
    }
  }(this);
}

void AuthController::onUnauthorized() {
  clearInBackground(_repository);
  setState(AuthState::signedOut());
}

void AuthController::updateUser(User user) {
  // A save that finishes after its user signed out must not bring them back.
  if (_state.status != AuthStatus::Authenticated || !_state.user || _state.user->id != user.id) return;
  setState(_state.copyWith(std::nullopt, std::move(user)));
}

QString AuthController::statusName() const {
  switch (_state.status) {
    case AuthStatus::Unknown: return QStringLiteral("unknown");
    case AuthStatus::Authenticated: return QStringLiteral("authenticated");
    case AuthStatus::Unauthenticated: return QStringLiteral("unauthenticated");
  }
  return {};
}

QVariant AuthController::userValue() const {
  if (!_state.user) return {};
  return QVariant::fromValue(*_state.user);
}

}  // namespace zelvo
