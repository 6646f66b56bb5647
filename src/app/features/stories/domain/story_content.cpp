#include "features/stories/domain/story_content.h"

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
  for (int i = 0; i < elements.size(); ++i)
    if (std::optional<StoryLayer> layer = StoryLayer::fromJson(elements[i], i)) out.append(std::move(*layer));
  return out;
}

bool openStoryLink(const QString& address) {
  const QUrl url(address.trimmed(), QUrl::StrictMode);
  if (!url.isValid() || url.isRelative()) return false;
  const QString scheme = url.scheme().toLower();
  const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
  if (web && url.host().isEmpty()) return false;
  return openExternalUrl(url);
}

}  // namespace zelvo
