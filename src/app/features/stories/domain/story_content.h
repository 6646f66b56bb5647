#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include "features/stories/data/story.h"
#include "features/stories/domain/story_layer.h"

namespace zelvo {

enum class StoryContentKind { Picture, Video, Background };

// "image" or "video" with a media address; anything else (the default
// "photo" among them) is drawn as its background and text.
StoryContentKind storyContentKind(const Story& story);
QString storyContentKindName(StoryContentKind kind);

// The layers of a story's elements: each read with its index as id; maps
// that yield no layer are skipped without shifting the others' ids.
QList<StoryLayer> storyLayersOf(const QList<QJsonObject>& elements);

// A page shows no more than this many layers: a story is drawn with the
// first of them, however many its elements hold (the story keeps them all).
inline constexpr int kMaxDrawnStoryLayers = 200;
// The layer as drawn: its texts held to what the editor lets one hold, and
// a poll to its first four options, so that no single layer costs more to
// lay out than a page can show.
StoryLayer drawnStoryLayer(StoryLayer layer);
// The layers drawn of a story: at most kMaxDrawnStoryLayers, in order, ids
// as storyLayersOf gives them; elements(i) gives the i-th of count maps.
template <class ElementAt>
QList<StoryLayer> drawnStoryLayersOf(qsizetype count, ElementAt elementAt) {
  QList<StoryLayer> out;
  for (qsizetype i = 0; i < count && out.size() < kMaxDrawnStoryLayers; ++i)
    if (std::optional<StoryLayer> layer = StoryLayer::fromJson(elementAt(i), int(i)))
      out.append(drawnStoryLayer(std::move(*layer)));
  return out;
}

// Opens a link layer's address with the system, only for http, https,
// mailto, tel and sms; a relative or invalid address opens nothing.
bool openStoryLink(const QString& address);

}  // namespace zelvo
