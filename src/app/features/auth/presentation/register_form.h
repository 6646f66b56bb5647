#pragma once

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include "features/auth/application/auth_controller.h"

namespace zelvo {

// What the registration page shows and does.
class RegisterForm : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(zelvo::AuthController* controller READ controller WRITE setController NOTIFY controllerChanged)
  Q_PROPERTY(QString name READ name WRITE setName NOTIFY inputChanged)
  Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY inputChanged)
  Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY inputChanged)
  Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY inputChanged)
  Q_PROPERTY(bool consent READ consent WRITE setConsent NOTIFY consentChanged)
  Q_PROPERTY(bool passwordHidden READ passwordHidden NOTIFY passwordHiddenChanged)
  Q_PROPERTY(QString passwordToggleIcon READ passwordToggleIcon NOTIFY passwordHiddenChanged)
  Q_PROPERTY(QString nameError READ nameError NOTIFY errorsChanged)
  Q_PROPERTY(QString usernameError READ usernameError NOTIFY errorsChanged)
  Q_PROPERTY(QString emailError READ emailError NOTIFY errorsChanged)
  Q_PROPERTY(QString passwordError READ passwordError NOTIFY errorsChanged)
  Q_PROPERTY(bool bannerVisible READ bannerVisible NOTIFY errorsChanged)
  Q_PROPERTY(QString bannerText READ bannerText NOTIFY errorsChanged)
  Q_PROPERTY(bool submitting READ submitting NOTIFY stateChanged)
  Q_PROPERTY(bool submitEnabled READ submitEnabled NOTIFY stateChanged)
  // The consent sentence with its two links ("terms", "privacy").
  Q_PROPERTY(QString consentText READ consentText CONSTANT)
 public:
  explicit RegisterForm(QObject* parent = nullptr);

  AuthController* controller() const { return _controller; }
  void setController(AuthController* controller);
  QString name() const { return _name; }
  void setName(const QString& v);
  QString username() const { return _username; }
  void setUsername(const QString& v);
  QString email() const { return _email; }
  void setEmail(const QString& v);
  QString password() const { return _password; }
  void setPassword(const QString& v);
  bool consent() const { return _consent; }
  void setConsent(bool consent);
  bool passwordHidden() const { return _passwordHidden; }
  QString passwordToggleIcon() const;
  QString nameError() const { return fieldError(QStringLiteral("name")); }
  QString usernameError() const { return fieldError(QStringLiteral("username")); }
  QString emailError() const { return fieldError(QStringLiteral("email")); }
  QString passwordError() const { return fieldError(QStringLiteral("password")); }
  bool bannerVisible() const;
  QString bannerText() const;
  bool submitting() const;
  bool submitEnabled() const { return !submitting() && _consent; }
  static QString consentText();

  // The button and Enter in the password field: runs the checks; sends only
  // with the consent box ticked and no request under way.
  Q_INVOKABLE void submit();
  Q_INVOKABLE void togglePasswordHidden();
  // A link of the consent text: "terms" or "privacy".
  Q_INVOKABLE bool openLink(const QString& link);

  // The service's pages of the consent links.
  static QUrl termsUrl();
  static QUrl privacyUrl();
  static QStringList fields() {
    return {QStringLiteral("name"), QStringLiteral("username"), QStringLiteral("email"), QStringLiteral("password")};
  }

 signals:
  void controllerChanged();
  void inputChanged();
  void consentChanged();
  void passwordHiddenChanged();
  void errorsChanged();
  void stateChanged();
  void leaveFields();

 private:
  QString fieldError(const QString& field) const;
  void check(const QString& field, const QString& message);

  QPointer<AuthController> _controller;
  QMetaObject::Connection _watch;
  QString _name;
  QString _username;
  QString _email;
  QString _password;
  bool _consent = false;
  bool _passwordHidden = true;
  QMap<QString, QString> _checks;
};

}  // namespace zelvo
