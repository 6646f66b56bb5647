#include "features/auth/presentation/login_form.h"

#include "core/widgets/overlays.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/presentation/auth_form_rules.h"

namespace zelvo {

LoginForm::LoginForm(QObject* parent) : QObject(parent) {}

void LoginForm::setController(AuthController* controller) {
  if (_controller == controller) return;
  disconnect(_watch);
  _controller = controller;
  if (_controller) {
    _watch = connect(_controller, &AuthController::stateChanged, this, [this] {
      emit errorsChanged();
      emit stateChanged();
    });
  }
  emit controllerChanged();
  emit errorsChanged();
  emit stateChanged();
}

void LoginForm::setEmail(const QString& email) {
  if (_email == email) return;
  _email = email;
  emit emailChanged();
}

void LoginForm::setPassword(const QString& password) {
  if (_password == password) return;
  _password = password;
  emit passwordChanged();
}

QString LoginForm::passwordToggleIcon() const {
  return _passwordHidden ? QStringLiteral("eye-off") : QStringLiteral("eye");
}

void LoginForm::togglePasswordHidden() {
  _passwordHidden = !_passwordHidden;
  emit passwordHiddenChanged();
}

QString LoginForm::fieldError(const QString& field) const {
  const QString own = _checks.value(field);
  if (!own.isEmpty()) return own;
  return _controller ? AuthFormErrors::serviceError(_controller->state(), field) : QString();
}

bool LoginForm::bannerVisible() const {
  return _controller && AuthFormErrors::bannerShown(_controller->state(), fields());
}

QString LoginForm::bannerText() const {
  return _controller ? AuthFormErrors::bannerText(_controller->state(), fields()) : QString();
}

bool LoginForm::submitting() const { return _controller && _controller->state().isSubmitting; }

void LoginForm::submit() {
  // Enter in the password field must not send a second attempt.
  if (!_controller || submitting()) return;
  _checks.clear();
  const QString emailCheck = AuthValidators::email(_email);
  const QString passwordCheck = AuthValidators::loginPassword(_password);
  if (!emailCheck.isEmpty()) _checks.insert(QStringLiteral("email"), emailCheck);
  if (!passwordCheck.isEmpty()) _checks.insert(QStringLiteral("password"), passwordCheck);
  emit errorsChanged();
  if (!_checks.isEmpty()) return;
  emit leaveFields();
  _controller->login(_email, _password);
}

void LoginForm::sendPasswordReset(const QString& result) {
  const QString email = result.trimmed();
  if (email.isEmpty() || !_controller) return;
  runReset(email);
}

QCoro::Task<void> LoginForm::runReset(QString email) {
  QPointer<LoginForm> self(this);
  try {
    QPointer<AuthController> controller = _controller;
    if (controller) co_await controller->repository().forgotPassword(email);
  } catch (...) {
    // The same notice either way: it must not tell whether the address exists.
  }
  // Only while the sign-in page is still shown.
  if (!self) co_return;
  Overlays::instance()->showSnackBar(QString::fromUtf8(kResetNotice));
  emit resetFinished();
}

}  // namespace zelvo
