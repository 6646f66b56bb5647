#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

#include "core/models/conversation.h"

namespace zelvo {

class CallController;
class ConversationHeader;
class GroupCallController;

namespace conversation_header {
// "typing", "online", "none", "channel" or "group", by the first rule that holds.
QString statusKind(const std::optional<Conversation>& conversation, bool typing);
// The line's text ("печатает", "в сети", "канал", "группа"; empty for none).
QString statusText(const QString& kind);
// The call buttons: "audio", "video" (private with an other member),
// "group" (groups); none while loading and for channels.
QStringList callButtons(const std::optional<Conversation>& conversation);
// The overflow menu's values: none while loading; "scheduled", and
// "admin-log" for owners and admins.
QStringList overflowEntries(const std::optional<Conversation>& conversation);
QString overflowLabel(const QString& value);
}  // namespace conversation_header

// The bar of a conversation screen: the title's lines, its call buttons and
// its overflow menu, for the conversation's header record.
class ConversationHeaderView : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(double conversationId READ conversationIdValue WRITE setConversationIdValue NOTIFY changed)
  Q_PROPERTY(bool typing READ typing WRITE setTyping NOTIFY changed)
  Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
  Q_PROPERTY(QString name READ name NOTIFY changed)
  Q_PROPERTY(QString initials READ initials NOTIFY changed)
  Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY changed)
  Q_PROPERTY(QString type READ type NOTIFY changed)
  Q_PROPERTY(QString statusKind READ statusKind NOTIFY changed)
  Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
  // {action, icon, tooltip} per call button.
  Q_PROPERTY(QVariantList callButtons READ callButtons NOTIFY changed)
  // {value, label} per overflow entry; empty: no menu button.
  Q_PROPERTY(QVariantList overflowEntries READ overflowEntries NOTIFY changed)
 public:
  explicit ConversationHeaderView(QObject* parent = nullptr);
  ConversationHeaderView(std::shared_ptr<ConversationHeader> header, std::shared_ptr<CallController> calls,
                         std::shared_ptr<GroupCallController> groupCalls, QObject* parent = nullptr);

  double conversationIdValue() const { return double(_id); }
  void setConversationIdValue(double id);
  bool typing() const { return _typing; }
  void setTyping(bool typing);
  const std::optional<Conversation>& conversation() const;
  bool loaded() const { return conversation().has_value(); }
  QString name() const;
  QString initials() const;
  QString avatarUrl() const;
  QString type() const;
  QString statusKind() const { return conversation_header::statusKind(conversation(), _typing); }
  QString statusText() const { return conversation_header::statusText(statusKind()); }
  QVariantList callButtons() const;
  QVariantList overflowEntries() const;

  // Runs a call button: "audio"/"video" start the one-to-one call, "group"
  // starts joining without waiting. True when the view pushes the group
  // call screen.
  Q_INVOKABLE bool runCall(const QString& action);

 signals:
  void changed();

 private:
  void follow(std::shared_ptr<ConversationHeader> header);

  qint64 _id = 0;
  bool _typing = false;
  std::shared_ptr<ConversationHeader> _header;
  std::shared_ptr<CallController> _calls;
  std::shared_ptr<GroupCallController> _groupCalls;
  QMetaObject::Connection _connection;
};

}  // namespace zelvo
