/*
 * Filters the given story groups into pages, plays one group per page on a timer, and fetches the
 * list of people who viewed a story. The viewer object holds what pages share, above all the like
 * answers, while each page's player steps through its stories, reports views and sends likes,
 * replies and deletions. Playback needs begin() first; after that run() and stop() move time
 * between _runSince and _elapsed, and the set of holders decides whether the timer may run.
 * Requests are coroutines nobody awaits, so they handle their own errors and check a QPointer
 * before touching an object that may have gone.
 */
#include "features/stories/application/story_viewer_state.h"
#include "core/util/russian_plural.h"

#include <QCoreApplication>

#include "core/providers/app_container.h"
#include "core/widgets/overlays/overlays.h"
#include "features/auth/application/auth_controller.h"
#include "features/stories/application/story_clock.h"
#include "features/stories/data/stories_feed.h"
#include "features/stories/data/stories_repository.h"
#include "features/stories/domain/story_playlist.h"

namespace zelvo {

namespace {

using std::chrono::milliseconds;

// Without an Overlays instance the text is dropped silently.
void showSnack(const QString& text) {
  if (Overlays* overlays = Overlays::instance()) overlays->showSnackBar(text);
}

}  // namespace

// ---- the viewer ----

StoryViewerState::StoryViewerState(QObject* parent) : QObject(parent) {}

// Covers a viewer destroyed without an explicit close; after one, the _closed flag makes this a
// no-op.
StoryViewerState::~StoryViewerState() { markClosed(); }

void StoryViewerState::setGroups(const QVariantList& groups) {
  _given = groups;
  rebuild();
}

// Both setters rebuild, so groups and initialIndex may be assigned in either order.
void StoryViewerState::setInitialIndex(int index) {
  if (_initialIndex == index) return;
  _initialIndex = index;
  rebuild();
}

void StoryViewerState::rebuild() {
  QList<StoryGroup> list;
  int chosen = -1;
  for (int i = 0; i < _given.size(); ++i) {
    if (!_given[i].canConvert<StoryGroup>()) continue;
    // The initial index counts entries of the given list, but chosen must count those kept. With
    // an unconvertible entry first and two groups after it, index 2 is reached when the list holds
    // one group, so chosen becomes 1. An index that hits a skipped entry, or lies outside the
    // list, leaves -1.
    if (i == _initialIndex) chosen = int(list.size());
    list.append(_given[i].value<StoryGroup>());
  }
  const StoryPlaylist playlist = StoryPlaylist::of(list, chosen);
  _pages = playlist.groups;
  _startPage = playlist.startIndex.value_or(-1);
  emit groupsChanged();
}

QVariantList StoryViewerState::pagesValue() const {
  QVariantList out;
  out.reserve(_pages.size());
  for (const StoryGroup& g : _pages) out << QVariant::fromValue(g);
  return out;
}

void StoryViewerState::markClosed() {
  if (_closed) return;
  _closed = true;
  // Only a feed somebody has read needs fetching again.
  ProviderContainer* container = appContainer();
  if (container && container->exists(storiesProvider)) container->read(storiesProvider).invalidate();
}

// ---- one group's page ----

StoryGroupPlayer::StoryGroupPlayer(QObject* parent) : QObject(parent) {}

// Defined here because the header only forward-declares OneShotTimer, and unique_ptr needs the
// complete type to destroy it.
StoryGroupPlayer::~StoryGroupPlayer() = default;

ProviderContainer* StoryGroupPlayer::container() const { return _container ? _container : appContainer(); }

std::shared_ptr<StoriesRepository> StoryGroupPlayer::repository() const {
  ProviderContainer* c = container();
  return c ? c->readShared(storiesRepositoryProvider) : nullptr;
}

void StoryGroupPlayer::setViewer(StoryViewerState* viewer) {
  if (_viewer == viewer) return;
  _viewer = viewer;
  emit viewerChanged();
}

void StoryGroupPlayer::setGroupValue(const QVariant& group) {
  // A value that is not a StoryGroup becomes an empty group, which begin() finishes at once.
  setGroup(group.canConvert<StoryGroup>() ? group.value<StoryGroup>() : StoryGroup{});
}

// Resets the position only. The timer and the like state are set up by start(), so the group has
// to be in place before begin().
void StoryGroupPlayer::setGroup(const StoryGroup& group) {
  _group = group;
  _index = 0;
  emit groupChanged();
  emit storyChanged();
}

bool StoryGroupPlayer::own() const {
  ProviderContainer* c = container();
  if (!c) return false;
  const AuthState& auth = c->read(authControllerProvider).state();
  // The status and the user record are both checked before the ids are compared; without either,
  // the story counts as someone else's.
  return auth.status == AuthStatus::Authenticated && auth.user && auth.user->id == _group.user.id;
}

std::optional<Story> StoryGroupPlayer::story() const {
  // Also covers an empty group, where index 0 already equals the size.
  if (_index < 0 || _index >= _group.stories.size()) return std::nullopt;
  return _group.stories[_index];
}

QVariant StoryGroupPlayer::storyValue() const {
  const std::optional<Story> s = story();
  return s ? QVariant::fromValue(*s) : QVariant();
}

qint64 StoryGroupPlayer::viewsCount() const {
  const std::optional<Story> s = story();
  return s ? s->viewsCount : 0;
}

QString StoryGroupPlayer::viewsTooltip() const {
  return QStringLiteral("Просмотры (") + countText(viewsCount()) + QLatin1Char(')');
}

// Time banked by earlier runs plus the current run so far: 1500 ms banked and 1500 ms running give
// 3000 / 6000 = 0.5. The clamp holds it at 1 when the timer fires late.
double StoryGroupPlayer::progress() const {
  milliseconds at = _elapsed;
  if (_running && _clock) at += _clock->now() - _runSince;
  return std::clamp(double(at.count()) / double(kStoryDuration.count()), 0.0, 1.0);
}

int StoryGroupPlayer::remainingMs() const {
  return int(std::max<qint64>(0, kStoryDuration.count() - qint64(progress() * kStoryDuration.count())));
}

// Callers update _running and _elapsed first. The snapshot is taken before the signal because QML
// reads the stored value, not the moving one.
void StoryGroupPlayer::emitTiming() {
  _progressAtChange = progress();
  emit timingChanged();
}

void StoryGroupPlayer::begin() {
  if (_begun) return;
  _begun = true;
  if (ProviderContainer* c = container()) _clock = c->readShared(storyClockProvider);
  if (!_clock) _clock = eventLoopStoryClock();
  _timer = _clock->createTimer();
  // The signal is queued, so done() arrives after begin() has returned to its caller.
  if (_group.stories.isEmpty()) {
    // Nothing to play: the group is done at once.
    QMetaObject::invokeMethod(this, &StoryGroupPlayer::done, Qt::QueuedConnection);
    return;
  }
  start();
}

// Runs on every move to another story, so stepping back reports that story again. The viewer's
// remembered like wins over the one loaded with the feed.
void StoryGroupPlayer::start() {
  const std::optional<Story> s = story();
  if (!s) return;
  setLiked(_viewer ? _viewer->likedOf(*s) : s->liked);
  restartTimer();
  report(s->id);
}

void StoryGroupPlayer::restartTimer() {
  if (_timer) _timer->cancel();
  _running = false;
  _elapsed = milliseconds(0);
  run();
  // run() emits when it starts. While something holds the timer it returns early, and the bar
  // still has to be told that it is back at zero.
  if (!_running) emitTiming();
}

void StoryGroupPlayer::run() {
  // The one gate for starting the timer: it needs begin(), a current story and no holder. Callers
  // can therefore call run() without checking any of this themselves.
  if (_running || !_begun || !_timer || !_holders.isEmpty() || !story()) return;
  _running = true;
  _runSince = _clock->now();
  // Only the rest of the story is scheduled: a timer stopped at 2000 ms starts again with 4000 ms.
  const milliseconds left = kStoryDuration - _elapsed;
  _timer->start(std::max(left, milliseconds(0)), [this] {
    // The finished state is stored before next(), because on the last story next() only emits
    // done() and the bar has to stay full.
    _running = false;
    _elapsed = kStoryDuration;
    emitTiming();
    next();
  });
  emitTiming();
}

void StoryGroupPlayer::stop() {
  if (!_running) return;
  // Banks the current run: 1000 ms banked plus a run of 1500 ms gives 2500 ms, leaving 3500 ms for
  // the next one. The cap matters when the stop comes after the time is up but before the timer's
  // callback.
  _elapsed = std::min(kStoryDuration, _elapsed + (_clock->now() - _runSince));
  _running = false;
  _timer->cancel();
  emitTiming();
}

// Called by the timer as well as by taps and keys. At the last story the index stays where it is
// and done() leaves the next step to the screen.
void StoryGroupPlayer::next() {
  if (!_begun) return;
  if (_index + 1 < _group.stories.size()) {
    ++_index;
    emit storyChanged();
    start();
    return;
  }
  emit done();
}

void StoryGroupPlayer::prev() {
  if (!_begun) return;
  // On the first story, going back replays it: no storyChanged and no second view report, only a
  // fresh timer.
  if (_index == 0) {
    restartTimer();
    return;
  }
  --_index;
  emit storyChanged();
  start();
}

void StoryGroupPlayer::tapReleased(qreal x, qreal width) {
  // The left third goes back and the rest goes forward: on a width of 390, x = 129 goes back and x
  // = 130 goes forward. A width of zero or less goes forward.
  if (width > 0 && x < width / 3) prev();
  else next();
}

bool StoryGroupPlayer::keyPressed(int key, bool autoRepeat) {
  if (key != Qt::Key_Left && key != Qt::Key_Right) return false;
  if (autoRepeat) return false;
  if (key == Qt::Key_Left) prev();
  else next();
  return true;
}

// Reasons form a set, so holding twice for the same reason needs only one release, while different
// reasons must each be released before run() gets past its gate.
void StoryGroupPlayer::hold(const QString& reason) {
  if (_holders.contains(reason)) return;
  _holders.insert(reason);
  stop();
}

void StoryGroupPlayer::release(const QString& reason) {
  if (!_holders.remove(reason)) return;
  run();
}

void StoryGroupPlayer::holdWhileOpen(OverlayEntry* entry, const QString& reason) {
  // With no entry there would be no finished signal to end the hold, so none is placed.
  if (!entry) return;
  hold(reason);
  // Tied to this page: a sheet closing after the page went leaves nothing to resume.
  connect(entry, &OverlayEntry::finished, this, [this, reason] { release(reason); });
}

void StoryGroupPlayer::confirmDeleteWith(OverlayEntry* entry) {
  static const QString kReason = QStringLiteral("delete");
  if (!entry) return;
  // The hold keeps the timer from moving to another story while the dialog is open, as
  // deleteStory() takes whichever story is current at the answer. After a yes it is not released,
  // so playback stays stopped until the viewer closes.
  hold(kReason);
  connect(entry, &OverlayEntry::finished, this, [this](const QVariant& value, bool chosen) {
    if (chosen && value.toBool()) deleteStory();
    else release(kReason);
  });
}

void StoryGroupPlayer::setLiked(bool liked) {
  if (_liked == liked) return;
  _liked = liked;
  emit likedChanged();
}

// Nothing flips on the tap itself; the heart changes when the service answers in like().
void StoryGroupPlayer::toggleLike() {
  const std::optional<Story> s = story();
  if (!s || own()) return;
  like(s->id);
}

// The hold is released before the request, so playback resumes without waiting for it. True means
// the reply was handed on, not delivered; the snack bar tells the outcome.
bool StoryGroupPlayer::sendReply(const QString& text) {
  const QString trimmed = text.trimmed();
  const std::optional<Story> s = story();
  if (trimmed.isEmpty() || !s) return false;
  release(QStringLiteral("reply"));
  reply(s->id, trimmed);
  return true;
}

void StoryGroupPlayer::deleteStory() {
  const std::optional<Story> s = story();
  if (!s || _deleting) return;
  // Stays set for the life of the page, since remove() ends by asking the viewer to close whether
  // or not the request succeeded.
  _deleting = true;
  remove(s->id);
}

QCoro::Task<void> StoryGroupPlayer::report(qint64 storyId) {
  // The local pointer keeps the repository alive during the request, and no member is used after
  // the await, so the page may go meanwhile.
  std::shared_ptr<StoriesRepository> repo = repository();
  if (!repo) co_return;
  try {
    co_await repo->markViewed(storyId);
  } catch (...) {
    // A view that did not count is no concern of the user's.
  }
}

QCoro::Task<void> StoryGroupPlayer::like(qint64 storyId) {
  QPointer<StoryGroupPlayer> self(this);
  // Guarded apart from the page: the viewer may outlive it, and the answer is then still
  // remembered for when the story is shown again.
  QPointer<StoryViewerState> viewer(_viewer);
  std::shared_ptr<StoriesRepository> repo = repository();
  if (!repo) co_return;
  try {
    const bool liked = co_await repo->toggleLike(storyId);
    // The viewer keeps the answer for as long as it lives: stepping back
    // shows it, and the next tap toggles from it.
    if (viewer) viewer->rememberLike(storyId, liked);
    if (!self) co_return;
    const std::optional<Story> current = self->story();
    // The user may have moved on: an answer for story 7 must not change the heart while story 8 is
    // on screen.
    if (current && current->id == storyId) self->setLiked(liked);
  } catch (...) {
    // Nothing changes and nothing is said.
  }
}

QCoro::Task<void> StoryGroupPlayer::reply(qint64 storyId, QString text) {
  std::shared_ptr<StoriesRepository> repo = repository();
  if (!repo) co_return;
  try {
    co_await repo->reply(storyId, text);
    showSnack(QStringLiteral("Ответ отправлен в личку"));
  } catch (...) {
    showSnack(QStringLiteral("Не удалось отправить ответ"));
  }
}

QCoro::Task<void> StoryGroupPlayer::remove(qint64 storyId) {
  QPointer<StoryGroupPlayer> self(this);
  std::shared_ptr<StoriesRepository> repo = repository();
  ProviderContainer* owner = container();
  // Taken before the await because the container may be gone when the answer comes; the pointer it
  // gives then is checked for null.
  const std::optional<ProviderContainer::Ref> ref = owner ? std::optional(owner->ref()) : std::nullopt;
  if (repo) {
    try {
      co_await repo->deleteStory(storyId);
      // The strip behind the viewer shows it no more.
      ProviderContainer* c = ref ? ref->get() : nullptr;
      if (c && c->exists(storiesProvider)) c->read(storiesProvider).forget(storyId);
    } catch (...) {
      // The viewer closes whatever the answer.
    }
  }
  // Only the viewer that asked, and only while it is still shown.
  if (self) emit self->closeRequested();
}

// ---- the viewers sheet ----

StoryViewersList::StoryViewersList(QObject* parent) : QObject(parent) {}

void StoryViewersList::setStoryId(qint64 id) {
  if (_storyId == id) return;
  _storyId = id;
  emit storyIdChanged();
  if (_complete) load();
}

QString StoryViewersList::message() const {
  if (_status == QLatin1String("failed")) return QStringLiteral("Не удалось загрузить");
  if (_status == QLatin1String("empty")) return QStringLiteral("Пока нет просмотров");
  return {};
}

// The first positive id is the one fetched. An id of zero or less does not count as a start, so
// setting the id after the component completes still loads.
void StoryViewersList::load() {
  if (_started || _storyId <= 0) return;
  _started = true;
  fetch();
}

QCoro::Task<void> StoryViewersList::fetch() {
  QPointer<StoryViewersList> self(this);
  ProviderContainer* c = _container ? _container : appContainer();
  std::shared_ptr<StoriesRepository> repo = c ? c->readShared(storiesRepositoryProvider) : nullptr;
  // Starts as failed so that having no repository ends in the same state as a request that throws.
  QString status = QStringLiteral("failed");
  QVariantList rows;
  if (repo) {
    try {
      const QList<User> users = co_await repo->viewers(_storyId);
      for (const User& u : users)
        rows << QVariantMap{{QStringLiteral("id"), u.id},
                            {QStringLiteral("name"), u.name},
                            {QStringLiteral("initials"), u.initials()},
                            {QStringLiteral("avatarUrl"), u.avatarUrl.value_or(QString())}};
      status = rows.isEmpty() ? QStringLiteral("empty") : QStringLiteral("list");
    } catch (...) {
      status = QStringLiteral("failed");
    }
  }
  // Dropped with the sheet.
  if (!self) co_return;
  // Rows and status are gathered in locals and stored together, so one changed() shows both.
  self->_rows = rows;
  self->_status = status;
  emit self->changed();
}

}  // namespace zelvo
