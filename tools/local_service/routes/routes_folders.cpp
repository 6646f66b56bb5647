// The user's chat folders.
#include <QJsonArray>

#include "local_service/local_service.h"
#include "local_service/state/messaging.h"

namespace local_service {

namespace {

using namespace messaging;

// Lists, creates, changes and deletes the folders kept in the shared conversation store. Creating
// and changing both pass the body through readFolder into local variables and touch the store only
// once it reports no error, so a refused request leaves the folders as they were. Changing and
// deleting first look the folder up and compare its owner with the caller. A folder's position is
// not stored but worked out from its place among the user's folders.
constexpr int kMaxFolderName = 64;

// Validates a folder body; the ids kept are conversations the user belongs to,
// each once, in the order sent.
std::optional<HttpResponse> readFolder(const State& state, qint64 userId, const QJsonObject& body, QString* name,
                                       QList<qint64>* ids) {
  // A name that is missing or not a string ends up empty and gets the same refusal as a blank one.
  const QJsonValue n = body.value(QLatin1String("name"));
  *name = n.isString() ? n.toString().trimmed() : QString();
  if (name->isEmpty()) return invalid(QStringLiteral("name"), QStringLiteral("Введите название папки."));
  // Measured after trimming, in UTF-16 units: 64 pass and 65 are refused, and a character outside
  // the basic plane, such as many emoji, counts as two.
  if (name->size() > kMaxFolderName)
    return invalid(QStringLiteral("name"), QStringLiteral("Название папки не длиннее %1 символов.").arg(kMaxFolderName));
  const QJsonValue list = body.value(QLatin1String("conversation_ids"));
  // An absent or null list is accepted and means no conversations, since toArray() then gives an
  // empty array.
  if (!list.isUndefined() && !list.isNull() && !list.isArray())
    return invalid(QStringLiteral("conversation_ids"), QStringLiteral("Нужен список бесед."));
  ids->clear();
  for (const QJsonValue& v : list.toArray()) {
    const auto id = jsonInt(v);
    // A value that is not an integer refuses the whole body, whereas ids that are unknown, foreign
    // or repeated are dropped silently below. For a member of 5 but not of 9, [5, 5, 9] is kept as
    // [5].
    if (!id) return invalid(QStringLiteral("conversation_ids"), QStringLiteral("Нужен список бесед."));
    const DemoConversation* c = state.conversations.conversation(*id);
    if (c && c->isMember(userId) && !ids->contains(*id)) ids->append(*id);
  }
  return std::nullopt;
}

}  // namespace

ZELVO_LOCAL_ROUTES(installFolderRoutes) {
  service.route("GET", "/api/v1/folders", [&service](HttpRequest& request) {
    const auto userId = service.userFor(request);
    if (!userId) return unauthenticated();
    ConversationStore& store = service.state().conversations;
    QJsonArray list;
    int position = 0;
    // Positions count from 0 over this user's folders, not over all folders in the store.
    for (const DemoFolder* f : store.foldersOf(*userId)) list.append(store.folderJson(*f, position++));
    return HttpResponse::data(list);
  });

  service.route("POST", "/api/v1/folders", [&service](HttpRequest& request) {
    const auto userId = service.userFor(request);
    if (!userId) return unauthenticated();
    QString name;
    QList<qint64> ids;
    if (auto error = readFolder(service.state(), *userId, request.json(), &name, &ids)) return *error;
    ConversationStore& store = service.state().conversations;
    store.folders.append(DemoFolder{service.state().nextId(), *userId, name, ids});
    // The new folder was appended last, so its position is the user's folder count less one: a
    // third folder gets 2.
    return HttpResponse::data(store.folderJson(store.folders.last(), int(store.foldersOf(*userId).size()) - 1), 201);
  });

  service.route("PATCH", "/api/v1/folders/{folderId}", [&service](HttpRequest& request) {
    const auto userId = service.userFor(request);
    if (!userId) return unauthenticated();
    ConversationStore& store = service.state().conversations;
    const auto id = decimalId(request.params.value(0));
    DemoFolder* f = id ? store.folder(*id) : nullptr;
    // A malformed id, an unknown one and another user's folder get the same answer, so the reply
    // does not tell that a foreign folder exists.
    if (!f || f->ownerId != *userId) return notFound(QStringLiteral("Папка не найдена."));
    QString name;
    QList<qint64> ids;
    if (auto error = readFolder(service.state(), *userId, request.json(), &name, &ids)) return *error;
    f->name = name;
    // Both fields are replaced, so a body with only a name leaves the folder without
    // conversations.
    f->conversationIds = ids;
    // Finds the position by comparing pointers, which needs foldersOf to return pointers to the
    // stored folders themselves.
    return HttpResponse::data(store.folderJson(*f, int(store.foldersOf(*userId).indexOf(f))));
  });

  service.route("DELETE", "/api/v1/folders/{folderId}", [&service](HttpRequest& request) {
    const auto userId = service.userFor(request);
    if (!userId) return unauthenticated();
    ConversationStore& store = service.state().conversations;
    const auto id = decimalId(request.params.value(0));
    DemoFolder* f = id ? store.folder(*id) : nullptr;
    if (!f || f->ownerId != *userId) return notFound(QStringLiteral("Папка не найдена."));
    // Matches by id and makes f stale, so f must not be used after this. The conversations in the
    // folder are not touched.
    store.folders.removeIf([&](const DemoFolder& x) { return x.id == *id; });
    return HttpResponse::ok();
  });
}

}  // namespace local_service
