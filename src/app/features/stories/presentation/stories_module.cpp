#include "features/stories/presentation/stories_module.h"

#include <QQmlEngine>

namespace zelvo {

StoriesModule::StoriesModule(QObject* parent)
    : QObject(parent), _feed(this, storiesProvider, nullptr, [this] { emit feedChanged(); }) {}

StoriesModule* StoriesModule::create(QQmlEngine*, QJSEngine*) { return new StoriesModule(); }

StoriesFeed* StoriesModule::feed() {
  StoriesFeed* f = _feed.get();
  if (f) QQmlEngine::setObjectOwnership(f, QQmlEngine::CppOwnership);
  return f;
}

void StoriesModule::invalidate() {
  // Only a feed somebody has read needs fetching again; a new one fetches
  // when first read.
  AppContext* context = AppContext::instance();
  if (!context || !context->container().exists(storiesProvider)) return;
  context->container().read(storiesProvider).invalidate();
}

}  // namespace zelvo
