#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <optional>

namespace zelvo {

struct StoryBackgroundPreset {
  const char* name;
  QRgb first;
  QRgb second;
};

// The presets, in the editor's order.
const QList<StoryBackgroundPreset>& storyBackgroundPresets();

// The two colours a story's background text stands for: a preset name,
// "#rrggbb" or "grad:#rrggbb:#rrggbb"; "night" for anything else. Always two
// opaque colours.
QList<QColor> resolveStoryBackground(const std::optional<QString>& text);

// A colour by the "#" and six hex digits rule (blanks around allowed).
std::optional<QColor> storyBackgroundColor(const QString& piece);

}  // namespace zelvo
