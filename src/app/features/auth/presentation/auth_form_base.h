#pragma once

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include "features/auth/application/auth_controller.h"

namespace zelvo {

// What the sign-in and registration pages share: the controller they follow,
// the hidden-password toggle, and field errors that come from the page's own
// checks first and from the service's answer otherwise.
class AuthFormBase : public QObject {
  Q_OBJECT
  QML_ANONYMOUS
  Q_PROPERTY(zelvo::AuthController* controller READ controller WRITE setController NOTIFY controllerChanged)
  Q_PROPERTY(bool passwordHidden READ passwordHidden NOTIFY passwordHiddenChanged)
  Q_PROPERTY(QString passwordToggleIcon READ passwordToggleIcon NOTIFY passwordHiddenChanged)
  Q_PROPERTY(bool bannerVisible READ bannerVisible NOTIFY errorsChanged)
  Q_PROPERTY(QString bannerText READ bannerText NOTIFY errorsChanged)
  Q_PROPERTY(bool submitting READ submitting NOTIFY stateChanged)
  Q_PROPERTY(bool submitEnabled READ submitEnabled NOTIFY stateChanged)
 public:
  AuthController* controller() const { return _controller; }
  void setController(AuthController* controller);
  bool passwordHidden() const { return _passwordHidden; }
  QString passwordToggleIcon() const;
  bool bannerVisible() const;
  QString bannerText() const;
  bool submitting() const;
  virtual bool submitEnabled() const { return !submitting(); }

  Q_INVOKABLE void togglePasswordHidden();

 signals:
  void controllerChanged();
  void passwordHiddenChanged();
  void errorsChanged();
  void stateChanged();
  // The page takes the focus away from its fields.
  void leaveFields();

 protected:
  explicit AuthFormBase(QStringList fields, QObject* parent = nullptr);

  QString fieldError(const QString& field) const;
  // Starts a round of checks; a non-empty message marks its field.
  void clearChecks() { _checks.clear(); }
  void check(const QString& field, const QString& message);
  bool checksPassed() const { return _checks.isEmpty(); }

  QPointer<AuthController> _controller;

 private:
  QStringList _fields;
  QMetaObject::Connection _watch;
  bool _passwordHidden = true;
  QMap<QString, QString> _checks;  // field → the validator's message
};

}  // namespace zelvo
