#pragma once

#include <memory>

#include <qcoro/qcorotask.h>

#include <QJsonObject>
#include <QList>

#include "core/models/message.h"
#include "core/models/sticker.h"
#include "core/providers/provider_container.h"

namespace zelvo {

class ApiClient;

// The sticker REST calls. Failures are the client's ApiException, or
// ReplyFormatError for a reply without a message.
class StickersRepository {
 public:
  explicit StickersRepository(std::shared_ptr<ApiClient> api);

  // POST "/conversations/{id}/stickers" {"sticker_id"}: the new message.
  QCoro::Task<Message> send(qint64 conversationId, qint64 stickerId);
  // GET "/stickers": the installed packs, in the service's order; items that
  // are no pack are skipped.
  QCoro::Task<QList<StickerPack>> packs();
  // GET "/sticker-packs": the public packs as the reply's maps ("slug",
  // "name", "cover_url", "cover_mime", "stickers_count", "installed").
  QCoro::Task<QList<QJsonObject>> allPacks();
  // POST (install) or DELETE (remove) "/sticker-packs/{slug}/install"; the
  // slug is one path segment whatever it holds.
  QCoro::Task<void> installPack(QString slug, bool install);

  ApiClient& api() { return *_api; }

 private:
  std::shared_ptr<ApiClient> _api;
};

extern const Provider<StickersRepository> stickersRepositoryProvider;

}  // namespace zelvo
