/*
 * Follows one auth controller at a time and turns its state into what a form page reads: a field's
 * error, the banner and the submitting flag. The getters ask the controller again on each read, so
 * the signals only tell the bindings to do so. The page's own check results are kept in a map that
 * a derived form clears and refills on submit.
 */
#include "features/auth/presentation/auth_form_base.h"

#include "features/auth/presentation/auth_form_rules.h"

namespace zelvo {

AuthFormBase::AuthFormBase(QStringList fields, QObject* parent) : QObject(parent), _fields(std::move(fields)) {}

void AuthFormBase::setController(AuthController* controller) {
  if (_controller == controller) return;
  // Otherwise the former controller would go on raising this form's signals.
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

QString AuthFormBase::passwordToggleIcon() const {
  return _passwordHidden ? QStringLiteral("eye-off") : QStringLiteral("eye");
}

void AuthFormBase::togglePasswordHidden() {
  _passwordHidden = !_passwordHidden;
  emit passwordHiddenChanged();
}

QString AuthFormBase::fieldError(const QString& field) const {
  const QString own = _checks.value(field);
  if (!own.isEmpty()) return own;
  return _controller ? AuthFormErrors::serviceError(_controller->state(), field) : QString();
}

bool AuthFormBase::bannerVisible() const {
  return _controller && AuthFormErrors::bannerShown(_controller->state(), _fields);
}

QString AuthFormBase::bannerText() const {
  return _controller ? AuthFormErrors::bannerText(_controller->state(), _fields) : QString();
}

bool AuthFormBase::submitting() const { return _controller && _controller->state().isSubmitting; }

void AuthFormBase::check(const QString& field, const QString& message) {
  // An empty message leaves an earlier entry in place, so clearChecks has to run before each
  // round.
  if (!message.isEmpty()) _checks.insert(field, message);
}

}  // namespace zelvo
