#include "features/auth/presentation/register_form.h"

#include "core/config/env.h"
#include "core/providers/platform_providers.h"
#include "core/util/open_external_url.h"
#include "features/auth/presentation/auth_form_rules.h"

namespace zelvo {

RegisterForm::RegisterForm(QObject* parent) : QObject(parent) {}

void RegisterForm::setController(AuthController* controller) {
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

void RegisterForm::setName(const QString& v) {
  if (_name == v) return;
  _name = v;
  emit inputChanged();
}

void RegisterForm::setUsername(const QString& v) {
  if (_username == v) return;
  _username = v;
  emit inputChanged();
}

void RegisterForm::setEmail(const QString& v) {
  if (_email == v) return;
  _email = v;
  emit inputChanged();
}

void RegisterForm::setPassword(const QString& v) {
  if (_password == v) return;
  _password = v;
  emit inputChanged();
}

void RegisterForm::setConsent(bool consent) {
  if (_consent == consent) return;
  _consent = consent;
  emit consentChanged();
  emit stateChanged();
}

QString RegisterForm::passwordToggleIcon() const {
  return _passwordHidden ? QStringLiteral("eye-off") : QStringLiteral("eye");
}

void RegisterForm::togglePasswordHidden() {
  _passwordHidden = !_passwordHidden;
  emit passwordHiddenChanged();
}

QString RegisterForm::consentText() {
  return QStringLiteral(
      "Я принимаю <a href=\"terms\">пользовательское соглашение</a> и даю согласие на обработку персональных "
      "данных в соответствии с <a href=\"privacy\">политикой конфиденциальности</a>.");
}

QUrl RegisterForm::termsUrl() { return QUrl(Env::apiBaseUrl() + QStringLiteral("/terms")); }
QUrl RegisterForm::privacyUrl() { return QUrl(Env::apiBaseUrl() + QStringLiteral("/privacy")); }

bool RegisterForm::openLink(const QString& link) {
  QUrl url;
  if (link == QLatin1String("terms")) url = termsUrl();
  else if (link == QLatin1String("privacy")) url = privacyUrl();
  else return false;
  if (!isExternalScheme(url)) return false;
  if (_controller) {
    if (auto launcher = _controller->container().readShared(urlLauncherProvider)) return launcher->launch(url);
  }
  return openExternalUrl(url);
}

QString RegisterForm::fieldError(const QString& field) const {
  const QString own = _checks.value(field);
  if (!own.isEmpty()) return own;
  return _controller ? AuthFormErrors::serviceError(_controller->state(), field) : QString();
}

bool RegisterForm::bannerVisible() const {
  return _controller && AuthFormErrors::bannerShown(_controller->state(), fields());
}

QString RegisterForm::bannerText() const {
  return _controller ? AuthFormErrors::bannerText(_controller->state(), fields()) : QString();
}

bool RegisterForm::submitting() const { return _controller && _controller->state().isSubmitting; }

void RegisterForm::check(const QString& field, const QString& message) {
  if (!message.isEmpty()) _checks.insert(field, message);
}

void RegisterForm::submit() {
  if (!_controller || submitting()) return;
  _checks.clear();
  check(QStringLiteral("name"), AuthValidators::name(_name));
  check(QStringLiteral("username"), AuthValidators::username(_username));
  check(QStringLiteral("email"), AuthValidators::email(_email));
  check(QStringLiteral("password"), AuthValidators::registerPassword(_password));
  emit errorsChanged();
  if (!_checks.isEmpty() || !_consent) return;
  emit leaveFields();
  _controller->registerUser(_email, _name, _password, _username);
}

}  // namespace zelvo
