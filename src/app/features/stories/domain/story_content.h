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

// Opens a link layer's address with the system, only for http, https,
// mailto, tel and sms; a relative or invalid address opens nothing.
bool openStoryLink(const QString& address);

}  // namespace zelvo
