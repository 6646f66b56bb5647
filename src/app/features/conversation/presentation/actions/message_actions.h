#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/models/conversation.h"
#include "core/models/message.h"
#include "features/conversation/presentation/sheet_rows.h"

namespace zelvo {

class ConversationHeader;
class ConversationRepository;
class MessageSelection;
class MessagesController;
class ProviderContainer;

// One entry of a message's menu.
struct MessageAction {
  QString id;
  QString label;
  QString icon;
  bool destructive = false;
  // {value, label, icon, destructive}: a popover item and a sheet row.
  QVariantMap toVariant() const;
  bool operator==(const MessageAction&) const = default;
};

namespace message_actions {
// In this order; "❤️" is U+2764 U+FE0F and compared exactly.
QStringList quickReactions();
// conversationType: none while the header loads (counted as private).
QList<MessageAction> actionsFor(const Message& message, bool own, const std::optional<QString>& conversationType);
}  // namespace message_actions

// The quick reactions for QML, as the singleton "MessageReactionsList".
class MessageReactionsList : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QStringList quick READ quick CONSTANT)
 public:
  using QObject::QObject;
  QStringList quick() const { return message_actions::quickReactions(); }
};

// What the user does to one message of an open conversation: the menu's
// entries and each action, the unpin of the pinned sheet, forwarding and the
// opening of a comment thread. Failures end in a snack bar; nothing changes
// locally before the service answers.
class MessageActions : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(double conversationId READ conversationIdValue WRITE setConversationIdValue NOTIFY conversationChanged)
 public:
  struct Deps {
    std::shared_ptr<ConversationRepository> repository;
    std::shared_ptr<MessagesController> controller;
    std::shared_ptr<ConversationHeader> header;
    std::shared_ptr<MessageSelection> replyTo;
    std::shared_ptr<MessageSelection> editing;
    std::function<void()> pinsChanged;         // the pinned query goes stale
    std::function<void()> refreshChats;        // not waited for
    std::function<void(qint64)> openConversation;  // pushes a conversation's page
    std::function<QList<Conversation>()> chatList;  // empty while it loads or failed
    // Made when an action starts, before anything is awaited (the screen's
    // snack-bar host); null: the application's.
    std::function<std::function<void(const QString&)>()> snackHost;
  };

  explicit MessageActions(QObject* parent = nullptr);
  MessageActions(qint64 conversationId, Deps deps, QObject* parent = nullptr);
  ~MessageActions() override;

  double conversationIdValue() const { return double(_id); }
  void setConversationIdValue(double id);

  // The message's menu entries (QVariantMaps); empty for an unknown message.
  Q_INVOKABLE QVariantList actionsFor(double messageId, bool own) const;
  Q_INVOKABLE QStringList quickReactions() const { return message_actions::quickReactions(); }
  // Starts one action ("reply", …, or "react:" + emoji); never throws.
  Q_INVOKABLE void runAction(const QString& action, double messageId);
  // The pinned sheet's "x": unpins; "Не удалось открепить" on failure.
  Q_INVOKABLE void unpin(double messageId);
  Q_INVOKABLE void forward(double messageId, double targetId, const QString& targetName);
  // {id, name, initials, avatarUrl} per conversation of the chat list, its order.
  Q_INVOKABLE QVariantList forwardTargets() const;
  Q_INVOKABLE void openThread(double messageId);

  // The awaitable forms (tests); none throws.
  QCoro::Task<void> run(QString action, Message message);
  QCoro::Task<void> unpinMessage(qint64 messageId);
  QCoro::Task<void> forwardTo(qint64 messageId, qint64 targetId, QString targetName);
  QCoro::Task<void> openThreadOf(qint64 messageId);

  static QString forwardedText(const QString& name);

 signals:
  void conversationChanged();
  // The view opens the readers sheet, the forward sheet or the report dialog.
  void readersRequested(double messageId);
  void forwardRequested(double messageId);
  void reportRequested(double userId, const QString& userName, double messageId);

 private:
  std::optional<Message> messageOf(qint64 messageId) const;
  std::function<void(const QString&)> takeSnackHost() const;
  // Pins or unpins by intent: the service's pins decide whether the toggle
  // is posted at all. Throws what the requests threw.
  QCoro::Task<void> setPinned(qint64 messageId, bool wanted);

  qint64 _id = 0;
  Deps _deps;
};

// The readers sheet's list: {id, name, initials, avatarUrl} per reader, the
// service's order.
class MessageReaders : public SheetRows {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(double conversationId MEMBER _conversationId)
  Q_PROPERTY(double messageId MEMBER _messageId)
 public:
  explicit MessageReaders(QObject* parent = nullptr) : SheetRows(nullptr, parent) {}
  MessageReaders(std::shared_ptr<ConversationRepository> repository, QObject* parent = nullptr)
      : SheetRows(std::move(repository), parent) {}

 protected:
  QCoro::Task<std::optional<QVariantList>> fetch(std::shared_ptr<ConversationRepository> repository) override;

 private:
  double _conversationId = 0;
  double _messageId = 0;
};

}  // namespace zelvo
