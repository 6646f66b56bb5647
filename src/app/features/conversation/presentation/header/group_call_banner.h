#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

#include "core/models/conversation.h"
#include "features/calls/data/call_repository.h"

namespace zelvo {

class ConversationHeader;
class GroupCallController;
class GroupCallRoster;
class ProviderContainer;

namespace group_call_banner {
// Known group, someone in its call, and the user in no group call at all
// (joining would do nothing while another call is held).
bool shows(const std::optional<Conversation>& conversation, const QList<GroupCallPeer>& peers,
           std::optional<qint64> myCallConversation);
// "5 участников".
QString participantsText(qint64 count);
// The width of the participant avatars: 0, (n-1)*18+26, at most 98.
int avatarsWidth(qint64 count);
// {id, initials, avatarUrl} of the first four.
QVariantList avatars(const QList<GroupCallPeer>& peers);
}  // namespace group_call_banner

// The green strip of a group with a running call the user is not in.
class GroupCallBannerState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(double conversationId READ conversationIdValue WRITE setConversationIdValue NOTIFY changed)
  Q_PROPERTY(bool shown READ shown NOTIFY changed)
  Q_PROPERTY(QString countText READ countText NOTIFY changed)
  Q_PROPERTY(QVariantList avatars READ avatars NOTIFY changed)
  Q_PROPERTY(int extra READ extra NOTIFY changed)
  Q_PROPERTY(int avatarsWidth READ avatarsWidth NOTIFY changed)
 public:
  explicit GroupCallBannerState(QObject* parent = nullptr);
  // Tests: the container to read instead of the application's.
  GroupCallBannerState(ProviderContainer& container, qint64 conversationId, QObject* parent = nullptr);
  ~GroupCallBannerState() override;

  double conversationIdValue() const { return double(_id); }
  void setConversationIdValue(double id);
  bool shown() const;
  QString countText() const;
  QVariantList avatars() const;
  int extra() const;
  int avatarsWidth() const;
  QList<GroupCallPeer> peers() const;

  // "Присоединиться": starts joining without waiting (the view pushes the call screen).
  Q_INVOKABLE void join();

 signals:
  void changed();

 private:
  void attach();
  void watchCall();

  ProviderContainer* _container = nullptr;
  qint64 _id = 0;
  std::shared_ptr<ConversationHeader> _header;
  std::shared_ptr<GroupCallRoster> _roster;
  std::shared_ptr<GroupCallController> _calls;
  QList<QMetaObject::Connection> _connections;
};

}  // namespace zelvo
