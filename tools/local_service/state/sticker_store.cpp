/*
 * Holds a fixed catalogue of sticker packs, remembers which packs each user has, and draws most of
 * the sticker pictures in code. Faces and the heart are assembled as SVG text; the animals are
 * painted shape by shape on a pixel canvas and encoded as PNG. The constructor builds the
 * catalogue with addresses made by artPath(), and art() later turns the file name from such an
 * address into bytes, drawing each picture on first request. The names in the catalogue and in the
 * art table therefore have to match.
 */
#include "local_service/state/sticker_store.h"

#include <QJsonArray>
#include <algorithm>
#include <cmath>
#include <functional>

#include "local_service/local_service.h"
#include "local_service/demo/png_canvas.h"
#include "local_service/state/state.h"

namespace local_service {

namespace {

const QString kSvg = QStringLiteral("image/svg+xml");
const QString kPng = QStringLiteral("image/png");

// --- vector faces ---

enum class Look { Smile, Grin, Wink, Love, Cool, Sad, Surprised };
enum class Motion { None, Bounce, Blink, Wobble, Beat };

// Blinking animates the vertical radius of the ellipse eyes, so it has no effect on looks that
// draw their eyes as paths. Six values over 2.4 s make five steps of 0.48 s: the eye stays open
// until 1.44 s, is almost shut at 1.92 s and open again at 2.4 s.
QString eyes(Look look, Motion motion) {
  const QString blink = motion == Motion::Blink
                            ? QStringLiteral("<animate attributeName=\"ry\" values=\"7;7;7;7;1;7\" dur=\"2.4s\"/>")
                            : QString();
  // Eyes are placed at x 46 and 82, each 18 units from the face's middle at 64.
  auto eye = [&](int cx) {
    return QStringLiteral("<ellipse cx=\"%1\" cy=\"54\" rx=\"6\" ry=\"7\" fill=\"#3b2a1a\">%2</ellipse>").arg(cx).arg(blink);
  };
  // Wink keeps one ellipse eye and draws the other as an arc; looks without a case of their own
  // get two plain eyes.
  switch (look) {
    case Look::Wink:
      return eye(46) + QStringLiteral("<path d=\"M74 55Q82 48 90 55\" stroke=\"#3b2a1a\" stroke-width=\"5\" fill=\"none\" stroke-linecap=\"round\"/>");
    case Look::Love:
      return QStringLiteral(
          "<path d=\"M46 64C34 55 32 46 38 42C42 39 46 42 46 45C46 42 50 39 54 42C60 46 58 55 46 64Z\" fill=\"#e8475f\"/>"
          "<path d=\"M82 64C70 55 68 46 74 42C78 39 82 42 82 45C82 42 86 39 90 42C96 46 94 55 82 64Z\" fill=\"#e8475f\"/>");
    case Look::Cool:
      return QStringLiteral(
          "<path d=\"M28 46H100V52C100 62 92 66 84 66C76 66 70 60 68 54H60C58 60 52 66 44 66C36 66 28 62 28 52Z\" fill=\"#1d1d2b\"/>"
          "<path d=\"M36 50L44 50\" stroke=\"#ffffff\" stroke-width=\"3\" stroke-linecap=\"round\" opacity=\"0.6\"/>");
    case Look::Sad:
      return eye(46) + eye(82) +
             QStringLiteral("<path d=\"M36 46L54 40M92 46L74 40\" stroke=\"#3b2a1a\" stroke-width=\"4\" stroke-linecap=\"round\"/>");
    default:
      return eye(46) + eye(82);
  }
}

QString mouth(Look look) {
  switch (look) {
    case Look::Grin:
      return QStringLiteral("<path d=\"M38 76Q64 110 90 76Z\" fill=\"#7a2e1c\"/><path d=\"M46 80Q64 88 82 80\" fill=\"#ffffff\"/>");
    case Look::Sad:
      return QStringLiteral("<path d=\"M44 92Q64 76 84 92\" stroke=\"#3b2a1a\" stroke-width=\"5\" fill=\"none\" stroke-linecap=\"round\"/>");
    case Look::Surprised:
      return QStringLiteral("<ellipse cx=\"64\" cy=\"86\" rx=\"10\" ry=\"13\" fill=\"#7a2e1c\"/>");
    case Look::Cool:
      return QStringLiteral("<path d=\"M48 84Q66 94 84 80\" stroke=\"#3b2a1a\" stroke-width=\"5\" fill=\"none\" stroke-linecap=\"round\"/>");
    // Smile, Wink and Love share this plain smile.
    default:
      return QStringLiteral("<path d=\"M42 80Q64 100 86 80\" stroke=\"#3b2a1a\" stroke-width=\"5\" fill=\"none\" stroke-linecap=\"round\"/>");
  }
}

// The motion element is put first inside the group, so it moves the whole face with eyes and
// mouth. Blink adds nothing here because eyes() handles it. The wobble turns about 64 64, the
// centre of the circle, so the face rocks in place.
QString faceSvg(const char* fill, const char* shade, Look look, Motion motion) {
  QString motionXml;
  switch (motion) {
    case Motion::Bounce:
      motionXml = QStringLiteral("<animateTransform attributeName=\"transform\" type=\"translate\" values=\"0 0;0 -10;0 0\" dur=\"0.9s\"/>");
      break;
    case Motion::Wobble:
      motionXml = QStringLiteral("<animateTransform attributeName=\"transform\" type=\"rotate\" values=\"-10 64 64;10 64 64;-10 64 64\" dur=\"1.6s\"/>");
      break;
    default:
      break;
  }
  // The arg() call with several strings fills all places in one pass, so text already inserted is
  // not searched for further place marks.
  return QStringLiteral(
             "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 128 128\" width=\"128\" height=\"128\">\n"
             "  <g>%1\n"
             "    <circle cx=\"64\" cy=\"64\" r=\"52\" fill=\"%2\"/>\n"
             "    <path d=\"M24 78C30 104 60 118 88 108C70 112 38 104 24 78Z\" fill=\"%3\"/>\n"
             "    %4\n    %5\n"
             "  </g>\n</svg>\n")
      .arg(motionXml, QLatin1String(fill), QLatin1String(shade), eyes(look, motion), mouth(look));
}

// The outer group moves the origin to the middle of the picture and the inner one scales about
// that origin, so the heart grows in place. With both on one group, the animated transform would
// replace the translation and the heart would jump to the corner.
QString beatingHeartSvg() {
  return QStringLiteral(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 128 128\" width=\"128\" height=\"128\">\n"
      "  <g transform=\"translate(64 64)\">\n"
      "    <g>\n"
      "      <animateTransform attributeName=\"transform\" type=\"scale\" values=\"1;1.18;1;1.1;1\" dur=\"1.1s\"/>\n"
      "      <path d=\"M0 44C-44 12-56-16-36-36C-20-50-4-42 0-30C4-42 20-50 36-36C56-16 44 12 0 44Z\" fill=\"#e8475f\"/>\n"
      "      <path d=\"M-26-24C-20-30-12-30-8-24\" stroke=\"#ffffff\" stroke-width=\"5\" fill=\"none\" stroke-linecap=\"round\"/>\n"
      "    </g>\n"
      "  </g>\n"
      "</svg>\n");
}

// --- raster animals (transparent PNGs) ---

struct Canvas {
  int size;
  // Row by row, so pixel (x, y) is at y * size + x. The alpha is straight: colours are not
  // multiplied by it.
  QList<quint32> pixels;  // 0xAARRGGBB

  // Starts fully transparent; whatever no shape covers stays so.
  explicit Canvas(int s) : size(s), pixels(s * s, 0u) {}

  // Paints where distance(x, y) < 0 (a signed distance in pixels), with a
  // soft pixel at the edge.
  void fill(const std::function<double(double, double)>& distance, quint32 rgb) {
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        // The distance is taken at the pixel's centre. At -0.5 or less the pixel is fully covered,
        // at 0 half, from 0.5 on not at all; a distance of -0.2 gives 0.7.
        const double coverage = std::clamp(0.5 - distance(x + 0.5, y + 0.5), 0.0, 1.0);
        if (coverage <= 0) continue;
        quint32& p = pixels[y * size + x];
        const double a = ((p >> 24) & 0xff) / 255.0;
        // Blends the new colour over the old one. Half coverage on an opaque pixel gives 0.5 + 1 *
        // 0.5 = 1, so it stays opaque. On an empty pixel it gives 0.5, and the division by outA
        // restores the full source colour, which keeps dark fringes off the edges. Coverage is
        // above 0 here, so outA cannot be 0.
        const double outA = coverage + a * (1 - coverage);
        auto channel = [&](int shift) {
          const double src = (rgb >> shift) & 0xff, dst = (p >> shift) & 0xff;
          return quint32(std::lround((src * coverage + dst * a * (1 - coverage)) / outA)) & 0xff;
        };
        // All three channels are computed from the old pixel before it is overwritten.
        p = (quint32(std::lround(outA * 255)) << 24) | (channel(16) << 16) | (channel(8) << 8) | channel(0);
      }
    }
  }
  void circle(double cx, double cy, double r, quint32 rgb) {
    fill([=](double x, double y) { return std::hypot(x - cx, y - cy) - r; }, rgb);
  }
  void ellipse(double cx, double cy, double rx, double ry, quint32 rgb) {
    // An approximate distance: exact along the shorter axis, a little too small along the longer.
    // With radii 58 and 50, a point one pixel beyond the long end gives (59/58 - 1) * 50, about
    // 0.86, so the soft edge is slightly wider there.
    fill([=](double x, double y) { return (std::hypot((x - cx) / rx, (y - cy) / ry) - 1) * std::min(rx, ry); }, rgb);
  }
  // A convex polygon, corners clockwise on screen.
  void triangle(double ax, double ay, double bx, double by, double cx, double cy, quint32 rgb) {
    fill(
        [=](double x, double y) {
          // Signed distance from the line through two corners. With y pointing down and the
          // corners clockwise, the inside is negative: for the edge (0,0) to (10,0) it comes to
          // -y. Corners in the other order would turn the sign round and the shape would not be
          // filled.
          auto edge = [&](double x0, double y0, double x1, double y1) {
            const double dx = x1 - x0, dy = y1 - y0, len = std::hypot(dx, dy);
            return ((x - x0) * dy - (y - y0) * dx) / len;
          };
          // The largest of the three is negative only where the point lies inside every edge.
          return std::max({edge(ax, ay, bx, by), edge(bx, by, cx, cy), edge(cx, cy, ax, ay)});
        },
        rgb);
  }
  QByteArray png() const {
    return encodePngWithAlpha(size, size, [this](int x, int y) { return pixels[y * size + x]; });
  }
};

// Later shapes cover earlier ones, so the order matters: the ears come before the head, which
// hides their lower ends, and the highlights come after the eyes.
QByteArray catPng(quint32 fur, quint32 inner) {
  Canvas c(160);
  c.triangle(30, 70, 40, 14, 76, 44, fur);
  c.triangle(84, 44, 120, 14, 130, 70, fur);
  c.triangle(42, 60, 46, 30, 66, 46, inner);
  c.triangle(94, 46, 114, 30, 118, 60, inner);
  c.ellipse(80, 92, 58, 50, fur);
  c.ellipse(58, 86, 8, 10, 0x2b2b2b);
  c.ellipse(102, 86, 8, 10, 0x2b2b2b);
  c.circle(60, 83, 3, 0xffffff);
  c.circle(104, 83, 3, 0xffffff);
  c.triangle(72, 102, 88, 102, 80, 112, 0xf08aa0);
  return c.png();
}

// The ears are painted first so that the head overlaps them; the nose and tongue have to follow
// the muzzle they lie on.
QByteArray dogPng(quint32 fur, quint32 ear) {
  Canvas c(160);
  c.ellipse(34, 78, 18, 38, ear);
  c.ellipse(126, 78, 18, 38, ear);
  c.ellipse(80, 88, 52, 54, fur);
  c.ellipse(80, 116, 30, 22, 0xf4e6d4);
  c.ellipse(62, 80, 7, 9, 0x2b2b2b);
  c.ellipse(98, 80, 7, 9, 0x2b2b2b);
  c.ellipse(80, 104, 12, 9, 0x2b2b2b);
  c.ellipse(80, 126, 8, 6, 0xe8475f);
  return c.png();
}

// Holds a function instead of the bytes, so that building the table draws nothing.
struct ArtEntry {
  QString name;
  std::function<QByteArray()> make;
  QByteArray contentType;
};

const QList<ArtEntry>& artEntries() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const QList<ArtEntry> entries{
      {"smile.svg", [] { return faceSvg("#ffd34d", "#f2b51f", Look::Smile, Motion::None).toUtf8(); }, "image/svg+xml"},
      {"wink.svg", [] { return faceSvg("#ffd34d", "#f2b51f", Look::Wink, Motion::None).toUtf8(); }, "image/svg+xml"},
      {"love.svg", [] { return faceSvg("#ffc94d", "#f2a81f", Look::Love, Motion::None).toUtf8(); }, "image/svg+xml"},
      {"cool.svg", [] { return faceSvg("#ffd34d", "#f2b51f", Look::Cool, Motion::None).toUtf8(); }, "image/svg+xml"},
      {"sad.svg", [] { return faceSvg("#9fd0ff", "#74b4f0", Look::Sad, Motion::None).toUtf8(); }, "image/svg+xml"},
      {"surprised.svg", [] { return faceSvg("#ffd34d", "#f2b51f", Look::Surprised, Motion::None).toUtf8(); }, "image/svg+xml"},
      {"bounce.svg", [] { return faceSvg("#ffd34d", "#f2b51f", Look::Grin, Motion::Bounce).toUtf8(); }, "image/svg+xml"},
      {"blink.svg", [] { return faceSvg("#b8f28a", "#8fd65e", Look::Smile, Motion::Blink).toUtf8(); }, "image/svg+xml"},
      {"wobble.svg", [] { return faceSvg("#ffb3c7", "#f58ba8", Look::Love, Motion::Wobble).toUtf8(); }, "image/svg+xml"},
      {"heartbeat.svg", [] { return beatingHeartSvg().toUtf8(); }, "image/svg+xml"},
      {"cat-ginger.png", [] { return catPng(0xf0a04b, 0xf7c9a0); }, "image/png"},
      {"cat-grey.png", [] { return catPng(0x9aa3ad, 0xd7dce2); }, "image/png"},
      {"dog-brown.png", [] { return dogPng(0xc08a57, 0x7a5232); }, "image/png"},
      {"dog-spotty.png", [] { return dogPng(0xf2ede6, 0x3d3a36); }, "image/png"},
  };
  return entries;
}

}  // namespace

StickerStore::StickerStore(State& state, LocalService& service) : QObject(&service), _state(state), _service(service) {
  // of() finds the store by this name among the service's direct children, so the two strings have
  // to stay equal.
  setObjectName(QStringLiteral("stickerStore"));
  // Ids come from the counter in State, and braced lists are evaluated left to right. If the first
  // pack takes id n, its eight stickers take n+1 to n+8 and the next pack n+9. Reordering the
  // entries changes the ids.
  auto sticker = [&](const QString& url, const QString& mime, const QString& keyword) {
    return DemoSticker{_state.nextId(), url, mime, keyword};
  };
  // The type is derived from the file ending here but stored separately in the art table; both
  // have to agree for a new picture.
  auto art = [&](const char* name, const QString& keyword) {
    const QString file = QString::fromLatin1(name);
    return sticker(artPath(file), file.endsWith(QLatin1String(".svg")) ? kSvg : kPng, keyword);
  };
  // Slugs as the catalogue has them: plain, Cyrillic, and one with a blank,
  // "&" and "/", which the client sends as one encoded path segment.
  _packs = {
      {_state.nextId(), QStringLiteral("zelvo-basic"), QStringLiteral("Основные"),
       {sticker(QStringLiteral("/media/stickers/still.svg"), kSvg, QStringLiteral("❤️")), art("smile.svg", "🙂"),
        art("wink.svg", "😉"), art("love.svg", "😍"), art("cool.svg", "😎"), art("sad.svg", "😢"),
        art("surprised.svg", "😮"), sticker(QStringLiteral("/media/stickers/sticker.png"), kPng, QStringLiteral("🔵"))}},
      {_state.nextId(), QStringLiteral("анимации"), QStringLiteral("Анимации"),
       {sticker(QStringLiteral("/media/stickers/animated.svg"), kSvg, QStringLiteral("☀️")), art("bounce.svg", "😄"),
        art("blink.svg", "😊"), art("wobble.svg", "🥰"), art("heartbeat.svg", "💓")}},
      {_state.nextId(), QStringLiteral("cats & dogs/2"), QStringLiteral("Коты и собаки"),
       {art("cat-ginger.png", "🐱"), art("cat-grey.png", "🐈"), art("dog-brown.png", "🐶"), art("dog-spotty.png", "🐕")}},
  };
  // The third pack is left out, so a new user sees one that is not yet installed.
  _defaultInstalled = {_packs[0].slug, _packs[1].slug};
}

StickerStore* StickerStore::of(LocalService& service) {
  return service.findChild<StickerStore*>(QStringLiteral("stickerStore"), Qt::FindDirectChildrenOnly);
}

const DemoStickerPack* StickerStore::pack(const QString& slug) const {
  for (const auto& p : _packs)
    if (p.slug == slug) return &p;
  return nullptr;
}

// Searches all packs, installed or not. The catalogue is filled only in the constructor, so the
// pointer stays valid as long as the store lives.
const DemoSticker* StickerStore::sticker(qint64 id) const {
  for (const auto& p : _packs)
    for (const auto& s : p.stickers)
      if (s.id == id) return &s;
  return nullptr;
}

// The defaults apply only while the user has no entry. Someone who removed every pack has an empty
// list stored and does not get the defaults back.
QStringList StickerStore::installedOf(qint64 userId) const { return _installed.value(userId, _defaultInstalled); }

// Starts from the defaults if the user has no list yet, so the first added pack comes after them.
void StickerStore::install(qint64 userId, const QString& slug) {
  QStringList list = installedOf(userId);
  if (!list.contains(slug)) list.append(slug);
  _installed.insert(userId, list);
}

// For a user without a list, removing the first default pack stores a list with just the second.
void StickerStore::uninstall(qint64 userId, const QString& slug) {
  QStringList list = installedOf(userId);
  list.removeAll(slug);
  _installed.insert(userId, list);
}

QString StickerStore::absolute(const QString& url) const { return _state.conversations.absoluteUrl(url); }

// The full view with every sticker; catalogueEntryJson() gives only a count and a cover.
QJsonObject StickerStore::packJson(const DemoStickerPack& pack) const {
  QJsonArray stickers;
  for (const auto& s : pack.stickers)
    stickers.append(QJsonObject{{"id", s.id}, {"url", absolute(s.url)}, {"mime", s.mime}, {"keyword", s.keyword}});
  return QJsonObject{{"id", pack.id}, {"slug", pack.slug}, {"name", pack.name}, {"stickers", stickers}};
}

QJsonObject StickerStore::catalogueEntryJson(const DemoStickerPack& pack, qint64 userId) const {
  QJsonObject o{{"id", pack.id},
                {"slug", pack.slug},
                {"name", pack.name},
                {"stickers_count", int(pack.stickers.size())},
                {"installed", isInstalled(userId, pack.slug)}};
  // The first sticker serves as cover. A pack without stickers gets no cover keys, as first()
  // needs a non-empty list.
  if (!pack.stickers.isEmpty()) {
    o["cover_url"] = absolute(pack.stickers.first().url);
    o["cover_mime"] = pack.stickers.first().mime;
  }
  return o;
}

// Each picture is drawn once and then served from the cache, which is mutable so that this const
// method can fill it. An unknown name gives nullopt and is not cached.
std::optional<StickerStore::Art> StickerStore::art(const QString& name) const {
  auto cached = _artCache.constFind(name);
  if (cached != _artCache.constEnd()) return *cached;
  for (const ArtEntry& e : artEntries()) {
    if (e.name != name) continue;
    Art a{e.make(), e.contentType};
    _artCache.insert(name, a);
    return a;
  }
  return std::nullopt;
}

}  // namespace local_service
