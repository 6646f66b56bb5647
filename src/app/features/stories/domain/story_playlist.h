#pragma once

#include <QList>
#include <optional>

#include "features/stories/data/story.h"

namespace zelvo {

// What the viewer plays: only the groups that hold stories, and where the
// chosen group sits among them. A chosen group without stories (or an index
// outside the list) gives no start: the viewer closes at once.
struct StoryPlaylist {
  QList<StoryGroup> groups;
  std::optional<int> startIndex;

  static StoryPlaylist of(const QList<StoryGroup>& groups, int chosenIndex);
};

}  // namespace zelvo
