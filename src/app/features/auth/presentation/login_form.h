#pragma once

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include "features/auth/application/auth_controller.h"

namespace zelvo {

// What the sign-in page shows and does: the page binds its fields to email
// and password and shows the texts given here.
class LoginForm : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(zelvo::AuthController* controller READ controller WRITE setController NOTIFY controllerChanged)
  Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
  Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
  Q_PROPERTY(bool passwordHidden READ passwordHidden NOTIFY passwordHiddenChanged)
  Q_PROPERTY(QString passwordToggleIcon READ passwordToggleIcon NOTIFY passwordHiddenChanged)
  Q_PROPERTY(QString emailError READ emailError NOTIFY errorsChanged)
  Q_PROPERTY(QString passwordError READ passwordError NOTIFY errorsChanged)
  Q_PROPERTY(bool bannerVisible READ bannerVisible NOTIFY errorsChanged)
  Q_PROPERTY(QString bannerText READ bannerText NOTIFY errorsChanged)
  Q_PROPERTY(bool submitting READ submitting NOTIFY stateChanged)
  Q_PROPERTY(bool submitEnabled READ submitEnabled NOTIFY stateChanged)
 public:
  static constexpr const char* kResetNotice = "Если адрес зарегистрирован — письмо со ссылкой уже в пути";

  explicit LoginForm(QObject* parent = nullptr);

  AuthController* controller() const { return _controller; }
  void setController(AuthController* controller);
  QString email() const { return _email; }
  void setEmail(const QString& email);
  QString password() const { return _password; }
  void setPassword(const QString& password);
  bool passwordHidden() const { return _passwordHidden; }
  QString passwordToggleIcon() const;
  QString emailError() const { return fieldError(QStringLiteral("email")); }
  QString passwordError() const { return fieldError(QStringLiteral("password")); }
  bool bannerVisible() const;
  QString bannerText() const;
  bool submitting() const;
  bool submitEnabled() const { return !submitting(); }

  // The button and Enter in the password field. Runs the checks and, when
  // they pass, signs in; nothing while a request is under way.
  Q_INVOKABLE void submit();
  Q_INVOKABLE void togglePasswordHidden();
  // What the reset dialog starts with.
  Q_INVOKABLE QString resetPrefill() const { return _email.trimmed(); }
  // The reset dialog's result: sends a non-empty address and then shows the
  // notice, whatever the service answered. Blank sends nothing.
  Q_INVOKABLE void sendPasswordReset(const QString& result);

  static QStringList fields() { return {QStringLiteral("email"), QStringLiteral("password")}; }

 signals:
  void controllerChanged();
  void emailChanged();
  void passwordChanged();
  void passwordHiddenChanged();
  void errorsChanged();
  void stateChanged();
  // The page takes the focus away from its fields.
  void leaveFields();
  // A reset request went out (tests wait for the notice).
  void resetFinished();

 private:
  QString fieldError(const QString& field) const;
  QCoro::Task<void> runReset(QString email);

  QPointer<AuthController> _controller;
  QMetaObject::Connection _watch;
  QString _email;
  QString _password;
  bool _passwordHidden = true;
  QMap<QString, QString> _checks;  // field → the validator's message
};

}  // namespace zelvo
