#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include "features/auth/presentation/auth_form_base.h"

namespace zelvo {

// What the sign-in page shows and does: the page binds its fields to email
// and password and shows the texts given here.
class LoginForm : public AuthFormBase {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
  Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
  Q_PROPERTY(QString emailError READ emailError NOTIFY errorsChanged)
  Q_PROPERTY(QString passwordError READ passwordError NOTIFY errorsChanged)
 public:
  static constexpr const char* kResetNotice = "Если адрес зарегистрирован — письмо со ссылкой уже в пути";

  explicit LoginForm(QObject* parent = nullptr);

  QString email() const { return _email; }
  void setEmail(const QString& email);
  QString password() const { return _password; }
  void setPassword(const QString& password);
  QString emailError() const { return fieldError(QStringLiteral("email")); }
  QString passwordError() const { return fieldError(QStringLiteral("password")); }

  // The button and Enter in the password field. Runs the checks and, when
  // they pass, signs in; nothing while a request is under way.
  Q_INVOKABLE void submit();
  // What the reset dialog starts with.
  Q_INVOKABLE QString resetPrefill() const { return _email.trimmed(); }
  // The reset dialog's result: sends a non-empty address and then shows the
  // notice, whatever the service answered. Blank sends nothing.
  Q_INVOKABLE void sendPasswordReset(const QString& result);

  static QStringList fields() { return {QStringLiteral("email"), QStringLiteral("password")}; }

 signals:
  void emailChanged();
  void passwordChanged();
  // A reset request went out (tests wait for the notice).
  void resetFinished();

 private:
  QCoro::Task<void> runReset(QString email);

  QString _email;
  QString _password;
};

}  // namespace zelvo
