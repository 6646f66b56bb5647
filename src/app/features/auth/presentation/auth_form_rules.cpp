/*
 * Checks form values locally and splits the session's last failure between the field errors and
 * the banner. Both halves read the same state: serviceError gives the text under a field, and
 * bannerShown hides the banner when a validation failure already shows there.
 */
#include "features/auth/presentation/auth_form_rules.h"

#include <QTextBoundaryFinder>

#include "core/util/blank_text.h"
#include "core/util/display_text.h"

namespace zelvo {

int AuthValidators::characterCount(const QString& text) {
  if (text.isEmpty()) return 0;
  // toNextBoundary gives -1 past the end, which stops the loop. An "e" with a combining accent has
  // one boundary after the start, so it counts as 1.
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int count = 0;
  while (finder.toNextBoundary() > 0) ++count;
  return count;
}

QString AuthValidators::email(const QString& text) {
  return text.trimmed().isEmpty() ? QStringLiteral("Введите email") : QString();
}

QString AuthValidators::loginPassword(const QString& text) {
  return text.isEmpty() ? QStringLiteral("Введите пароль") : QString();
}

QString AuthValidators::name(const QString& text) {
  return isBlankText(text) ? QStringLiteral("Введите имя") : QString();
}

QString AuthValidators::username(const QString& text) {
  return characterCount(text.trimmed()) < 3 ? QStringLiteral("Минимум 3 символа") : QString();
}

QString AuthValidators::registerPassword(const QString& text) {
  return characterCount(text) < 8 ? QStringLiteral("Минимум 8 символов") : QString();
}

QString AuthFormErrors::serviceError(const AuthState& state, const QString& field) {
  if (!state.error) return {};
  return ServiceText::forDisplay(state.error->errorFor(field).value_or(QString()));
}

bool AuthFormErrors::bannerShown(const AuthState& state, const QStringList& fields) {
  if (!state.error) return false;
  // With the fields email and password, a 422 that names email keeps the banner hidden, while one
  // that names only username shows it.
  if (state.error->statusCode() != 422) return true;
  // A validation failure about nothing on this form would otherwise leave
  // the user without any message.
  for (const QString& field : fields)
    if (state.error->errorFor(field)) return false;
  return true;
}

QString AuthFormErrors::bannerText(const AuthState& state, const QStringList& fields) {
  return bannerShown(state, fields) ? ServiceText::forDisplay(state.error->message()) : QString();
}

}  // namespace zelvo
