/*
 * Answers with the signed-in user's own record, and with the same 401 whether the request has no
 * user or the user's id finds no record.
 */
#include "local_service/local_service.h"

namespace local_service {

ZELVO_LOCAL_ROUTES(installSessionRoutes) {
  service.route("GET", "/api/v1/me", [&service](HttpRequest& request) {
    const auto userId = service.userFor(request);
    if (!userId) return HttpResponse::error(401, "Unauthenticated.");
    DemoUser* user = service.state().user(*userId);
    if (!user) return HttpResponse::error(401, "Unauthenticated.");
    return HttpResponse::data(service.state().ownUserJson(*user));
  });
}

}  // namespace local_service
