/*
 * Serves three fixed sticker pictures, built into the program, to signed-in users. Two are SVG
 * texts used as they stand and one is a PNG kept as base64. stickerFiles() turns them into a table
 * from name to content on its first call, and the route looks up the name from the path there. A
 * name outside the table gets a 404; no file is read from disk.
 */
#include <QByteArray>
#include <QHash>

#include "local_service/local_service.h"

namespace local_service {

namespace {

// Sticker files served from the service's own origin, so that the client
// sends its token with them: a still and an animated vector sticker and a
// raster one. The demo packs point at these addresses.
const char kStillSvg[] = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 128 128" width="128" height="128">
  <path d="M64 112C20 80 8 52 28 32C44 18 60 26 64 38C68 26 84 18 100 32C120 52 108 80 64 112Z" fill="#e8475f"/>
  <path d="M38 40C44 34 52 34 56 40" stroke="#ffffff" stroke-width="5" fill="none" stroke-linecap="round"/>
</svg>
)svg";

// A sun with a blinking face. Eight copies of one triangle, 45 degrees apart, form the rays, and
// their group turns once around the centre in 6 seconds. The disc's radius swells from 34 to 37,
// which stays inside the rays' inner edge at 40 (64 - 24). The eyes' five heights are spread
// evenly over 3 seconds: open until 1.5, nearly shut at 2.25, open again at 3. Both eyes need the
// same values to blink together.
const char kAnimatedSvg[] = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 128 128" width="128" height="128">
  <g>
    <animateTransform attributeName="transform" type="rotate" values="0 64 64;360 64 64" dur="6s"/>
    <polygon points="64,4 71,24 57,24" fill="#ffb020"/>
    <polygon points="64,4 71,24 57,24" fill="#ffb020" transform="rotate(45 64 64)"/>
    <polygon points="64,4 71,24 57,24" fill="#ffb020" transform="rotate(90 64 64)"/>
    <polygon points="64,4 71,24 57,24" fill="#ffb020" transform="rotate(135 64 64)"/>
    <polygon points="64,4 71,24 57,24" fill="#ffb020" transform="rotate(180 64 64)"/>
    <polygon points="64,4 71,24 57,24" fill="#ffb020" transform="rotate(225 64 64)"/>
    <polygon points="64,4 71,24 57,24" fill="#ffb020" transform="rotate(270 64 64)"/>
    <polygon points="64,4 71,24 57,24" fill="#ffb020" transform="rotate(315 64 64)"/>
  </g>
  <circle cx="64" cy="64" r="34" fill="#ffd34d">
    <animate attributeName="r" values="34;37;34" dur="1.5s"/>
  </circle>
  <ellipse cx="52" cy="58" rx="4" ry="4" fill="#5a3a00">
    <animate attributeName="ry" values="4;4;4;0.5;4" dur="3s"/>
  </ellipse>
  <ellipse cx="76" cy="58" rx="4" ry="4" fill="#5a3a00">
    <animate attributeName="ry" values="4;4;4;0.5;4" dur="3s"/>
  </ellipse>
  <path d="M50 74Q64 86 78 74" stroke="#5a3a00" stroke-width="4" fill="none" stroke-linecap="round"/>
</svg>
)svg";

// 64 x 64: a blue rounded square with a white dot.
const char kPngBase64[] =
    "iVBORw0KGgoAAAANSUhEUgAAAEAAAABACAYAAACqaXHeAAAACXBIWXMAAA7EAAAOxAGVKw4bAAAEW0lEQVR4nO2bP0wcRxSH"
    "v7cbCpSYmMgIGeQigFLhBjsxHIcjkcJCRLIjQWOnInVcJEBhKykSGSkYKtexUjg0tmSKIOSGAu7AKIpdmCoCOkAIC9kYywXs"
    "vhQHsnK7/FkzM/jgvnLudu43v5mb92Z2BooUKXKckcRPqMqXg5xXDS8rmgapBk4DHxpXtzuvgSXQBUEyQegNZ3v5BxFNUsn+"
    "DVCViwNBpyK3gLqEYl0xK+jN8W7//n6N2JcBqX6t9b1gCJUvDqbPFTodqH9tslfm9vrmnga0DG58RejdB8qNaHPHqhB2jveU"
    "jO32pV0N2Gr8I8A3Ks0dm0J4aTcTdjQg1a+1voR/U3g9n8+q+t7nmR9kPu5DL/YRVfG9YIjCbzzAJxIEQ6jGdnasARcHgs7C"
    "mfD2g1xI3w464j6JGqAqW6HuSCEifXGjIGJAcz/neH/j/EGoSw/SkF8YMcD3witu9BwCYbRtEQNy6e3RRERb8stiJkGpdiHm"
    "cJCq/JK4KHDagZLDItK2OANcr+pc8lF+QXwidIz4wOWPVZZBc63QWAPVJ4VTW/3xfB0WXiiP5yE7pyyvudPkxICKE9CVEtrq"
    "BS8mIT1TDmfKhcZP4XqrMDqj3M0qK+v2tVn/C6TrhHtdHu1n4xsfESTQfla4951Hc23yDaukWDWgo0G4dUUoLUn+bGkJ9H0j"
    "dDTYNcGaAek64XqrvMOm41sE+L5VrI4EKwZUnICf2s2IFuDnr4WKSAAzgxUDulLvNux3orQEuprtjALjBlSWQVu9ebFt9UJl"
    "mfFqzRvQXLu/2T4pnkDKwlxg3IDGGtM1vqXJQt3GDag+aW/Grvq4AEbAKUuzNeSii2mO/WLIuAHPLebvK6/M12ncgIUXiV7O"
    "JmLxpfm6jRvwOPb9ixmmLNRt3IDsnBJaGAShwuRcAYyA5TUYnTEvdHTGzkaJlShwN6u82TBX35uNXJ02sGLAyjr8OqKYkKzA"
    "L3/Z2x2ylgdkZpU7YwczQYE7Y0rWwn9/G6t7gg+eKEsvc+v5pMvjNxu5nrfZeHCQCWbnlG9/Dxl5tr/oECqMPMs9Y7vx4GhX"
    "eGUdfnuk/DGlpGqFpprcwmY7t195lUtypuZzoe7IbYtvs7wGD58qD58CRqbIg1NcDMWUvXauwh2RYBpnwJIDIYdFpG0xBuiC"
    "CyWHgy7ml0QMECTjRox7VGUivyxiQBB6w27kHAJetG3RXUZVaRkI/+XonRSbnej2Pss/RR6dA0RU0JvOZDlCVW/EHaGP32dW"
    "lZaBYArkgnVlTtDpiW6/Kc6A+ERIRAP1rwGrtqU5YFV9/+pOFyh2zAQne2VOCDuBTWvS7LMphJ07nRSHPVLh8Z6SMSG8RGGO"
    "hNW97gpAkiszEvxZOHOCTqvvX92t57dJdGkqfTvoEJE+3t8QOauqNzI9/gOjl6b+h6o093NOJLycO3srVeROYFp8KxjLOrlr"
    "c4uqMoHnDWd+5EnSa3NFihQ53vwHHClc8yjHlH4AAAAASUVORK5CYII=";

// One table entry: the bytes to send and the content type to send them with, so the type is never
// worked out from the file name.
struct StickerFile {
  QByteArray contentType;
  QByteArray body;
};

// Returns the same table on each call. The route depends on that, because it compares an iterator
// from one call with the end from another.
const QHash<QString, StickerFile>& stickerFiles() {
  // Filled once, on the first call, so the base64 text is decoded a single time. The SVG texts are
  // copied up to their closing zero; the decoded PNG may hold zero bytes, which is fine because
  // QByteArray keeps its own length.
  static const QHash<QString, StickerFile> files{
      {QStringLiteral("still.svg"), {"image/svg+xml", QByteArray(kStillSvg)}},
      {QStringLiteral("animated.svg"), {"image/svg+xml", QByteArray(kAnimatedSvg)}},
      {QStringLiteral("sticker.png"), {"image/png", QByteArray::fromBase64(kPngBase64)}},
  };
  return files;
}

}  // namespace

// GET /media/stickers/<name>: media of the service's own origin, with the token.
ZELVO_LOCAL_ROUTES(installStickerFileRoutes) {
  service.route("GET", "/media/stickers/{name}", [&service](HttpRequest& request) {
    // Checked before the lookup, so a request without a user gets 401 for known and unknown names
    // alike.
    if (!service.userFor(request)) return HttpResponse::error(401, "Unauthenticated.");
    // The key is the full name with its extension, and case counts: "still.svg" is found,
    // "Still.svg" and "still" are not.
    auto it = stickerFiles().constFind(request.params.value(0));
    if (it == stickerFiles().constEnd()) return HttpResponse::error(404, "Не найдено.");
    return HttpResponse::raw(200, it->body, it->contentType);
  });
}

}  // namespace local_service
