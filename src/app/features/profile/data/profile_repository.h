#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/models/user.h"
#include "core/providers/provider_container.h"
#include "features/profile/data/phone_state.h"

namespace zelvo {

class ApiClient;

// What the signed-in user may see about another user beyond the user record:
// the groups both belong to and whether they blocked that user.
struct UserCard {
  struct CommonGroup {
    qint64 id = 0;
    QString name;  // empty when absent
    std::optional<QString> avatarUrl;

    static std::optional<CommonGroup> fromJson(const QJsonObject& json);
  };

  User user;
  // As sent, even where it differs from the list's length.
  qint64 commonGroupsCount = 0;
  QList<CommonGroup> commonGroups;
  bool isBlockedByMe = false;

  // From the reply's "data": a user record with the card's keys added. None
  // only when the user part has no readable id.
  static std::optional<UserCard> fromJson(const QJsonObject& json);
};

// The signed-in user's own account and other people as that user sees them.
// Holds no state; failures arrive as the request's ApiException, or
// MalformedReplyError for a reply without the expected value.
class ProfileRepository {
 public:
  explicit ProfileRepository(std::shared_ptr<ApiClient> api);

  // PATCH "/profile" {"name", "username", "bio" only when given}: the user
  // the reply's "data" holds.
  QCoro::Task<User> update(const QString& name, const QString& username, const std::optional<QString>& bio);
  // POST "/profile/avatar": one file part "avatar" with the bytes under fileName.
  QCoro::Task<User> uploadAvatar(QByteArray bytes, QString fileName);
  // DELETE "/profile/avatar".
  QCoro::Task<User> removeAvatar();

  // PATCH "/profile" with the six privacy values only, so that a name or bio
  // changed elsewhere since the session's copy was taken is not reverted.
  struct Privacy {
    QString lastSeen, photo, bio, messages, groups, discovery;
  };
  QCoro::Task<User> updatePrivacy(const Privacy& privacy);
  // DELETE "/profile" {"password"}: the password exactly as typed.
  QCoro::Task<void> deleteAccount(QString password);
  // GET "/phone".
  QCoro::Task<PhoneState> phone();
  // PATCH "/phone" {"phone"}.
  QCoro::Task<void> setPhone(QString phone);
  // POST "/phone/verify": the top-level "link".
  QCoro::Task<QString> startPhoneVerification();
  // DELETE "/phone".
  QCoro::Task<void> unlinkPhone();

  static QJsonObject privacyBody(const Privacy& privacy);
  static QJsonObject updateBody(const QString& name, const QString& username, const std::optional<QString>& bio);

  // GET "/users/{id}".
  QCoro::Task<UserCard> userCard(qint64 userId);
  // POST "/users/{id}/block": whether the user is blocked after the toggle
  // (the top-level "blocked", false when absent).
  QCoro::Task<bool> toggleBlock(qint64 userId);

 private:
  static QCoro::Task<User> patchProfile(std::shared_ptr<ApiClient> api, QJsonObject body);

  std::shared_ptr<ApiClient> _api;
};

extern const Provider<ProfileRepository> profileRepositoryProvider;

// One user's card while a screen shows it. reload() asks again; the card of
// the last success stays meanwhile, and only the newest request applies.
// Screens hold a watch while they show the card; when the last watch goes,
// the card goes with it, so the next screen starts without an old one.
class UserCardQuery : public QObject {
  Q_OBJECT
 public:
  UserCardQuery(std::shared_ptr<ProfileRepository> repository, qint64 userId, QObject* parent = nullptr);

  const std::optional<UserCard>& value() const { return _value; }
  bool isLoading() const { return _loading; }
  bool hasError() const { return _failed; }
  void reload();
  // Kept by a screen while it shows the card; dropping it lets the card go.
  std::shared_ptr<void> watch();
  int watchers() const { return _watchers; }

 signals:
  void changed();

 private:
  QCoro::Task<void> _load();

  std::shared_ptr<ProfileRepository> _repository;
  qint64 _userId;
  std::optional<UserCard> _value;
  quint64 _generation = 0;
  bool _loading = false;
  bool _failed = false;
  int _watchers = 0;
};

// Per user id, in the session scope, released with its last watcher.
extern const ProviderFamily<UserCardQuery, qint64> userCardProvider;

}  // namespace zelvo
