#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/models/conversation.h"
#include "core/models/conversation_member.h"
#include "core/util/keyed_rows.h"
#include "core/widgets/overlays/overlays.h"

namespace zelvo {

class ConversationHeader;
class GroupsRepository;
class MembersQuery;
class ProfileRepository;
class UserCardQuery;

// Who may do what on the info screen, and how a member is labelled.
namespace info_rules {
// "владелец", "администратор" or "участник", then " · " and a non-empty title.
QString roleLabel(const ConversationMember& member);
// Owners and admins manage every member but owners and themselves.
bool manageable(const std::optional<QString>& myRole, bool own, const ConversationMember& member);
// The menu of a manageable row: promote or demote, title, remove.
QList<PopoverItem> menuItems(const ConversationMember& member);
bool isManager(const std::optional<QString>& myRole);
// "в сети", "не в сети" or "был(а) " and the list time.
QString presence(const User& user);
}  // namespace info_rules

// One member row: avatar, name (" (вы)" on the own row), role label, menu.
struct MemberRowData {
  QString key;
  qint64 userId = 0;
  QString name;
  QString initials;
  QString avatarUrl;
  QString roleLabel;
  bool own = false;
  bool manageable = false;
};

class MemberRowsModel : public KeyedListModel<MemberRowData> {
  Q_OBJECT
  QML_ANONYMOUS
 public:
  enum Role { UserIdRole = Qt::UserRole + 1, NameRole, InitialsRole, AvatarUrlRole, RoleLabelRole, OwnRole, ManageableRole };
  using KeyedListModel::KeyedListModel;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 protected:
  bool same(const MemberRowData& a, const MemberRowData& b) const override;
};

// One common group of a private chat's card.
struct CommonGroupRow {
  QString key;
  qint64 id = 0;
  QString name;
  QString initial;
  QString avatarUrl;
};

class CommonGroupsModel : public KeyedListModel<CommonGroupRow> {
  Q_OBJECT
  QML_ANONYMOUS
 public:
  enum Role { GroupIdRole = Qt::UserRole + 1, NameRole, InitialRole, AvatarUrlRole };
  using KeyedListModel::KeyedListModel;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 protected:
  bool same(const CommonGroupRow& a, const CommonGroupRow& b) const override;
};

// What the conversation info screen shows of one conversation and what its
// actions do: the group or channel body with its member list, the private
// body with the other user's card, the saved-messages body. Every action is
// one request whose outcome is a snack bar; changes refetch what they touch.
class ConversationInfoState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(double conversationId READ conversationIdValue WRITE setConversationIdValue NOTIFY changed)
  Q_PROPERTY(bool isLoaded READ isLoaded NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString body READ body NOTIFY changed)
  Q_PROPERTY(bool isChannel READ isChannel NOTIFY changed)
  Q_PROPERTY(QString name READ name NOTIFY changed)
  Q_PROPERTY(QString initials READ initials NOTIFY changed)
  Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY changed)
  Q_PROPERTY(QString description READ description NOTIFY changed)
  Q_PROPERTY(QString secondLine READ secondLine NOTIFY changed)
  Q_PROPERTY(bool showsSettings READ showsSettings NOTIFY changed)
  Q_PROPERTY(bool canAddMembers READ canAddMembers NOTIFY changed)
  Q_PROPERTY(QString membersTitle READ membersTitle NOTIFY changed)
  Q_PROPERTY(bool membersLoading READ membersLoading NOTIFY changed)
  Q_PROPERTY(bool membersFailed READ membersFailed NOTIFY changed)
  Q_PROPERTY(zelvo::MemberRowsModel* members READ members CONSTANT)
  Q_PROPERTY(QString leaveLabel READ leaveLabel NOTIFY changed)
  Q_PROPERTY(QString leaveQuestion READ leaveQuestion NOTIFY changed)
  // The private body: the other user and their card.
  Q_PROPERTY(double peerId READ peerId NOTIFY changed)
  Q_PROPERTY(QString peerName READ peerName NOTIFY changed)
  Q_PROPERTY(QString peerInitials READ peerInitials NOTIFY changed)
  Q_PROPERTY(QString peerAvatarUrl READ peerAvatarUrl NOTIFY changed)
  Q_PROPERTY(QString peerHandle READ peerHandle NOTIFY changed)
  Q_PROPERTY(QString presence READ presence NOTIFY changed)
  Q_PROPERTY(bool peerOnline READ peerOnline NOTIFY changed)
  Q_PROPERTY(QString bio READ bio NOTIFY changed)
  Q_PROPERTY(QString commonGroupsTitle READ commonGroupsTitle NOTIFY changed)
  Q_PROPERTY(bool showsCommonGroups READ showsCommonGroups NOTIFY changed)
  Q_PROPERTY(zelvo::CommonGroupsModel* commonGroups READ commonGroups CONSTANT)
  Q_PROPERTY(bool showsBlockedNotice READ showsBlockedNotice NOTIFY changed)
  Q_PROPERTY(QString blockLabel READ blockLabel NOTIFY changed)
  Q_PROPERTY(bool blockEnabled READ blockEnabled NOTIFY changed)
 public:
  struct Deps {
    std::shared_ptr<ConversationHeader> header;
    std::shared_ptr<GroupsRepository> groups;
    std::shared_ptr<ProfileRepository> profile;
    // Made once the body is known: the member list or the other user's card.
    std::function<std::shared_ptr<MembersQuery>()> members;
    std::function<std::shared_ptr<UserCardQuery>(qint64 userId)> card;
    std::function<std::optional<qint64>()> myUserId;
    std::function<void(QString)> snack;
    std::function<void(QString)> copy;
    std::function<void()> refreshChats;
    // The conversation left: what the client holds of it goes.
    std::function<void()> forget;
    std::function<void()> popToFirst;
    std::function<void(const User&, bool video)> startCall;
    QString baseUrl;
  };

  explicit ConversationInfoState(QObject* parent = nullptr);
  ConversationInfoState(qint64 conversationId, Deps deps, QObject* parent = nullptr);
  ~ConversationInfoState() override;

  // "Профиль", "О канале" or "О группе".
  static QString titleFor(const Conversation& c);
  // "private", "saved" or "group" (groups and channels alike).
  static QString bodyFor(const Conversation& c);
  // "участник", "участника" or "участников".
  static QString memberPlural(qint64 n);

  double conversationIdValue() const { return double(_id); }
  void setConversationIdValue(double id);
  bool isLoaded() const;
  QString title() const;
  QString body() const;
  bool isChannel() const;
  QString name() const;
  QString initials() const;
  QString avatarUrl() const;
  QString description() const;
  QString secondLine() const;
  bool showsSettings() const;
  bool canAddMembers() const;
  QString membersTitle() const;
  bool membersLoading() const;
  bool membersFailed() const;
  MemberRowsModel* members() { return &_rows; }
  QString leaveLabel() const;
  QString leaveQuestion() const;
  double peerId() const;
  QString peerName() const;
  QString peerInitials() const;
  QString peerAvatarUrl() const;
  QString peerHandle() const;
  QString presence() const;
  bool peerOnline() const;
  QString bio() const;
  QString commonGroupsTitle() const;
  bool showsCommonGroups() const;
  CommonGroupsModel* commonGroups() { return &_groups; }
  bool showsBlockedNotice() const;
  QString blockLabel() const;
  bool blockEnabled() const;

  // A member row's action word: "profile" and "title" are for the page to
  // carry on (the profile page, the title dialog); the others run here.
  Q_INVOKABLE QString memberAction(double userId, const QString& word);
  Q_INVOKABLE QVariantList memberMenu(double userId) const;
  // The fields of UserProfileScreen for a member.
  Q_INVOKABLE QVariantMap memberProfile(double userId) const;
  Q_INVOKABLE QString memberTitle(double userId) const;
  // The title dialog's result, trimmed; empty removes the title.
  Q_INVOKABLE void setTitle(double userId, const QString& text);
  // A user picked in the search sheet.
  Q_INVOKABLE void addMember(double userId, const QString& name);
  Q_INVOKABLE void copyInvite();
  Q_INVOKABLE void copyProfileLink();
  // Whether a tap on the leave button asks at all.
  Q_INVOKABLE bool canLeave() const;
  // The confirmation said yes.
  Q_INVOKABLE void leave();
  Q_INVOKABLE void toggleBlock();
  Q_INVOKABLE void call(bool video);
  // The page has gone: later picks and results are ignored.
  Q_INVOKABLE void dispose();

 signals:
  void changed();
  // Each request's end (tests).
  void requestDone(bool ok);

 private:
  void bind();
  void unbind();
  void attachBody();
  void applyMembers();
  void applyCard();
  const Conversation* conversation() const;
  const User* peer() const;
  const ConversationMember* memberById(qint64 userId) const;
  std::optional<QString> myRole() const;
  std::optional<qint64> myId() const;

  QCoro::Task<void> _memberRequest(qint64 userId, QString word, QString title);
  QCoro::Task<void> _addMember(qint64 userId, QString name);
  QCoro::Task<void> _copyInvite();
  QCoro::Task<void> _leave(qint64 myId);
  QCoro::Task<void> _toggleBlock(User user);

  qint64 _id = 0;
  Deps _deps;
  bool _disposed = false;
  std::shared_ptr<MembersQuery> _membersQuery;
  std::shared_ptr<UserCardQuery> _card;
  std::shared_ptr<void> _cardWatch;
  QList<QMetaObject::Connection> _connections;
  MemberRowsModel _rows;
  CommonGroupsModel _groups;
};

}  // namespace zelvo
