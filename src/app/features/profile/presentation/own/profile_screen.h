#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/models/user.h"
#include "core/widgets/kit/input_limits.h"

namespace zelvo {

class AuthController;
class ProfileRepository;

// An image the user picked for the avatar.
struct PickedAvatar {
  QByteArray bytes;
  QString fileName;
};

// What ProfileScreen shows and does: the signed-in user's avatar, the three
// fields (filled once, when the screen opens), their checks on save, the save
// itself, and changing or removing the avatar. Every success hands the
// returned user to the session, drops the cached picture of its avatar URL
// and reloads the chat list. Messages go through the messenger taken when the
// action started, so they appear even after the screen closed.
class ProfileScreenModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString initials READ initials NOTIFY userChanged)
  Q_PROPERTY(double avatarId READ avatarId NOTIFY userChanged)
  Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY userChanged)
  Q_PROPERTY(bool hasAvatar READ hasAvatar NOTIFY userChanged)
  Q_PROPERTY(QString initialName READ initialName CONSTANT)
  Q_PROPERTY(QString initialUsername READ initialUsername CONSTANT)
  Q_PROPERTY(QString initialBio READ initialBio CONSTANT)
  Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
  // The texts under the fields: the checks' after a save, the service's for
  // the user name.
  Q_PROPERTY(QString nameError READ nameError NOTIFY errorsChanged)
  Q_PROPERTY(QString usernameError READ usernameError NOTIFY errorsChanged)
  Q_PROPERTY(int bioLimit READ bioLimit CONSTANT)
 public:
  static constexpr int kBioLimit = input_limits::kBio;
  static constexpr int kPickQuality = 85;
  static constexpr int kPickMaxWidth = 800;

  struct Deps {
    std::shared_ptr<ProfileRepository> repository;
    std::function<std::optional<User>()> me;
    // Hands a returned user to the session, drops its picture and reloads the list.
    std::function<void(const User&)> apply;
    std::function<void(const QString&)> snack;
    // Asks for one gallery image (quality, maximum width); none when cancelled.
    std::function<QCoro::Task<std::optional<PickedAvatar>>(int, int)> pick;
    QPointer<QObject> userSignal;  // emits stateChanged() when the session user changes
  };

  explicit ProfileScreenModel(QObject* parent = nullptr);
  ProfileScreenModel(Deps deps, QObject* parent = nullptr);

  QString initials() const;
  double avatarId() const;
  QString avatarUrl() const;
  bool hasAvatar() const { return !avatarUrl().isEmpty(); }
  QString initialName() const { return _initialName; }
  QString initialUsername() const { return _initialUsername; }
  QString initialBio() const { return _initialBio; }
  bool saving() const { return _saving; }
  QString nameError() const { return _nameCheck; }
  QString usernameError() const { return _usernameCheck.isEmpty() ? _serviceUsernameError : _usernameCheck; }
  int bioLimit() const { return kBioLimit; }

  // The checks; empty when the text passes.
  static QString checkName(const QString& name);
  static QString checkUsername(const QString& username);

  // The rows of the avatar menu: "change", and "remove" with an avatar.
  Q_INVOKABLE QStringList avatarActions() const;

  // False when a check failed (its text then shows) or a save is running.
  Q_INVOKABLE bool save(const QString& name, const QString& username, const QString& bio);
  Q_INVOKABLE void changeAvatar();
  Q_INVOKABLE void removeAvatar();

  QCoro::Task<void> runSave(QString name, QString username, QString bio);
  QCoro::Task<void> runChangeAvatar();
  QCoro::Task<void> runRemoveAvatar();

  // The default way to apply a user: the session, the image caches, the list.
  static void applyToApp(const User& user);

 signals:
  void userChanged();
  void savingChanged();
  void errorsChanged();
  // A save succeeded.
  void saved();

 private:
  bool ensureDeps();
  std::optional<User> me() const;
  void setSaving(bool on);

  Deps _deps;
  bool _attached = false;
  QString _initialName;
  QString _initialUsername;
  QString _initialBio;
  bool _saving = false;
  QString _nameCheck;
  QString _usernameCheck;
  QString _serviceUsernameError;
};

}  // namespace zelvo
