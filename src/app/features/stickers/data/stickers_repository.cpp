/*
 * Maps sticker operations to REST calls on the shared ApiClient: small helpers build the path and
 * body, a coroutine awaits the call, and a parser turns the reply into models. The repository
 * itself caches nothing. Exceptions from the client or the parsers pass through the awaited task
 * to the caller.
 */
#include "features/stickers/data/stickers_repository.h"

#include "core/network/api_client.h"
#include "core/network/reply_format_error.h"
#include "features/stickers/data/sticker_replies.h"

namespace zelvo {

const Provider<StickersRepository> stickersRepositoryProvider{
    "stickersRepositoryProvider", ProviderScope::App,
    [](ProviderContainer& c) { return std::make_shared<StickersRepository>(c.readShared(apiClientProvider)); }};

namespace {

QString stickersPath(qint64 conversationId) {
  return QStringLiteral("/conversations/") + QString::number(conversationId) + QStringLiteral("/stickers");
}

QJsonObject stickerBody(qint64 stickerId) {
  QJsonObject o;
  o.insert(QLatin1String("sticker_id"), stickerId);
  return o;
}

// Sending must yield a message, so a missing "data" object and one that Message cannot parse both
// throw, unlike the pack lists, where a bad entry is skipped.
Message readMessage(const QJsonObject& reply) {
  const QJsonValue data = reply.value(QLatin1String("data"));
  if (!data.isObject()) throw ReplyFormatError();
  std::optional<Message> message = Message::fromJson(data.toObject());
  if (!message) throw ReplyFormatError();
  return std::move(*message);
}

QString installedPacksPath() { return QStringLiteral("/stickers"); }
QString publicPacksPath() { return QStringLiteral("/sticker-packs"); }

// Without pathSegment a slash in the slug, as in "a/b", would add a level to the path.
QString installPath(const QString& slug) {
  return QStringLiteral("/sticker-packs/") + ApiClient::pathSegment(slug) + QStringLiteral("/install");
}

}  // namespace

StickersRepository::StickersRepository(std::shared_ptr<ApiClient> api) : _api(std::move(api)) {}

QCoro::Task<Message> StickersRepository::send(qint64 conversationId, qint64 stickerId) {
  const QJsonObject reply = co_await _api->post(stickersPath(conversationId), stickerBody(stickerId));
  co_return readMessage(reply);
}

QCoro::Task<QList<StickerPack>> StickersRepository::packs() {
  const QJsonObject reply = co_await _api->get(installedPacksPath());
  co_return sticker_replies::installedPacks(reply);
}

QCoro::Task<QList<QJsonObject>> StickersRepository::allPacks() {
  const QJsonObject reply = co_await _api->get(publicPacksPath());
  co_return sticker_replies::catalogue(reply);
}

// The reply body is ignored: completing without an exception is the only sign of success.
QCoro::Task<void> StickersRepository::installPack(QString slug, bool install) {
  const QString path = installPath(slug);
  if (install) co_await _api->post(path);
  else co_await _api->del(path);
}

}  // namespace zelvo
