/*
 * Keeps the latest story groups, or the error of the latest fetch, and announces each change
 * through one signal. The constructor starts the first fetch and invalidate() starts further ones,
 * while forget() edits the held list without a request.
 */
#include "features/stories/data/stories_feed.h"

#include <QPointer>

#include "core/network/api_exception.h"
#include "features/stories/data/stories_repository.h"

namespace zelvo {

const Provider<StoriesFeed> storiesProvider{
    "storiesProvider", ProviderScope::Session,
    [](ProviderContainer& c) { return std::make_shared<StoriesFeed>(c.readShared(storiesRepositoryProvider)); }};

StoriesFeed::StoriesFeed(std::shared_ptr<StoriesRepository> repository, QObject* parent)
    : QObject(parent), _repository(std::move(repository)) {
  load();
}

QVariantList StoriesFeed::groupsValue() const {
  QVariantList list;
  for (const StoryGroup& g : groups()) list << QVariant::fromValue(g);
  return list;
}

void StoriesFeed::invalidate() { load(); }

void StoriesFeed::forget(qint64 storyId) {
  if (_groups) {
    QList<StoryGroup> kept;
    bool dropped = false;
    for (StoryGroup g : std::as_const(*_groups)) {
      // The removal stands left of the || so that it runs for every group; the other way round it
      // would be skipped after the first hit.
      dropped = g.stories.removeIf([storyId](const Story& s) { return s.id == storyId; }) > 0 || dropped;
      if (!g.stories.isEmpty()) kept << std::move(g);
    }
    if (dropped) {
      _groups = std::move(kept);
      emit changed();
    }
  }
}

QCoro::Task<void> StoriesFeed::load() {
  QPointer<StoriesFeed> self(this);
  const quint64 generation = ++_generation;
  // _loading is true from construction, so the first fetch emits nothing until it ends.
  if (!_loading) {
    _loading = true;
    emit changed();
  }
  auto repository = _repository;
  std::optional<QList<StoryGroup>> groups;
  QString error;
  try {
    groups = co_await repository->feed();
  } catch (const ApiException& e) {
    error = e.message();
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  } catch (...) {
    error = ApiException::genericText();
  }
  // The object is checked before its member is read. If a second fetch starts during the first,
  // the first finds generation 2 against its own 1 and leaves the state alone.
  if (!self || generation != _generation) co_return;
  _loading = false;
  if (groups) {
    _groups = std::move(groups);
    _error.reset();
  } else {
    _groups.reset();
    _error = error;
  }
  emit changed();
}

}  // namespace zelvo
