#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include "core/models/user.h"

namespace zelvo {

class AuthController;
class NotificationsNotifier;
class ProviderContainer;
class ThemeModeNotifier;

// What SettingsScreen shows and does. It keeps nothing of its own: the
// profile entry follows the session, the segments the theme mode, the switch
// the notifications setting. Signing out and a deleted account pop down to
// the first page, where the router's redirect shows the sign-in page.
class SettingsScreenModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool hasUser READ hasUser NOTIFY userChanged)
  Q_PROPERTY(QString initials READ initials NOTIFY userChanged)
  Q_PROPERTY(double avatarId READ avatarId NOTIFY userChanged)
  Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY userChanged)
  Q_PROPERTY(QString displayName READ displayName NOTIFY userChanged)
  // "@" and the user name; empty without one.
  Q_PROPERTY(QString usernameLine READ usernameLine NOTIFY userChanged)
  Q_PROPERTY(QString themeMode READ themeMode NOTIFY themeModeChanged)
  Q_PROPERTY(QVariantList themeSegments READ themeSegments CONSTANT)
  Q_PROPERTY(bool notificationsEnabled READ notificationsEnabled NOTIFY notificationsChanged)
  Q_PROPERTY(bool signingOut READ signingOut NOTIFY signingOutChanged)
 public:
  explicit SettingsScreenModel(QObject* parent = nullptr);
  SettingsScreenModel(ProviderContainer* container, QObject* parent);

  bool hasUser() const { return user().has_value(); }
  QString initials() const;
  double avatarId() const;
  QString avatarUrl() const;
  QString displayName() const;
  QString usernameLine() const;
  QString themeMode() const;
  QVariantList themeSegments() const;
  bool notificationsEnabled() const;
  bool signingOut() const { return _signingOut; }

  // The service's base URL followed by path.
  static QUrl legalUrl(const QString& baseUrl, const QString& path);

  // "system", "light" or "dark"; the selected one changes nothing.
  Q_INVOKABLE void setThemeMode(const QString& mode);
  Q_INVOKABLE void setNotificationsEnabled(bool on);
  // Hands base + path to the system; the result is not shown.
  Q_INVOKABLE void openLegal(const QString& path);
  Q_INVOKABLE void logout();
  // The deletion dialog's answer: true pops down to the first page.
  Q_INVOKABLE void deletionAnswered(const QVariant& answer);

  QCoro::Task<void> runLogout();
  // Closes every modal and pops the router to its first page.
  void popToFirst();

 signals:
  void userChanged();
  void themeModeChanged();
  void notificationsChanged();
  void signingOutChanged();

 private:
  void attach(ProviderContainer* container);
  std::optional<User> user() const;

  ProviderContainer* _container = nullptr;
  QPointer<AuthController> _auth;
  QPointer<ThemeModeNotifier> _theme;
  QPointer<NotificationsNotifier> _notifications;
  QString _baseUrl;
  bool _signingOut = false;
};

}  // namespace zelvo
