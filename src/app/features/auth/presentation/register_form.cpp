/*
 * Holds what the user types for a new account and hands it to the auth controller once the checks
 * and the consent allow it. The text inputs share one setter and one change signal, while service
 * errors and the banner come from the base form. The links of the consent text are short keys that
 * openLink turns into addresses under the API base.
 */
#include "features/auth/presentation/register_form.h"

#include "core/config/env.h"
#include "core/providers/platform_providers.h"
#include "core/util/open_external_url.h"
#include "features/auth/presentation/auth_form_rules.h"

namespace zelvo {

RegisterForm::RegisterForm(QObject* parent) : AuthFormBase(fields(), parent) {}

void RegisterForm::setInput(QString& field, const QString& v) {
  if (field == v) return;
  field = v;
  emit inputChanged();
}

void RegisterForm::setConsent(bool consent) {
  if (_consent == consent) return;
  _consent = consent;
  emit consentChanged();
  // submitEnabled depends on the consent and is announced by stateChanged.
  emit stateChanged();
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
    // A launcher from the container goes first; the plain opener is the fallback.
    if (auto launcher = _controller->container().readShared(urlLauncherProvider)) return launcher->launch(url);
  }
  return openExternalUrl(url);
}

void RegisterForm::submit() {
  if (!_controller || submitting()) return;
  clearChecks();
  check(QStringLiteral("name"), AuthValidators::name(_name));
  check(QStringLiteral("username"), AuthValidators::username(_username));
  check(QStringLiteral("email"), AuthValidators::email(_email));
  check(QStringLiteral("password"), AuthValidators::registerPassword(_password));
  emit errorsChanged();
  // Consent is tested after the errors are announced, so an unticked box still lets the field
  // errors show.
  if (!checksPassed() || !_consent) return;
  emit leaveFields();
  _controller->registerUser(_email, _name, _password, _username);
}

}  // namespace zelvo
