/*
 * Reads stories and their groups from the service's JSON and wraps their lists as QVariants for
 * QML. A story cannot do without its id, nor a group without its user; other fields fall back to
 * defaults. Groups read their stories through the same record helpers that read the groups
 * themselves.
 */
#include "features/stories/data/story.h"

#include <QJsonArray>

#include "core/models/json_fields.h"

namespace zelvo {

std::optional<Story> Story::fromJson(const QJsonObject& json) {
  static const json::KeyTable keys{"id",    "kind",        "text",    "background",
                                   "media_url", "liked", "views_count", "elements"};
  json::FieldReader r(json, keys);
  Story s;
  s.id = r.requiredInt("id");
  // Tested right after the id and not again, so nothing read further down can reject the story.
  if (!r.ok()) return std::nullopt;
  // A missing kind keeps the default the struct was built with.
  s.kind = r.stringOr("kind", s.kind);
  s.text = r.optionalString("text", json::kMaxTextUnits);
  s.background = r.optionalString("background");
  s.mediaUrl = r.optionalString("media_url");
  s.liked = r.boolOr("liked", false);
  s.viewsCount = r.countOr("views_count");
  const QJsonValue elements = r.value("elements");
  // Entries that are not objects are skipped one by one: two objects with a number between them
  // give two elements. Anything but an array leaves the list empty.
  if (elements.isArray())
    for (const QJsonValueConstRef e : elements.toArray())
      if (e.isObject()) s.elements.append(e.toObject());
  return s;
}

std::optional<QList<StoryGroup>> StoryGroup::listFromReply(const QJsonObject& reply) {
  const QJsonValue data = reply.value(QLatin1String("data"));
  // The caller can tell this from an empty feed: feed() turns the missing list into a
  // StoriesReplyError.
  if (!data.isArray()) return std::nullopt;
  return json::recordsFromJson<StoryGroup>(data.toArray());  // the ones that read
}

QVariantList Story::elementsValue() const {
  QVariantList out;
  out.reserve(elements.size());
  for (const QJsonObject& e : elements) out << QVariant::fromValue(e);
  return out;
}

QVariantList StoryGroup::storiesValue() const {
  QVariantList out;
  out.reserve(stories.size());
  for (const Story& s : stories) out << QVariant::fromValue(s);
  return out;
}

std::optional<StoryGroup> StoryGroup::fromJson(const QJsonObject& json) {
  static const json::KeyTable keys{"user", "has_unseen", "stories"};
  json::FieldReader r(json, keys);
  StoryGroup g;
  // The author is what a group is of: without a readable one it is dropped.
  std::optional<User> author = r.optionalRecord<User>("user");
  if (!author) return std::nullopt;
  g.user = std::move(*author);
  g.hasUnseen = r.boolOr("has_unseen", false);
  // The count is not checked here, so a group with no stories is returned as well.
  g.stories = r.recordList<Story>("stories");
  return g;
}

}  // namespace zelvo
