#pragma once

#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <atomic>
#include <initializer_list>
#include <memory>
#include <utility>

#include <qcoro/qcorotask.h>

#include "audio_player/mpv_library.h"

namespace zelvo::audio {

// Wakes the one task waiting on an operation of a player. It lives apart
// from the player (the waiting task holds it), so a player destroyed mid-wait
// can still tell it: the task then throws instead of touching the player.
class MpvSettler : public QObject {
  Q_OBJECT
 public:
  // Deleted later, never inside its own signal.
  static std::shared_ptr<MpvSettler> make();

  // Completes on settle(""); throws PlatformError with the error, or when
  // the player went away.
  static QCoro::Task<void> wait(std::shared_ptr<MpvSettler> settler);

  // Only the first call counts.
  void settle(const QString& error);
  void gone();

 signals:
  void settled(QString error, bool gone);

 private:
  bool _done = false;
};

// Settles the waiter held in `slot`, if any, and leaves the slot empty first,
// so a task resumed by it may start a new wait.
void settleTaken(std::shared_ptr<MpvSettler>& slot, const QString& error);

[[noreturn]] void mpvFail(const QString& message);

struct MpvOption {
  const char* name;
  const char* value;
};

struct MpvObserved {
  const char* name;
  mpv_format format;
};

// A started handle with the quiet options and then `options`; throws
// PlatformError when mpv cannot be created or started.
mpv_handle* createMpvHandle(const MpvApi* api, std::initializer_list<MpvOption> options);
void observeProperties(const MpvApi* api, mpv_handle* handle, std::initializer_list<MpvObserved> properties);

void setMpvFlag(const MpvApi* api, mpv_handle* handle, const char* name, bool value, uint64_t tag = 0);
void setMpvString(const MpvApi* api, mpv_handle* handle, const char* name, const char* value);
// The player's 0..1 goes linearly onto mpv's 0..100. mpv's volume curve is
// already cubic (amplitude = (volume/100)^3), so equal steps of the slider
// sound like equal steps in loudness.
void setMpvVolume(const MpvApi* api, mpv_handle* handle, double volume);
void mpvSeek(const MpvApi* api, mpv_handle* handle, double seconds);
// Sends the headers, then loadfile (replacing) with `tag`; mpv's error code.
int mpvLoadFile(const MpvApi* api, mpv_handle* handle, uint64_t tag, const QString& source,
                const QMap<QString, QString>& headers);

// From one of mpv's threads: hands `run` over to `target`'s thread, once
// until it has run (it clears `posted` first).
template <typename Run>
void postOnce(std::atomic_bool& posted, QObject* target, Run run) {
  if (posted.exchange(true)) return;
  QMetaObject::invokeMethod(target, std::move(run), Qt::QueuedConnection);
}

// Takes the queued events until none is left or `onEvent` returns false
// (it does once the player is gone).
template <typename OnEvent>
void drainMpvEvents(const MpvApi* api, mpv_handle* handle, OnEvent&& onEvent) {
  for (;;) {
    const mpv_event* event = api->wait_event(handle, 0);
    if (!event || event->event_id == MPV_EVENT_NONE) return;
    if (!onEvent(*event)) return;
  }
}

// "Name: value" lines as mpv's http-header-fields list, so commas inside a
// value survive.
void setHttpHeaders(const MpvApi* api, mpv_handle* handle, const QMap<QString, QString>& headers);

// Nothing of the user's own mpv setup (config, scripts, ytdl, key bindings),
// the audio output from ZELVO_MPV_AO when set.
void setQuietOptions(const MpvApi* api, mpv_handle* handle);

// What mpv is given to open for a source: a local path for file URLs.
QByteArray mpvTarget(const QString& source);

}  // namespace zelvo::audio
