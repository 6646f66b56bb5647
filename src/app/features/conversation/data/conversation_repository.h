#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/models/conversation.h"
#include "core/models/message.h"
#include "core/models/topic.h"
#include "core/models/user.h"
#include "core/network/api_client.h"
#include "core/providers/provider_container.h"
#include "features/conversation/data/attachment_picker.h"
#include "features/conversation/data/message_page.h"

namespace zelvo {

// Draft saves under way, per conversation.
class DraftSaves : public QObject {
  Q_OBJECT
 public:
  void begin(qint64 conversationId);
  void end(qint64 conversationId);
  int pending(qint64 conversationId) const { return _pending.value(conversationId); }

 signals:
  void ended(qint64 conversationId);

 private:
  QHash<qint64, int> _pending;
};

// Every REST request about one conversation: the record, its messages and
// their actions, read marks, typing, drafts, readers, search, polls, topics
// and scheduled posts. Holds no state beyond the REST client (and which
// draft saves are still under way). Failures of the exchange are the
// client's ApiException; a 2xx reply without what is read fails with
// ReplyFormatError.
class ConversationRepository {
 public:
  static constexpr int kPageSize = 30;

  explicit ConversationRepository(std::shared_ptr<ApiClient> api);

  QCoro::Task<Conversation> show(qint64 conversationId);
  // Query "limit" 30, then "before", "around" and "topic_id" where given.
  QCoro::Task<MessagePage> messages(qint64 conversationId, std::optional<qint64> topicId = std::nullopt,
                                    std::optional<qint64> before = std::nullopt,
                                    std::optional<qint64> around = std::nullopt);
  QCoro::Task<Message> send(qint64 conversationId, QString body, std::optional<qint64> parentId = std::nullopt,
                            std::optional<QString> quote = std::nullopt, std::optional<qint64> topicId = std::nullopt);
  // Multipart: "body" (the trimmed caption, only when not empty), then one
  // "attachments[]" file part per attachment, streamed from disk.
  QCoro::Task<Message> sendAttachments(qint64 conversationId, std::optional<QString> caption,
                                       QList<PickedAttachment> attachments);
  QCoro::Task<Message> sendContact(qint64 conversationId, qint64 userId);
  QCoro::Task<Message> createPoll(qint64 conversationId, QString question, QStringList options, bool allowsMultiple,
                                  bool isQuiz, std::optional<int> correctOption = std::nullopt);
  QCoro::Task<Message> edit(qint64 messageId, QString body);
  QCoro::Task<void> deleteMessage(qint64 messageId);
  // The service flips the pin.
  QCoro::Task<void> togglePinMessage(qint64 messageId);
  QCoro::Task<QList<Message>> pins(qint64 conversationId);
  // add: POST; remove: DELETE with the same body.
  QCoro::Task<Message> react(qint64 messageId, QString emoji, bool add);
  QCoro::Task<Conversation> openThread(qint64 messageId);
  QCoro::Task<void> markRead(qint64 conversationId, qint64 lastReadMessageId);
  QCoro::Task<void> typing(qint64 conversationId);
  QCoro::Task<void> saveDraft(qint64 conversationId, QString text);
  QCoro::Task<QList<User>> readers(qint64 conversationId, qint64 messageId);
  // "q" only when not empty, "type" only when not "all".
  QCoro::Task<QList<Message>> searchMessages(qint64 conversationId, QString query, QString type);
  QCoro::Task<QList<Topic>> topics(qint64 conversationId);
  // The reply's "data" items as maps: "id", "body", "scheduled_at".
  QCoro::Task<QList<QJsonObject>> scheduledMessages(qint64 conversationId);
  // sendAt: local date and time; sent as UTC with ".000Z".
  QCoro::Task<void> scheduleMessage(qint64 conversationId, QString body, QDateTime sendAt);
  QCoro::Task<void> cancelScheduled(qint64 scheduledId);
  QCoro::Task<void> forward(qint64 messageId, qint64 targetConversationId);
  QCoro::Task<Message> votePoll(qint64 optionId);
  QCoro::Task<QList<QJsonObject>> adminLog(qint64 conversationId);
  QCoro::Task<void> createTopic(qint64 conversationId, QString name, int color,
                                std::optional<QString> emoji = std::nullopt);
  QCoro::Task<void> updateTopic(qint64 topicId, std::optional<QString> name = std::nullopt,
                                std::optional<QString> emoji = std::nullopt, std::optional<int> color = std::nullopt,
                                std::optional<bool> isClosed = std::nullopt);
  QCoro::Task<void> deleteTopic(qint64 topicId);

  // Completes once every draft save of the conversation started before the
  // call has ended (however it ended), so a fresh header read sees it.
  QCoro::Task<void> draftSavesSettled(qint64 conversationId);

  // Request composition, outside the coroutines.
  static QueryParams messagesQuery(std::optional<qint64> topicId, std::optional<qint64> before,
                                   std::optional<qint64> around);
  static QJsonObject sendBody(const QString& body, std::optional<qint64> parentId, const std::optional<QString>& quote,
                              std::optional<qint64> topicId);
  static MultipartForm attachmentsForm(const std::optional<QString>& caption, const QList<PickedAttachment>& files);
  static QJsonObject pollBody(const QString& question, const QStringList& options, bool allowsMultiple, bool isQuiz,
                              std::optional<int> correctOption);
  static QueryParams searchQuery(const QString& query, const QString& type);
  // "2026-12-14T17:30:00.000Z" for a local time.
  static QString utcIso(const QDateTime& local);
  static QJsonObject topicPatch(const std::optional<QString>& name, const std::optional<QString>& emoji,
                                std::optional<int> color, std::optional<bool> isClosed);

  ApiClient& api() { return *_api; }

 private:
  std::shared_ptr<ApiClient> _api;
  std::shared_ptr<DraftSaves> _drafts = std::make_shared<DraftSaves>();
};

extern const Provider<ConversationRepository> conversationRepositoryProvider;

}  // namespace zelvo
