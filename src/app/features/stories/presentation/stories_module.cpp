/*
 * Answers QML's story calls by unwrapping QVariants, handing the values to the feature's plain
 * functions and wrapping the results again. The feed is reached through a session reference, whose
 * change callback becomes feedChanged.
 */
#include "features/stories/presentation/stories_module.h"

#include <QJsonObject>
#include <QQmlEngine>

#include "features/stories/application/story_editor_state.h"
#include "features/stories/domain/story_content.h"

namespace zelvo {

StoriesModule::StoriesModule(QObject* parent)
    : QObject(parent), _feed(this, storiesProvider, nullptr, [this] { emit feedChanged(); }) {}

StoriesModule* StoriesModule::create(QQmlEngine*, QJSEngine*) { return new StoriesModule(); }

StoriesFeed* StoriesModule::feed() {
  StoriesFeed* f = _feed.get();
  // Explicit C++ ownership keeps QML's garbage collector from deleting an object that QML does not
  // own.
  if (f) QQmlEngine::setObjectOwnership(f, QQmlEngine::CppOwnership);
  return f;
}

QString StoriesModule::contentKindOf(const QVariant& story) const {
  // A value that is not a Story counts as background, so QML gets a usable kind.
  if (!story.canConvert<Story>()) return storyContentKindName(StoryContentKind::Background);
  return storyContentKindName(storyContentKind(story.value<Story>()));
}

QVariantList StoriesModule::layersOf(const QVariantList& elements) const {
  // Only the maps up to the last drawn layer are converted.
  const QList<StoryLayer> layers = drawnStoryLayersOf(elements.size(), [&](qsizetype i) {
    // A QJsonObject is taken as it is; anything else goes through toMap(), which gives an empty
    // map, and so an empty object, for a value that is no map.
    const QVariant& e = elements.at(i);
    return e.metaType() == QMetaType::fromType<QJsonObject>() ? e.toJsonObject()
                                                              : QJsonObject::fromVariantMap(e.toMap());
  });
  QVariantList out;
  out.reserve(layers.size());
  for (const StoryLayer& layer : layers) out << QVariant::fromValue(layer);
  return out;
}

bool StoriesModule::openLink(const QString& address) const { return openStoryLink(address); }

}  // namespace zelvo

namespace zelvo {

QString StoriesModule::limitText(const QString& text, int max) const { return StoryEditorState::limitText(text, max); }

}  // namespace zelvo
