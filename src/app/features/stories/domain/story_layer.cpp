/*
 * Reads, bounds and writes the layers drawn over a story. fromJson refuses a map only for its
 * type, sets the defaults of a read layer and lets Reader overwrite the fields it can read. The
 * drawn getters bound position and size on the way to the screen, while toJson writes the stored
 * values with the keys the type uses. The name tables at the top link the enums to their JSON
 * names in both directions.
 */
#include "features/stories/domain/story_layer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <algorithm>
#include <array>
#include <cmath>

#include "core/models/json_fields.h"

namespace zelvo {

namespace {

// Indexed by the value of LayerType, so the order here must match the enum; a new type needs its
// name at the same place.
constexpr std::array<const char*, 5> kTypeNames{"text", "emoji", "link", "mention", "poll"};
// Tied to StoryFont by position in the same way.
constexpr std::array<const char*, 4> kFontNames{"classic", "neon", "mono", "serif"};

struct PaletteEntry {
  const char* name;
  QRgb rgb;
};
// The order here is the order colorNames returns. The values carry no alpha, which QColor::fromRgb
// ignores, so the colours come out opaque.
constexpr std::array<PaletteEntry, 7> kPalette{{{"white", 0xFFFFFF},
                                                {"black", 0x141414},
                                                {"accent", 0x3390EC},
                                                {"rose", 0xF43F5E},
                                                {"amber", 0xF59E0B},
                                                {"emerald", 0x10B981},
                                                {"sky", 0x0EA5E9}}};

// A JSON value as text: a text as is, anything else in compact JSON.
QString textForm(const QJsonValue& v) {
  if (v.isString()) return v.toString();
  QString wrapped = QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact));
  // A JSON document takes only an array or an object at its root, hence the wrapping; [true] loses
  // its brackets here and becomes true.
  return wrapped.mid(1, wrapped.size() - 2);
}

// Reads one layer's fields: what cannot be read keeps the layer's default,
// and the rest of the layer stands.
class Reader {
 public:
  explicit Reader(const QJsonObject& json) : _r(json) {}

  void number(json::Key key, double& out) {
    if (const std::optional<double> v = _r.optionalNumber(key)) out = *v;
  }
  void text(json::Key key, QString& out, qsizetype maxUnits = json::kMaxLineUnits) {
    if (std::optional<QString> v = _r.optionalString(key, maxUnits)) out = std::move(*v);
  }
  void boolean(json::Key key, bool& out) { out = _r.boolOr(key, out); }
  void list(json::Key key, QStringList& out) {
    const QJsonValue v = _r.value(key);
    // Anything but an array leaves the list untouched. Entries are appended, so the caller must
    // pass an empty list, as fromJson does by clearing the options first.
    if (!v.isArray()) return;
    const QJsonArray a = v.toArray();
    out.reserve(a.size());
    for (const QJsonValueConstRef e : a) out.append(json::boundedText(textForm(e), json::kMaxLineUnits));
  }

 private:
  json::FieldReader _r;
};

double bounded(double v, double lo, double hi, double fallback) {
  // A NaN compares false with both limits and would pass through the clamp, so it takes the
  // fallback, as do the infinities.
  if (!std::isfinite(v)) return fallback;
  return std::clamp(v, lo, hi);
}

}  // namespace

QString layerTypeName(LayerType type) { return QString::fromLatin1(kTypeNames[size_t(type)]); }

// The match is exact and case-sensitive: "Text" names no type.
std::optional<LayerType> layerTypeNamed(const QString& name) {
  for (size_t i = 0; i < kTypeNames.size(); ++i)
    if (name == QLatin1String(kTypeNames[i])) return LayerType(i);
  return std::nullopt;
}

QString storyFontName(StoryFont font) { return QString::fromLatin1(kFontNames[size_t(font)]); }

std::optional<StoryFont> storyFontNamed(const QString& name) {
  for (size_t i = 0; i < kFontNames.size(); ++i)
    if (name == QLatin1String(kFontNames[i])) return StoryFont(i);
  return std::nullopt;
}

// Only arguments that are set replace the member defaults, so an empty text passed on purpose
// stays empty, while an absent one gives the default text.
StoryLayer::StoryLayer(int id_, LayerType type_, const Args& a) : id(id_), type(type_) {
  if (a.x) x = *a.x;
  if (a.y) y = *a.y;
  if (a.text) text = *a.text;
  if (a.color) color = *a.color;
  if (a.size) size = *a.size;
  if (a.rotate) rotate = *a.rotate;
  if (a.font) font = *a.font;
  if (a.highlight) highlight = *a.highlight;
  if (a.emoji) emoji = *a.emoji;
  if (a.url) url = *a.url;
  if (a.label) label = *a.label;
  if (a.username) username = *a.username;
  if (a.question) question = *a.question;
  if (a.options) options = *a.options;
}

// The stored fields keep what they hold and only these getters bound it: an x of -250 is drawn at
// -100, and a size of 5000 at 400.
double StoryLayer::drawnX() const { return bounded(x, kMinDrawnPos, kMaxDrawnPos, 50); }
double StoryLayer::drawnY() const { return bounded(y, kMinDrawnPos, kMaxDrawnPos, 50); }
double StoryLayer::drawnSize() const { return bounded(size, kMinDrawnSize, kMaxDrawnSize, 28); }

std::optional<StoryLayer> StoryLayer::fromJson(const QJsonObject& json, int id) {
  const QJsonValue typeValue = json.value(QLatin1String("type"));
  if (!typeValue.isString()) return std::nullopt;
  const std::optional<LayerType> type = layerTypeNamed(typeValue.toString());
  if (!type) return std::nullopt;

  StoryLayer l;
  l.id = id;
  l.type = *type;
  // What a read layer lacks is empty, unlike a new one in the editor.
  l.text.clear();
  l.question.clear();
  l.options.clear();
  // Set before the reader runs, so that a "size" in the JSON still replaces it.
  l.size = *type == LayerType::Emoji ? 56 : 28;

  // All defaults must stand by now, since the reader writes only what it can read. The label was
  // not cleared, so a link that lacks one keeps the default caption.
  Reader r(json);
  r.number("x", l.x);
  r.number("y", l.y);
  r.text("text", l.text, json::kMaxTextUnits);
  r.text("color", l.color);
  r.number("size", l.size);
  // Angles up to ten full turns either way are kept as sent; beyond that only the remainder
  // counts, so 4000 becomes 40 and -4000 becomes -40.
  r.number("rotate", l.rotate);
  // 1e300 degrees is some turn, not a layer lost to the transform.
  if (std::abs(l.rotate) > 3600) l.rotate = std::fmod(l.rotate, 360.0);
  QString fontName;
  r.text("font", fontName);
  r.boolean("highlight", l.highlight);
  r.text("emoji", l.emoji);
  r.text("url", l.url);
  r.text("label", l.label);
  r.text("username", l.username);
  r.text("question", l.question);
  r.list("options", l.options);
  // The name goes through a local string because the field is an enum; a missing or unknown name
  // gives Classic.
  l.font = storyFontNamed(fontName).value_or(StoryFont::Classic);
  return l;
}

// std::round does this whatever the current rounding mode: 2.5 gives 3 and -2.5 gives -3.
double StoryLayer::roundedHalfAway(double v) { return std::round(v); }

QJsonObject StoryLayer::toJson() const {
  QJsonObject o;
  o.insert(QLatin1String("type"), typeName());
  o.insert(QLatin1String("x"), x);
  o.insert(QLatin1String("y"), y);
  // Sizes and angles go out whole, so 27.5 is written as 28; x and y above keep their fractions.
  const auto whole = [](double v) { return QJsonValue(roundedHalfAway(v)); };
  switch (type) {
    case LayerType::Text:
      o.insert(QLatin1String("text"), text.trimmed());
      o.insert(QLatin1String("color"), color);
      o.insert(QLatin1String("size"), whole(size));
      o.insert(QLatin1String("rotate"), whole(rotate));
      o.insert(QLatin1String("font"), fontName());
      o.insert(QLatin1String("highlight"), highlight);
      break;
    case LayerType::Emoji:
      o.insert(QLatin1String("emoji"), emoji);
      o.insert(QLatin1String("size"), whole(size));
      o.insert(QLatin1String("rotate"), whole(rotate));
      break;
    case LayerType::Link:
      o.insert(QLatin1String("url"), url.trimmed());
      o.insert(QLatin1String("label"), label.trimmed());
      break;
    case LayerType::Mention:
      o.insert(QLatin1String("username"), username.trimmed());
      break;
    case LayerType::Poll: {
      o.insert(QLatin1String("question"), question.trimmed());
      QJsonArray kept;
      for (const QString& option : options) {
        const QString t = option.trimmed();
        // Blank options are dropped, so "A", " " and "B" are written as two entries.
        if (!t.isEmpty()) kept.append(t);
      }
      o.insert(QLatin1String("options"), kept);
      o.insert(QLatin1String("rotate"), whole(rotate));
      break;
    }
  }
  return o;
}

// Tests the texts in the form toJson writes them, trimmed except for the emoji, so a field of
// blanks counts as empty.
bool StoryLayer::isMeaningful() const {
  switch (type) {
    case LayerType::Text:
      return !text.trimmed().isEmpty();
    case LayerType::Emoji:
      return !emoji.isEmpty();
    case LayerType::Link:
      return !url.trimmed().isEmpty();
    case LayerType::Mention:
      return !username.trimmed().isEmpty();
    case LayerType::Poll: {
      int filled = 0;
      for (const QString& option : options)
        if (!option.trimmed().isEmpty()) ++filled;
      // Blank options do not count towards the two, which matches what toJson leaves out.
      return !question.trimmed().isEmpty() && filled >= 2;
    }
  }
  return false;
}

// Names match exactly, so "Sky" gives white, not the palette's sky.
QColor StoryLayer::colorOf(const QString& name) {
  for (const PaletteEntry& e : kPalette)
    if (name == QLatin1String(e.name)) return QColor::fromRgb(e.rgb);
  return QColor::fromRgb(0xFFFFFF);
}

const QStringList& StoryLayer::colorNames() {
  // Built from the palette on the first call and kept, so the returned reference stays valid
  // between calls.
  static const QStringList names = [] {
    QStringList out;
    for (const PaletteEntry& e : kPalette) out << QString::fromLatin1(e.name);
    return out;
  }();
  return names;
}

}  // namespace zelvo
