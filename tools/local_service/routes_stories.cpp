/*
 * Serves the stories feed, records views, delivers story images and lets a test reshape one user's
 * own stories. All handlers work on one StoriesStore created at installation, so a change made
 * through the testing route shows in the next feed request.
 */
#include "local_service/extras_routes.h"
#include "local_service/stories_store.h"

namespace local_service {

using namespace extras;

ZELVO_LOCAL_ROUTES(installStoryRoutes) {
  // The handlers keep this raw pointer, so the store has to live as long as the routes do.
  auto* store = new StoriesStore(service.state(), service);

  service.route("GET", "/api/v1/stories", [&service, store](HttpRequest& request) {
    const auto userId = service.userFor(request);
    if (!userId) return unauthenticated();
    return HttpResponse::data(store->feedFor(*userId));
  });

  service.route("POST", "/api/v1/stories/{id}/view", [&service, store](HttpRequest& request) {
    const auto userId = service.userFor(request);
    if (!userId) return unauthenticated();
    const auto id = pathId(request.params.value(0));
    // An id that does not parse and an unknown story end in the same 404.
    DemoStory* story = id ? store->story(*id) : nullptr;
    if (!story) return HttpResponse::error(404, "История не найдена.");
    story->viewers.insert(*userId);
    return HttpResponse::ok();
  });

  service.route("GET", "/media/stories/{name}", [&service, store](HttpRequest& request) {
    if (!service.userFor(request)) return unauthenticated();
    const auto png = store->media(request.params.value(0));
    if (!png) return HttpResponse::error(404, "Не найдено.");
    return HttpResponse::raw(200, *png, "image/png");
  });

  // The run command's way to show the own group with and without stories.
  // Body: {"user_id": int, "mode": "none" | "empty" | "demo"}.
  service.route("POST", "/api/v1/testing/stories/own", [store](HttpRequest& request) {
    const QJsonObject body = request.json();
    const qint64 userId = body.value(QLatin1String("user_id")).toInteger();
    const QString mode = body.value(QLatin1String("mode")).toString();
    // "demo" reseeds the store and ignores user_id. The other two modes both remove the user's
    // stories and differ only in the flag that lists an empty own group.
    if (mode == QLatin1String("demo")) {
      store->reseed();
    } else if (mode == QLatin1String("none") || mode == QLatin1String("empty")) {
      store->removeStoriesOf(userId);
      store->setListEmptyOwnGroup(userId, mode == QLatin1String("empty"));
    } else {
      return HttpResponse::error(422, "Нужен mode: none, empty или demo.");
    }
    return HttpResponse::ok();
  });
}

}  // namespace local_service
