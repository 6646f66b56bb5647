#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <memory>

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

// "Name: value" lines as mpv's http-header-fields list, so commas inside a
// value survive.
void setHttpHeaders(const MpvApi* api, mpv_handle* handle, const QMap<QString, QString>& headers);

// Nothing of the user's own mpv setup (config, scripts, ytdl, key bindings),
// the audio output from ZELVO_MPV_AO when set.
void setQuietOptions(const MpvApi* api, mpv_handle* handle);

// What mpv is given to open for a source: a local path for file URLs.
QByteArray mpvTarget(const QString& source);

}  // namespace zelvo::audio
