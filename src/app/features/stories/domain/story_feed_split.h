#pragma once

#include <QList>
#include <optional>

#include "features/stories/data/story.h"

namespace zelvo {

// The feed as the sidebar reads it: the signed-in user's own group and
// everybody else's, by index into the feed (which the viewer gets whole).
struct StoryFeedSplit {
  // The user's own group, only when it holds at least one story: an empty
  // own group counts as none, so the viewer is never opened on nothing.
  std::optional<int> ownIndex;
  // Every group by another author, in the feed's order.
  QList<int> others;

  bool hasOwn() const { return ownIndex.has_value(); }

  static StoryFeedSplit of(const QList<StoryGroup>& feed, std::optional<qint64> userId);
};

}  // namespace zelvo
