/*
 * Splits the feed in one pass into the user's own group and the others; without a user id every
 * group goes to the others.
 */
#include "features/stories/domain/story_feed_split.h"

namespace zelvo {

StoryFeedSplit StoryFeedSplit::of(const QList<StoryGroup>& feed, std::optional<qint64> userId) {
  StoryFeedSplit split;
  for (int i = 0; i < feed.size(); ++i) {
    const StoryGroup& group = feed[i];
    if (userId && group.user.id == *userId) {
      // The first own group with stories wins; further own groups are skipped.
      if (!split.ownIndex && !group.stories.isEmpty()) split.ownIndex = i;
      continue;
    }
    split.others << i;
  }
  return split;
}

}  // namespace zelvo
