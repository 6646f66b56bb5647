#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QStringList>

#include "features/stories/domain/story_layer.h"

namespace zelvo {

struct StoryTextShadow {
  QColor color;
  QPointF offset;
  double blurRadius = 0;
  bool operator==(const StoryTextShadow&) const = default;
};

// How a text layer's words look in one font; sizes in logical pixels.
struct StoryTextStyle {
  QColor color;
  double fontSize = 28;
  int weight = 700;
  double lineHeight = 1.1;  // times the font size
  QList<StoryTextShadow> shadows;
  QStringList families;  // first the family, then its fallbacks; empty: the app's
  double letterSpacing = 0;
  bool italic = false;

  QFont font() const;
};

StoryTextStyle storyTextStyle(const QColor& color, StoryFont font, double fontSize);

}  // namespace zelvo
