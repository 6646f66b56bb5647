/*
 * Decides what a story page shows and prepares its layers for drawing. The kind chooses between
 * picture, video and background, the layer functions turn element maps into StoryLayer values and
 * cut them to display limits, and the link function checks an address before it is handed to the
 * system.
 */
#include "features/stories/domain/story_content.h"

#include "core/widgets/kit/input_bound.h"

#include <QUrl>

#include "core/util/open_external_url.h"

namespace zelvo {

StoryContentKind storyContentKind(const Story& story) {
  const bool hasMedia = story.mediaUrl && !story.mediaUrl->isEmpty();
  if (hasMedia && story.kind == QLatin1String("image")) return StoryContentKind::Picture;
  if (hasMedia && story.kind == QLatin1String("video")) return StoryContentKind::Video;
  return StoryContentKind::Background;
}

QString storyContentKindName(StoryContentKind kind) {
  switch (kind) {
    case StoryContentKind::Picture:
      return QStringLiteral("image");
    case StoryContentKind::Video:
      return QStringLiteral("video");
    case StoryContentKind::Background:
      break;
  }
  return QStringLiteral("background");
}

QList<StoryLayer> storyLayersOf(const QList<QJsonObject>& elements) {
  QList<StoryLayer> out;
  // The id is the position in the elements, counting maps that do not read: if the second of three
  // fails, the layers left have ids 0 and 2.
  for (int i = 0; i < elements.size(); ++i)
    if (std::optional<StoryLayer> layer = StoryLayer::fromJson(elements[i], i)) out.append(std::move(*layer));
  return out;
}

// Works on its own copy of the layer, so the caller's texts are not shortened unless it moves the
// layer in.
StoryLayer drawnStoryLayer(StoryLayer layer) {
  layer.text = InputBound::leftCharacters(layer.text, 200);
  layer.label = InputBound::leftCharacters(layer.label, 40);
  layer.username = InputBound::leftCharacters(layer.username, 32);
  layer.question = InputBound::leftCharacters(layer.question, 100);
  layer.emoji = InputBound::leftCharacters(layer.emoji, 8);
  layer.url = InputBound::leftCharacters(layer.url, 2048);
  // Cut before the loop, so that options beyond the fourth are not shortened for nothing.
  if (layer.options.size() > 4) layer.options.resize(4);
  for (QString& option : layer.options) option = InputBound::leftCharacters(option, 40);
  return layer;
}

bool openStoryLink(const QString& address) {
  const QUrl url(address.trimmed(), QUrl::StrictMode);
  // Strict mode refuses a malformed address instead of repairing it, and a bare host name has no
  // scheme, so it counts as relative and stops here.
  if (!url.isValid() || url.isRelative()) return false;
  const QString scheme = url.scheme().toLower();
  const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
  if (web && url.host().isEmpty()) return false;
  return openExternalUrl(url);
}

}  // namespace zelvo
