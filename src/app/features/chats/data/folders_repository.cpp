/*
 * Loads and edits the user's chat folders through the shared ApiClient. Reading parses the array
 * under "data"; the writing calls drop the reply, so a caller that needs the new state has to load
 * the list again. Creating and updating send the same body and differ in method and path.
 */
#include "features/chats/data/folders_repository.h"

#include <QJsonArray>
#include <QJsonValue>

#include "core/models/json_fields.h"
#include "core/network/api_client.h"
#include "features/chats/data/chats_repository.h"

namespace zelvo {

const Provider<FoldersRepository> foldersRepositoryProvider{
    "foldersRepositoryProvider", ProviderScope::App,
    [](ProviderContainer& c) { return std::make_shared<FoldersRepository>(c.readShared(apiClientProvider)); }};

namespace {

QString foldersPath() { return QStringLiteral("/folders"); }
QString folderPath(qint64 folderId) {
  return QStringLiteral("/folders/") + ApiClient::pathSegment(QString::number(folderId));
}

// Carries the complete name and id list, not a difference: a caller that changes one chat must
// pass the other ids along. An empty list is sent as [], not left out.
QJsonObject folderBody(const QString& name, const QList<qint64>& conversationIds) {
  QJsonArray ids;
  for (qint64 id : conversationIds) ids.append(id);
  QJsonObject body;
  body.insert(QStringLiteral("name"), name);
  body.insert(QStringLiteral("conversation_ids"), ids);
  return body;
}

QList<ChatFolder> parseFolders(const QJsonObject& reply) {
  const QJsonValue data = reply.value(QLatin1String("data"));
  if (!data.isArray()) throw MalformedReplyError("folders: no list under \"data\"");
  return json::recordsFromJson<ChatFolder>(data.toArray());
}

}  // namespace

FoldersRepository::FoldersRepository(std::shared_ptr<ApiClient> api) : _api(std::move(api)) {}

QCoro::Task<QList<ChatFolder>> FoldersRepository::list() {
  // Holds the client through the wait, so the request does not depend on this repository staying
  // alive; the calls below do the same.
  auto api = _api;
  const QJsonObject reply = co_await api->get(foldersPath());
  co_return parseFolders(reply);
}

// Name and ids are by value because a coroutine's reference parameters may dangle once it has
// suspended.
QCoro::Task<void> FoldersRepository::create(QString name, QList<qint64> conversationIds) {
  auto api = _api;
  co_await api->post(foldersPath(), folderBody(name, conversationIds));
}

QCoro::Task<void> FoldersRepository::update(qint64 folderId, QString name, QList<qint64> conversationIds) {
  auto api = _api;
  co_await api->patch(folderPath(folderId), folderBody(name, conversationIds));
}

QCoro::Task<void> FoldersRepository::remove(qint64 folderId) {
  auto api = _api;
  co_await api->del(folderPath(folderId));
}

}  // namespace zelvo
