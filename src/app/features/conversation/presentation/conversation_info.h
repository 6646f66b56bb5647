#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

#include "core/models/conversation.h"

namespace zelvo {

class ConversationHeader;

// What the conversation info screen shows of one conversation: its title by
// type, the body (group, private or saved messages) and the hero's lines.
class ConversationInfoState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(double conversationId READ conversationIdValue WRITE setConversationIdValue NOTIFY changed)
  Q_PROPERTY(bool isLoaded READ isLoaded NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString body READ body NOTIFY changed)
  Q_PROPERTY(QString name READ name NOTIFY changed)
  Q_PROPERTY(QString initials READ initials NOTIFY changed)
  Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY changed)
  Q_PROPERTY(QString description READ description NOTIFY changed)
  Q_PROPERTY(QString secondLine READ secondLine NOTIFY changed)
  Q_PROPERTY(bool showsSettings READ showsSettings NOTIFY changed)
 public:
  explicit ConversationInfoState(QObject* parent = nullptr);
  explicit ConversationInfoState(std::shared_ptr<ConversationHeader> header, QObject* parent = nullptr);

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
  QString name() const;
  QString initials() const;
  QString avatarUrl() const;
  QString description() const;
  QString secondLine() const;
  bool showsSettings() const;

 signals:
  void changed();

 private:
  void bind();
  const Conversation* conversation() const;

  qint64 _id = 0;
  std::shared_ptr<ConversationHeader> _header;
  QMetaObject::Connection _connection;
};

}  // namespace zelvo
