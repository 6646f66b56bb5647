#pragma once

#include <QList>
#include <QString>
#include <memory>

#include <qcoro/qcorotask.h>

#include "core/providers/provider_container.h"
#include "features/chats/data/chat_folder.h"

namespace zelvo {

class ApiClient;

// The user's chat folders. Failures as in ChatsRepository (ApiException, or
// MalformedReplyError for a reply it cannot read).
class FoldersRepository {
 public:
  explicit FoldersRepository(std::shared_ptr<ApiClient> api);

  QCoro::Task<QList<ChatFolder>> list();
  QCoro::Task<void> create(QString name, QList<qint64> conversationIds);
  QCoro::Task<void> update(qint64 folderId, QString name, QList<qint64> conversationIds);
  QCoro::Task<void> remove(qint64 folderId);  // DELETE "/folders/{id}"

 private:
  std::shared_ptr<ApiClient> _api;
};

extern const Provider<FoldersRepository> foldersRepositoryProvider;

}  // namespace zelvo
