/*
 * Lets users browse, install and remove sticker packs, send stickers into conversations and fetch
 * the packs' pictures. One StickerStore, created at installation and shared by the handlers,
 * answers for packs, stickers and pictures, while a sent sticker is saved as a message in the
 * conversation store. A testing route makes the list of installed packs fail on demand.
 */
#include <QJsonArray>

#include "local_service/routes/extras_routes.h"
#include "local_service/state/sticker_store.h"

namespace local_service {

using namespace extras;

namespace {

// Builds the message without saving it. The sticker's address and type are copied into an
// attachment next to its id, so the message itself carries what is needed to show the picture.
DemoMessage stickerMessage(qint64 conversationId, qint64 userId, const DemoSticker& sticker) {
  DemoMessage m;
  m.conversationId = conversationId;
  m.userId = userId;
  m.stickerId = sticker.id;
  DemoAttachment a;
  a.kind = QStringLiteral("sticker");
  a.url = sticker.url;
  a.mime = sticker.mime;
  m.attachments = {a};
  return m;
}

}  // namespace

ZELVO_LOCAL_ROUTES(installStickerRoutes) {
  auto* stickers = new StickerStore(service.state(), service);

  service.route("GET", "/api/v1/stickers", [&service, stickers](HttpRequest& request) {
    const auto userId = service.userFor(request);
    if (!userId) return unauthenticated();
    QJsonArray packs;
    // An installed slug whose pack cannot be found is passed over, so the reply can be shorter
    // than the user's list.
    for (const QString& slug : stickers->installedOf(*userId))
      if (const DemoStickerPack* p = stickers->pack(slug)) packs.append(stickers->packJson(*p));
    return HttpResponse::data(packs);
  });

  service.route("GET", "/api/v1/sticker-packs", [&service, stickers](HttpRequest& request) {
    const auto userId = service.userFor(request);
    if (!userId) return unauthenticated();
    QJsonArray entries;
    for (const DemoStickerPack& p : stickers->packs()) entries.append(stickers->catalogueEntryJson(p, *userId));
    return HttpResponse::data(entries);
  });

  // Both methods share one handler body. The handler keeps the method pointer after the loop ends,
  // which works because it points to a string literal that lives as long as the program.
  for (const char* method : {"POST", "DELETE"}) {
    service.route(method, "/api/v1/sticker-packs/{slug}/install", [&service, stickers, method](HttpRequest& request) {
      const auto userId = service.userFor(request);
      if (!userId) return unauthenticated();
      const QString slug = request.params.value(0);
      // Applies to removal as well: an unknown slug gives 404 for DELETE too.
      if (!stickers->pack(slug)) return HttpResponse::error(404, "Набор не найден.");
      // Compares the text, as equal literals need not share one address.
      if (qstrcmp(method, "POST") == 0) stickers->install(*userId, slug);
      else stickers->uninstall(*userId, slug);
      return HttpResponse::ok();
    });
  }

  service.route("POST", "/api/v1/conversations/{id}/stickers", [&service, stickers](HttpRequest& request) {
    const auto userId = service.userFor(request);
    if (!userId) return unauthenticated();
    ConversationStore& store = service.state().conversations;
    DemoConversation* c = readableConversation(service, request, *userId);
    if (!c) return conversationNotFound();
    const auto stickerId = jsonInt(request.json().value(QLatin1String("sticker_id")));
    // A missing or unusable id is a 422; a readable id that no sticker has is the 404 below.
    if (!stickerId) return HttpResponse::error(422, "Нужен sticker_id.");
    const DemoSticker* sticker = stickers->sticker(*stickerId);
    if (!sticker) return HttpResponse::error(404, "Стикер не найден.");
    // Stickers go without a topic: into a forum's general topic.
    if (!store.canPost(*c, *userId, c->isForum ? c->generalTopicId() : 0))
      return HttpResponse::error(403, "Недостаточно прав.");
    // saved refers to the stored message, and that one is both announced and returned, not the
    // draft passed in.
    DemoMessage& saved = store.addMessage(stickerMessage(c->id, *userId, *sticker));
    messageCreated(service, saved);
    return HttpResponse::data(store.messageJson(saved, *userId), 201);
  });

  // The generated pictures of the demo packs, with the token like all media.
  service.route("GET", "/media/sticker-art/{name}", [&service, stickers](HttpRequest& request) {
    if (!service.userFor(request)) return unauthenticated();
    const auto art = stickers->art(request.params.value(0));
    if (!art) return HttpResponse::error(404, "Не найдено.");
    return HttpResponse::raw(200, art->body, art->contentType);
  });

  // For the run command: the next GET /stickers fails once.
  service.route("POST", "/api/v1/testing/stickers/fail-next", [&service](HttpRequest& request) {
    const int status = request.json().value(QLatin1String("status")).toInt(500);
    // Keeps the planted reply an error: 404 stays 404, while 200, 700 or a missing status become
    // 500.
    service.failNext(status >= 400 && status <= 599 ? status : 500, QJsonObject{{"message", "Сбой набора стикеров."}},
                     QStringLiteral("/api/v1/stickers"));
    return HttpResponse::ok();
  });
}

}  // namespace local_service
