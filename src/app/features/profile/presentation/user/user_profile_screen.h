#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/models/user.h"
#include "features/profile/data/profile_repository.h"

class QQuickItem;

namespace zelvo {

// Another user's profile: the user exactly as the opener has it, and the
// card of that user (common groups, block state) as the service gives it,
// fetched on every opening. The card's query is shared with every screen
// showing the same user, and its card goes when the last of them closes.
class UserProfileModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // The zelvo::User to show; set once by the opener.
  Q_PROPERTY(QVariant user READ userValue WRITE setUserValue NOTIFY userChanged)
  Q_PROPERTY(double userId READ userId NOTIFY userChanged)
  Q_PROPERTY(QString name READ name NOTIFY userChanged)
  Q_PROPERTY(QString initials READ initials NOTIFY userChanged)
  Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY userChanged)
  Q_PROPERTY(QString statusText READ statusText NOTIFY userChanged)
  Q_PROPERTY(bool online READ online NOTIFY userChanged)
  // {icon, value, caption} per information row.
  Q_PROPERTY(QVariantList infoRows READ infoRows NOTIFY userChanged)
  // Empty: no common-groups block.
  Q_PROPERTY(QString groupsHeading READ groupsHeading NOTIFY cardChanged)
  // {id, name, letter, avatarUrl} per common group, in the card's order.
  Q_PROPERTY(QVariantList commonGroups READ commonGroups NOTIFY cardChanged)
  Q_PROPERTY(bool blocked READ blocked NOTIFY cardChanged)
  Q_PROPERTY(QVariantList menuItems READ menuItems NOTIFY cardChanged)
 public:
  struct Deps {
    std::function<std::shared_ptr<UserCardQuery>(qint64)> card;
    std::shared_ptr<ProfileRepository> repository;
    std::function<void(const User&, bool video)> startCall;
    std::function<void(qint64 conversationId, double windowWidth)> openConversation;
    std::function<void(const QString&)> snack;
    std::function<QDateTime()> now;
  };

  explicit UserProfileModel(QObject* parent = nullptr);
  UserProfileModel(Deps deps, QObject* parent = nullptr);
  ~UserProfileModel() override;

  static QString statusFor(const User& user, const QDateTime& now);
  // The upper-cased first character of a group's name (a surrogate pair
  // whole), "?" for an empty name.
  static QString groupLetter(const QString& name);

  QVariant userValue() const { return _user ? QVariant::fromValue(*_user) : QVariant(); }
  void setUser(const User& user);
  void setUserValue(const QVariant& value);
  double userId() const { return _user ? double(_user->id) : 0; }
  QString name() const { return _user ? _user->name : QString(); }
  QString initials() const { return _user ? _user->initials() : QStringLiteral("?"); }
  QString avatarUrl() const { return _user ? _user->avatarUrl.value_or(QString()) : QString(); }
  QString statusText() const;
  bool online() const { return _user && _user->isOnline; }
  QVariantList infoRows() const;
  QString groupsHeading() const;
  QVariantList commonGroups() const;
  bool blocked() const;
  QVariantList menuItems() const;
  const std::optional<UserCard>& card() const;

  Q_INVOKABLE void call(bool video);
  Q_INVOKABLE void openGroup(double conversationId, double windowWidth);
  // The block entry as its label reads now ("Заблокировать" blocks).
  Q_INVOKABLE void toggleBlock();
  // Blocks or unblocks as the label that was chosen said: the service only
  // toggles, so the state is made sure of first when this opening's card has
  // not arrived (still loading, or failed), and nothing is toggled when the
  // user is already so.
  Q_INVOKABLE void setBlocked(bool blocked);
  QCoro::Task<void> runSetBlocked(bool blocked);

 signals:
  void userChanged();
  void cardChanged();

 private:
  Deps _deps;
  std::optional<User> _user;
  std::shared_ptr<UserCardQuery> _card;
  QMetaObject::Connection _cardConnection;
  std::shared_ptr<void> _cardWatch;
  // The card has come from the service since this screen opened.
  bool _fresh = false;
};

}  // namespace zelvo
