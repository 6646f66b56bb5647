#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include "features/auth/presentation/auth_form_base.h"

namespace zelvo {

// What the registration page shows and does.
class RegisterForm : public AuthFormBase {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString name READ name WRITE setName NOTIFY inputChanged)
  Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY inputChanged)
  Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY inputChanged)
  Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY inputChanged)
  Q_PROPERTY(bool consent READ consent WRITE setConsent NOTIFY consentChanged)
  Q_PROPERTY(QString nameError READ nameError NOTIFY errorsChanged)
  Q_PROPERTY(QString usernameError READ usernameError NOTIFY errorsChanged)
  Q_PROPERTY(QString emailError READ emailError NOTIFY errorsChanged)
  Q_PROPERTY(QString passwordError READ passwordError NOTIFY errorsChanged)
  // The consent sentence with its two links ("terms", "privacy").
  Q_PROPERTY(QString consentText READ consentText CONSTANT)
 public:
  explicit RegisterForm(QObject* parent = nullptr);

  QString name() const { return _name; }
  void setName(const QString& v) { setInput(_name, v); }
  QString username() const { return _username; }
  void setUsername(const QString& v) { setInput(_username, v); }
  QString email() const { return _email; }
  void setEmail(const QString& v) { setInput(_email, v); }
  QString password() const { return _password; }
  void setPassword(const QString& v) { setInput(_password, v); }
  bool consent() const { return _consent; }
  void setConsent(bool consent);
  QString nameError() const { return fieldError(QStringLiteral("name")); }
  QString usernameError() const { return fieldError(QStringLiteral("username")); }
  QString emailError() const { return fieldError(QStringLiteral("email")); }
  QString passwordError() const { return fieldError(QStringLiteral("password")); }
  bool submitEnabled() const override { return !submitting() && _consent; }
  static QString consentText();

  // The button and Enter in the password field: runs the checks; sends only
  // with the consent box ticked and no request under way.
  Q_INVOKABLE void submit();
  // A link of the consent text: "terms" or "privacy".
  Q_INVOKABLE bool openLink(const QString& link);

  // The service's pages of the consent links.
  static QUrl termsUrl();
  static QUrl privacyUrl();
  static QStringList fields() {
    return {QStringLiteral("name"), QStringLiteral("username"), QStringLiteral("email"), QStringLiteral("password")};
  }

 signals:
  void inputChanged();
  void consentChanged();

 private:
  void setInput(QString& field, const QString& v);

  QString _name;
  QString _username;
  QString _email;
  QString _password;
  bool _consent = false;
};

}  // namespace zelvo
