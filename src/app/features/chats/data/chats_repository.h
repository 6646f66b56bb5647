#pragma once

#include <QList>
#include <QString>
#include <memory>
#include <stdexcept>

#include <qcoro/qcorotask.h>

#include "core/models/conversation.h"
#include "core/providers/provider_container.h"
#include "core/models/handle_resolution.h"

namespace zelvo {

class ApiClient;

// A reply that arrived but cannot be used (no list or record under "data",
// a field of the wrong type). Not an ApiException: callers show their own
// fixed text for it.
class MalformedReplyError : public std::runtime_error {
 public:
  explicit MalformedReplyError(const char* what) : std::runtime_error(what) {}
};

// The conversations area of the service as the chat list and its neighbours
// use it. Every call fails with ApiException for failures of the exchange and
// MalformedReplyError for a reply it cannot read. Ids, slugs and handles go
// into paths percent-encoded.
class ChatsRepository {
 public:
  explicit ChatsRepository(std::shared_ptr<ApiClient> api);

  // GET "/conversations" (with "filter=archived" for the archive); reply order.
  QCoro::Task<QList<Conversation>> list(bool archived = false);
  QCoro::Task<Conversation> openSaved();
  QCoro::Task<Conversation> openPrivate(qint64 userId);
  QCoro::Task<Conversation> joinBySlug(QString slug);
  QCoro::Task<HandleResolution> resolveHandle(QString handle);

  // The service toggles archive, mute and pin itself.
  QCoro::Task<void> removeChat(qint64 conversationId);
  QCoro::Task<void> clearHistory(qint64 conversationId);
  QCoro::Task<void> toggleArchive(qint64 conversationId);
  // The reply's "is_muted" (false when absent or null).
  QCoro::Task<bool> toggleMute(qint64 conversationId);
  QCoro::Task<void> togglePin(qint64 conversationId);

  // Parsing of the list reply, shared with the benchmarks; throws
  // MalformedReplyError.
  static QList<Conversation> parseList(const QJsonObject& reply);
  static Conversation parseRecord(const QJsonObject& reply);

 private:
  static QString conversationPath(qint64 conversationId, const char* action = nullptr);

  std::shared_ptr<ApiClient> _api;
};

extern const Provider<ChatsRepository> chatsRepositoryProvider;

}  // namespace zelvo
