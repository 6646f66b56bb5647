/*
 * Plays sound through libmpv, with one mpv core per playback, created on the first play or load.
 * Requests are queued to mpv and their results come back as events; a wakeup posts a drain to the
 * owning thread, where _handleEvent updates the state fields, settles waiting tasks and emits
 * signals. Each new source and each stop raises the generation, so a reply to an older loadfile is
 * dropped. A voice message is loaded paused with setUrl or setFile and then begun with start(),
 * while play() does both at once and leaves nothing to wait for.
 */
#include "audio_player/mpv_audio_player.h"

namespace zelvo::audio {

namespace {

// The loadfile reply is told apart from other replies by an odd tag.
uint64_t loadTag(quint64 generation) { return generation * 2 + 1; }
// A start's pause=no reply by an even one.
uint64_t startTag(quint64 n) { return n * 2 + 2; }

}  // namespace

// Opens nothing yet: _handle stays null until _ensureHandle, and the null checks in the other
// methods test for that.
MpvPlayback::MpvPlayback(std::shared_ptr<MpvLibrary> library) : _library(std::move(library)) {}

MpvPlayback::~MpvPlayback() {
  // Tasks still waiting throw once they resume; they never touch this again.
  if (_loadWaiter) _loadWaiter->gone();
  if (_startWaiter) _startWaiter->gone();
  // With no core made, _api is still null too and there is nothing to release.
  if (!_handle) return;
  // mpv holds its wakeup lock while calling back, so once this returns no
  // callback is running and none will come.
  _api->set_wakeup_callback(_handle, nullptr, nullptr);
  _api->terminate_destroy(_handle);
}

// Creates the core on first use and keeps it until the destructor. The fields are set only after
// creation succeeded, so a throw leaves _handle null and the next call tries again.
void MpvPlayback::_ensureHandle() {
  if (_handle) return;
  const MpvApi* api = _library->api();
  if (!api) mpvFail(_library->error());
  // Audio only.
  mpv_handle* handle = createMpvHandle(api, {{"vo", "null"}, {"vid", "no"}, {"audio-display", "no"}});
  // These names are matched again as text in _handleEvent; a property added here needs a branch
  // there.
  observeProperties(api, handle,
                    {{"time-pos", MPV_FORMAT_DOUBLE},
                     {"duration", MPV_FORMAT_DOUBLE},
                     {"pause", MPV_FORMAT_FLAG},
                     {"idle-active", MPV_FORMAT_FLAG},
                     {"paused-for-cache", MPV_FORMAT_FLAG},
                     {"seeking", MPV_FORMAT_FLAG},
                     {"eof-reached", MPV_FORMAT_FLAG}});
  // The callback is set last, because the drain it leads to reads both fields.
  _api = api;
  _handle = handle;
  api->set_wakeup_callback(handle, &MpvPlayback::_wakeup, this);
}

// The fields are reset before the waiters are settled, since settling can resume a task that calls
// back into this object. _paused, _idle, _cacheWait and _seeking are left alone: they describe the
// core and are brought up to date by its events.
void MpvPlayback::_newGeneration(const QString& reason) {
  ++_generation;
  _entry = 0;
  _takeNextStart = false;
  _opening = false;
  _loaded = false;
  _eof = false;
  _duration.reset();
  _position = 0;
  _settleLoad(reason);
  settleTaken(_startWaiter, reason);
}

void MpvPlayback::_settleLoad(const QString& error) {
  settleTaken(_loadWaiter, error);
}

// A request that cannot be queued throws here; a later failure arrives as failed() and a natural
// end as finished().
void MpvPlayback::play(const QString& source, const QMap<QString, QString>& headers, bool loop, double volume) {
  _ensureHandle();
  _newGeneration(QStringLiteral("another source was played"));
  _opening = true;

  // mpv keeps its settings from one file to the next, so each is written again before loadfile.
  // After a voice message, for example, keep-open is still yes and pause may still be on.
  _setVolume(volume);
  // Sounds end for good: the end is reported as finished.
  setMpvString(_api, _handle, "keep-open", "no");
  setMpvString(_api, _handle, "loop-file", loop ? "inf" : "no");
  setMpvFlag(_api, _handle, "pause", false);

  const int error = mpvLoadFile(_api, _handle, loadTag(_generation), source, headers);
  if (error < 0) mpvFail(QStringLiteral("mpv could not load %1: %2").arg(source, _api->errorText(error)));
  _publishState();
}

// The waiter is made only once loadfile is queued, so a throw leaves none behind. It settles in
// _handleEvent when playback is ready to run, not already when the file is recognised. The volume
// is not touched: the one last set on this core stays.
std::shared_ptr<MpvSettler> MpvPlayback::_loadPaused(const QString& source, const QMap<QString, QString>& headers) {
  _ensureHandle();
  _newGeneration(QStringLiteral("another source was set"));
  _opening = true;

  // A voice message stays open at its end, unpaused, so the end is seen as
  // the completed state and a seek back plays it again.
  setMpvString(_api, _handle, "keep-open", "yes");
  setMpvString(_api, _handle, "keep-open-pause", "no");
  setMpvString(_api, _handle, "loop-file", "no");
  setMpvFlag(_api, _handle, "pause", true);

  const int error = mpvLoadFile(_api, _handle, loadTag(_generation), source, headers);
  if (error < 0) {
    _opening = false;
    mpvFail(QStringLiteral("mpv could not load %1: %2").arg(source, _api->errorText(error)));
  }
  _loadWaiter = MpvSettler::make();
  _publishState();
  return _loadWaiter;
}

// The arguments are taken by value so that the coroutine owns them. After the wait no member is
// used, because the player may be gone by then.
QCoro::Task<void> MpvPlayback::setUrl(QString url, QMap<QString, QString> headers) {
  auto waiter = _loadPaused(url, headers);
  co_await MpvSettler::wait(std::move(waiter));
}

// The empty map is sent as well, and so clears the headers left by an earlier setUrl. The path may
// also be a file URL, which mpvTarget turns into a path.
QCoro::Task<void> MpvPlayback::setFile(QString path) {
  const QMap<QString, QString> none;
  auto waiter = _loadPaused(path, none);
  co_await MpvSettler::wait(std::move(waiter));
}

// Completes once mpv has accepted the unpause, not when the sound ends. It may be called while the
// source is still opening.
QCoro::Task<void> MpvPlayback::start() {
  if (!_handle || (!_loaded && !_opening)) mpvFail(QStringLiteral("nothing to play: no source was set"));
  // An older start that still waits throws; its reply, if it comes later, no longer matches
  // _startTag.
  if (_startWaiter) _startWaiter->settle(QStringLiteral("started again"));
  _startWaiter = MpvSettler::make();
  // The first start gets 1 * 2 + 2 = 4. A start tag is thus never 0, the tag of requests whose
  // reply nobody needs.
  _startTag = startTag(++_startCount);
  // The start settles on mpv's reply to pause=no, by when it is playing.
  setMpvFlag(_api, _handle, "pause", false, _startTag);
  // The member is for the reply handler; this copy keeps the waiter alive for the task even if the
  // player is destroyed.
  auto waiter = _startWaiter;
  co_await MpvSettler::wait(std::move(waiter));
}

// True also while buffering, and at the end of a voice message, which stays open and unpaused
// there.
bool MpvPlayback::isPlaying() const { return _loaded && !_idle && !_paused; }

platform::ProcessingState MpvPlayback::processingState() const {
  using platform::ProcessingState;
  // The first match wins, so the order matters: between the loaded event and the first restart
  // both _opening and _loaded are set, and the state must still be Loading.
  if (_opening) return ProcessingState::Loading;
  if (!_loaded || _idle) return ProcessingState::Idle;
  if (_eof) return ProcessingState::Completed;
  if (_cacheWait || _seeking) return ProcessingState::Buffering;
  return ProcessingState::Ready;
}

// Called after state changes, and silent when neither value differs from the last report. Going
// from Ready to Buffering sends both signals, a plain pause only the first.
void MpvPlayback::_publishState() {
  const bool playing = isPlaying();
  const platform::ProcessingState state = processingState();
  if (playing == _lastPlaying && state == _lastState) return;
  const bool stateChanged = state != _lastState;
  // Stored before emitting, so a listener that calls back in compares against the new values.
  _lastPlaying = playing;
  _lastState = state;
  // A listener may destroy this object during the first signal, so the second needs the check.
  QPointer<MpvPlayback> self(this);
  emit playerStateChanged(playing, state);
  if (self && stateChanged) emit processingStateChanged(state);
}

void MpvPlayback::_setVolume(double volume) { setMpvVolume(_api, _handle, volume); }

// Without a core the value is dropped; play() brings its own volume.
void MpvPlayback::setVolume(double volume) {
  if (_handle) _setVolume(volume);
}

// The new generation sets _entry to 0, so the end event of the stopped file matches nothing and is
// not reported as finished. Tasks still waiting throw with the reason given here.
void MpvPlayback::stop() {
  if (!_handle) return;
  _newGeneration(QStringLiteral("playback was stopped"));
  const char* args[] = {"stop", nullptr};
  _api->command_async(_handle, 0, args);
  _publishState();
}

// Only asks mpv: _paused and the published state follow when the change event is drained. resume()
// works the same way.
void MpvPlayback::pause() {
  if (!_handle) return;
  setMpvFlag(_api, _handle, "pause", true);
}

void MpvPlayback::resume() {
  if (!_handle) return;
  setMpvFlag(_api, _handle, "pause", false);
}

// _position is not changed here; it moves with the next time-pos event.
void MpvPlayback::seek(double seconds) {
  if (!_handle) return;
  mpvSeek(_api, _handle, seconds);
}

void MpvPlayback::_wakeup(void* context) {
  // On one of mpv's threads: only hand over to our own thread, once per batch.
  auto* self = static_cast<MpvPlayback*>(context);
  postOnce(self->_drainPosted, self, [self] { self->_drainEvents(); });
}

void MpvPlayback::_drainEvents() {
  // Cleared before reading, so a wakeup that comes during the drain posts another one and no event
  // is left lying.
  _drainPosted = false;
  if (!_handle) return;
  drainMpvEvents(_api, _handle, [this](const mpv_event& event) { return _handleEvent(event); });
}

// Runs on the owning thread. Signals sent from here can reach a listener that deletes this object;
// the false result then stops the drain loop, whose handle no longer exists.
bool MpvPlayback::_handleEvent(const mpv_event& event) {
  QPointer<MpvPlayback> self(this);
  switch (event.event_id) {
    case MPV_EVENT_COMMAND_REPLY: {
      // Two quick plays send tags 3 and 5 (generations 1 and 2). When the reply to 3 is drained
      // the generation is 2, so it is skipped.
      if (event.reply_userdata != loadTag(_generation)) break;
      if (event.error < 0) {
        const QString message = QStringLiteral("mpv could not load the file: ") + _api->errorText(event.error);
        _opening = false;
        _settleLoad(message);
        _publishState();
        if (self) emit failed(message);
        break;
      }
      // Newer mpv names the entry it queued; otherwise the next file to start is ours.
      const auto* reply = static_cast<const mpv_event_command*>(event.data);
      // Assumes a reply without an entry id; the loop takes this back when it finds one.
      _takeNextStart = true;
      if (reply && reply->result.format == MPV_FORMAT_NODE_MAP) {
        const mpv_node_list* map = reply->result.u.list;
        for (int i = 0; i < map->num; ++i) {
          if (qstrcmp(map->keys[i], "playlist_entry_id") == 0 && map->values[i].format == MPV_FORMAT_INT64) {
            _entry = map->values[i].u.int64;
            _takeNextStart = false;
          }
        }
      }
      break;
    }
    case MPV_EVENT_SET_PROPERTY_REPLY: {
      // _startTag is 0 until the first start, so a reply with tag 0 has to be ruled out by itself.
      if (event.reply_userdata == 0 || event.reply_userdata != _startTag || !_startWaiter) break;
      // Taken out first, as a listener told by _publishState may call start() and store a new
      // waiter.
      auto waiter = std::move(_startWaiter);
      if (event.error < 0) waiter->settle(QStringLiteral("mpv could not start: ") + _api->errorText(event.error));
      else if (!_loaded && !_opening) waiter->settle(QStringLiteral("nothing to play: the source is gone"));
      else {
        // Set by now; its change event may still be on the way.
        _paused = false;
        _publishState();
        waiter->settle(QString());
      }
      break;
    }
    case MPV_EVENT_START_FILE: {
      const auto* start = static_cast<const mpv_event_start_file*>(event.data);
      // The first start after the reply names our entry. Dropping the flag keeps later starts from
      // replacing it.
      if (_takeNextStart && start) {
        _entry = start->playlist_entry_id;
        _takeNextStart = false;
      }
      break;
    }
    case MPV_EVENT_FILE_LOADED: {
      // Only once our entry is known: an older file cannot load after ours started.
      if (!_opening || _entry == 0) break;
      // _opening stays set: the load counts as done only at the restart event, when data is
      // decoded.
      _loaded = true;
      // The idle-active event may still be queued, and a stale true would make the state read
      // Idle.
      _idle = false;
      _eof = false;
      double duration = 0;
      // A live stream may have no length; _duration then stays empty.
      if (_api->get_property(_handle, "duration", MPV_FORMAT_DOUBLE, &duration) >= 0 && duration > 0) {
        _duration = duration;
      }
      if (self && _duration) emit durationChanged(*_duration);
      break;
    }
    case MPV_EVENT_PLAYBACK_RESTART: {
      // Open and decoded up to where it stands (also while paused): ready.
      // mpv tells of the seek's end later; it is over now.
      _seeking = false;
      // This event also follows every seek, when no load is waiting to be settled.
      if (!_opening || !_loaded) {
        _publishState();
        break;
      }
      // Cleared before settling, so a task resumed by it no longer reads Loading.
      _opening = false;
      _settleLoad(QString());
      _publishState();
      break;
    }
    case MPV_EVENT_END_FILE: {
      const auto* end = static_cast<const mpv_event_end_file*>(event.data);
      // When entry 5 replaces entry 4, the end of 4 still arrives, but _entry is then 0 or 5 and
      // it is skipped.
      if (!end || _entry == 0 || end->playlist_entry_id != _entry) break;
      _entry = 0;
      _opening = false;
      _loaded = false;
      if (end->reason == MPV_END_FILE_REASON_ERROR) {
        const QString message = QStringLiteral("mpv could not play the file: ") + _api->errorText(end->error);
        _settleLoad(message);
        _publishState();
        if (self) emit failed(message);
      } else {
        // Does nothing after play() or once the source is open, as no load waiter is left then.
        _settleLoad(QStringLiteral("the source ended before it opened"));
        _publishState();
        // Only a natural end counts. A voice message is kept open at its end, so it shows up as
        // eof-reached and Completed instead.
        if (self && end->reason == MPV_END_FILE_REASON_EOF) emit finished();
      }
      break;
    }
    case MPV_EVENT_PROPERTY_CHANGE: {
      const auto* property = static_cast<const mpv_event_property*>(event.data);
      if (!property) break;
      const char* name = property->name;
      if (property->format == MPV_FORMAT_FLAG && property->data) {
        const bool value = *static_cast<const int*>(property->data) != 0;
        if (qstrcmp(name, "pause") == 0) _paused = value;
        else if (qstrcmp(name, "idle-active") == 0) _idle = value;
        else if (qstrcmp(name, "paused-for-cache") == 0) _cacheWait = value;
        else if (qstrcmp(name, "seeking") == 0) _seeking = value;
        else if (qstrcmp(name, "eof-reached") == 0) _eof = value;
        _publishState();
        break;
      }
      if (property->format == MPV_FORMAT_NONE) {
        // Unavailable: no file, or not known yet.
        if (qstrcmp(name, "eof-reached") == 0) _eof = false;
        else if (qstrcmp(name, "paused-for-cache") == 0) _cacheWait = false;
        else if (qstrcmp(name, "seeking") == 0) _seeking = false;
        _publishState();
        break;
      }
      if (property->format != MPV_FORMAT_DOUBLE || !property->data) break;
      const double value = *static_cast<const double*>(property->data);
      if (qstrcmp(name, "time-pos") == 0) {
        _position = value;
        emit positionChanged(value);
      } else if (qstrcmp(name, "duration") == 0) {
        if (value > 0) _duration = value;
        emit durationChanged(value);
      }
      break;
    }
    default:
      break;
  }
  return !self.isNull();
}

// Uses a library object of its own; the other constructor shares the one it is given.
MpvAudioPlayer::MpvAudioPlayer() : _library(std::make_shared<MpvLibrary>()) {}

MpvAudioPlayer::MpvAudioPlayer(std::shared_ptr<MpvLibrary> library) : _library(std::move(library)) {}

// Loads libmpv if that was not tried yet. A failure is remembered, so calling again does not
// retry.
bool MpvAudioPlayer::initialize() { return _library->api() != nullptr; }

QString MpvAudioPlayer::lastError() const { return _library->error(); }

// Succeeds without libmpv too: the error is thrown by the first play or load, from _ensureHandle.
std::unique_ptr<platform::AudioPlayback> MpvAudioPlayer::createPlayback() {
  return std::make_unique<MpvPlayback>(_library);
}

}  // namespace zelvo::audio
