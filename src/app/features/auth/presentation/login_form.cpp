#include "features/auth/presentation/login_form.h"

#include "core/widgets/overlays/overlays.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/presentation/auth_form_rules.h"

namespace zelvo {

LoginForm::LoginForm(QObject* parent) : AuthFormBase(fields(), parent) {}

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

void LoginForm::submit() {
  // Enter in the password field must not send a second attempt.
  if (!_controller || submitting()) return;
  clearChecks();
  check(QStringLiteral("email"), AuthValidators::email(_email));
  check(QStringLiteral("password"), AuthValidators::loginPassword(_password));
  emit errorsChanged();
  if (!checksPassed()) return;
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
