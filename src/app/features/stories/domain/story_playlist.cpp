/*
 * Drops groups without stories and renumbers the chosen index: if the second of three is empty,
 * choosing 2 starts at 1.
 */
#include "features/stories/domain/story_playlist.h"

namespace zelvo {

StoryPlaylist StoryPlaylist::of(const QList<StoryGroup>& groups, int chosenIndex) {
  StoryPlaylist out;
  for (int i = 0; i < groups.size(); ++i) {
    if (groups[i].stories.isEmpty()) continue;
    if (i == chosenIndex) out.startIndex = int(out.groups.size());
    out.groups.append(groups[i]);
  }
  return out;
}

}  // namespace zelvo
