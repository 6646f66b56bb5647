/*
 * Turns a story's background text into a pair of gradient colours. Preset names are tried first,
 * then the "grad:" form, then a single colour, which is doubled to make a plain fill. A form that
 * does not read falls through to the next and at last to the night pair, so the result can be
 * indexed without checking its size.
 */
#include "features/stories/domain/story_background.h"

#include <QStringList>

namespace zelvo {

const QList<StoryBackgroundPreset>& storyBackgroundPresets() {
  static const QList<StoryBackgroundPreset> presets{
      {"sunset", 0xFF7E5F, 0xFEB47B}, {"ocean", 0x2193B0, 0x6DD5ED}, {"berry", 0xC94B4B, 0x4B134F},
      {"forest", 0x11998E, 0x38EF7D}, {"night", 0x434343, 0x000000}, {"grape", 0x654EA3, 0xEAAFC8},
      {"flame", 0xF12711, 0xF5AF19},  {"aqua", 0x1A2980, 0x26D0CE},
  };
  return presets;
}

namespace {

// The same pair as the "night" preset above; the two must change together.
QList<QColor> night() { return {QColor::fromRgb(0x434343), QColor::fromRgb(0x000000)}; }

bool isHexDigit(QChar c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

}  // namespace

std::optional<QColor> storyBackgroundColor(const QString& piece) {
  const QString t = piece.trimmed();
  // Exactly seven characters, so a short form such as "#fff" is refused. The digit check that
  // follows is what lets toUInt go without a success flag.
  if (t.size() != 7 || t[0] != u'#') return std::nullopt;
  for (int i = 1; i < 7; ++i)
    if (!isHexDigit(t[i])) return std::nullopt;
  return QColor::fromRgb(t.mid(1).toUInt(nullptr, 16));
}

QList<QColor> resolveStoryBackground(const std::optional<QString>& text) {
  if (!text) return night();
  for (const StoryBackgroundPreset& p : storyBackgroundPresets())
    if (*text == QLatin1String(p.name)) return {QColor::fromRgb(p.first), QColor::fromRgb(p.second)};
  if (text->startsWith(QLatin1String("grad:"))) {
    const QStringList pieces = text->split(u':');
    // "grad:#ff0000:#0000ff" splits into three pieces; one more colour makes four, and the text
    // ends up as night.
    if (pieces.size() == 3) {
      const auto a = storyBackgroundColor(pieces[1]);
      const auto b = storyBackgroundColor(pieces[2]);
      if (a && b) return {*a, *b};
    }
  }
  if (const auto c = storyBackgroundColor(*text)) return {*c, *c};
  return night();
}

}  // namespace zelvo
