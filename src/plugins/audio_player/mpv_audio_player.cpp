#include "audio_player/mpv_audio_player.h"

#include <QByteArrayList>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <vector>

#include "zelvo/platform/platform_error.h"

namespace zelvo::audio {

namespace {

// The loadfile reply is told apart from other replies by an odd tag.
uint64_t loadTag(quint64 generation) { return generation * 2 + 1; }

// The player's 0..1 goes linearly onto mpv's 0..100. mpv's volume curve is
// already cubic (amplitude = (volume/100)^3), so equal steps of the slider
// sound like equal steps in loudness.
double mpvVolume(double volume) { return (std::isnan(volume) ? 0.0 : std::clamp(volume, 0.0, 1.0)) * 100.0; }

[[noreturn]] void fail(const QString& message) { throw platform::PlatformError(message.toStdString()); }

}  // namespace

MpvPlayback::MpvPlayback(std::shared_ptr<MpvLibrary> library) : _library(std::move(library)) {}

MpvPlayback::~MpvPlayback() {
  if (!_handle) return;
  // mpv holds its wakeup lock while calling back, so once this returns no
  // callback is running and none will come.
  _api->set_wakeup_callback(_handle, nullptr, nullptr);
  _api->terminate_destroy(_handle);
}

void MpvPlayback::_ensureHandle() {
  if (_handle) return;
  const MpvApi* api = _library->api();
  if (!api) fail(_library->error());
  mpv_handle* handle = api->create();
  if (!handle) fail(QStringLiteral("mpv could not be created"));

  const QByteArray ao = qgetenv("ZELVO_MPV_AO");
  if (!ao.isEmpty()) api->set_option_string(handle, "ao", ao.constData());
  // Audio only, and nothing of the user's mpv setup (config, scripts, ytdl).
  api->set_option_string(handle, "vo", "null");
  api->set_option_string(handle, "vid", "no");
  api->set_option_string(handle, "audio-display", "no");
  api->set_option_string(handle, "config", "no");
  api->set_option_string(handle, "load-scripts", "no");
  api->set_option_string(handle, "ytdl", "no");
  api->set_option_string(handle, "terminal", "no");
  api->set_option_string(handle, "input-default-bindings", "no");
  api->set_option_string(handle, "idle", "yes");
  api->set_option_string(handle, "audio-client-name", "Zelvo");

  const int error = api->initialize(handle);
  if (error < 0) {
    api->terminate_destroy(handle);
    fail(QStringLiteral("mpv could not start: ") + api->errorText(error));
  }
  api->observe_property(handle, 0, "time-pos", MPV_FORMAT_DOUBLE);
  api->observe_property(handle, 0, "duration", MPV_FORMAT_DOUBLE);
  _api = api;
  _handle = handle;
  api->set_wakeup_callback(handle, &MpvPlayback::_wakeup, this);
}

void MpvPlayback::play(const QString& source, const QMap<QString, QString>& headers, bool loop, double volume) {
  _ensureHandle();
  ++_generation;
  _entry = 0;
  _takeNextStart = false;

  _setVolume(volume);
  const char* loopValue = loop ? "inf" : "no";
  _api->set_property_async(_handle, 0, "loop-file", MPV_FORMAT_STRING, &loopValue);
  int paused = 0;
  _api->set_property_async(_handle, 0, "pause", MPV_FORMAT_FLAG, &paused);

  // Headers as a string list, so commas inside values survive.
  QByteArrayList lines;
  for (auto it = headers.constBegin(); it != headers.constEnd(); ++it) {
    lines << (it.key() + QStringLiteral(": ") + it.value()).toUtf8();
  }
  std::vector<mpv_node> items(static_cast<size_t>(lines.size()));
  for (qsizetype i = 0; i < lines.size(); ++i) {
    items[static_cast<size_t>(i)].format = MPV_FORMAT_STRING;
    items[static_cast<size_t>(i)].u.string = lines[i].data();
  }
  mpv_node_list list{static_cast<int>(items.size()), items.data(), nullptr};
  mpv_node node;
  node.format = MPV_FORMAT_NODE_ARRAY;
  node.u.list = &list;
  _api->set_property_async(_handle, 0, "http-header-fields", MPV_FORMAT_NODE, &node);

  const QUrl url(source);
  const QByteArray target = (url.isLocalFile() ? url.toLocalFile() : source).toUtf8();
  const char* args[] = {"loadfile", target.constData(), "replace", nullptr};
  const int error = _api->command_async(_handle, loadTag(_generation), args);
  if (error < 0) fail(QStringLiteral("mpv could not load %1: %2").arg(source, _api->errorText(error)));
}

void MpvPlayback::_setVolume(double volume) {
  double level = mpvVolume(volume);
  _api->set_property_async(_handle, 0, "volume", MPV_FORMAT_DOUBLE, &level);
}

void MpvPlayback::setVolume(double volume) {
  if (_handle) _setVolume(volume);
}

void MpvPlayback::stop() {
  if (!_handle) return;
  ++_generation;
  _entry = 0;
  _takeNextStart = false;
  const char* args[] = {"stop", nullptr};
  _api->command_async(_handle, 0, args);
}

void MpvPlayback::pause() {
  if (!_handle) return;
  int flag = 1;
  _api->set_property_async(_handle, 0, "pause", MPV_FORMAT_FLAG, &flag);
}

void MpvPlayback::resume() {
  if (!_handle) return;
  int flag = 0;
  _api->set_property_async(_handle, 0, "pause", MPV_FORMAT_FLAG, &flag);
}

void MpvPlayback::seek(double seconds) {
  if (!_handle) return;
  const QByteArray position = QByteArray::number(std::max(0.0, seconds), 'f', 3);
  const char* args[] = {"seek", position.constData(), "absolute", nullptr};
  _api->command_async(_handle, 0, args);
}

void MpvPlayback::_wakeup(void* context) {
  // On one of mpv's threads: only hand over to our own thread, once per batch.
  auto* self = static_cast<MpvPlayback*>(context);
  if (self->_drainPosted.exchange(true)) return;
  QMetaObject::invokeMethod(self, [self] { self->_drainEvents(); }, Qt::QueuedConnection);
}

void MpvPlayback::_drainEvents() {
  _drainPosted = false;
  while (_handle) {
    const mpv_event* event = _api->wait_event(_handle, 0);
    if (!event || event->event_id == MPV_EVENT_NONE) return;
    if (!_handleEvent(*event)) return;
  }
}

bool MpvPlayback::_handleEvent(const mpv_event& event) {
  QPointer<MpvPlayback> self(this);
  switch (event.event_id) {
    case MPV_EVENT_COMMAND_REPLY: {
      if (event.reply_userdata != loadTag(_generation)) break;
      if (event.error < 0) {
        emit failed(QStringLiteral("mpv could not load the file: ") + _api->errorText(event.error));
        break;
      }
      // Newer mpv names the entry it queued; otherwise the next file to start is ours.
      const auto* reply = static_cast<const mpv_event_command*>(event.data);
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
    case MPV_EVENT_START_FILE: {
      const auto* start = static_cast<const mpv_event_start_file*>(event.data);
      if (_takeNextStart && start) {
        _entry = start->playlist_entry_id;
        _takeNextStart = false;
      }
      break;
    }
    case MPV_EVENT_END_FILE: {
      const auto* end = static_cast<const mpv_event_end_file*>(event.data);
      if (!end || _entry == 0 || end->playlist_entry_id != _entry) break;
      _entry = 0;
      if (end->reason == MPV_END_FILE_REASON_EOF) {
        emit finished();
      } else if (end->reason == MPV_END_FILE_REASON_ERROR) {
        emit failed(QStringLiteral("mpv could not play the file: ") + _api->errorText(end->error));
      }
      break;
    }
    case MPV_EVENT_PROPERTY_CHANGE: {
      const auto* property = static_cast<const mpv_event_property*>(event.data);
      if (!property || property->format != MPV_FORMAT_DOUBLE || !property->data) break;
      const double value = *static_cast<const double*>(property->data);
      if (qstrcmp(property->name, "time-pos") == 0) emit positionChanged(value);
      else if (qstrcmp(property->name, "duration") == 0) emit durationChanged(value);
      break;
    }
    default:
      break;
  }
  return !self.isNull();
}

MpvAudioPlayer::MpvAudioPlayer() : _library(std::make_shared<MpvLibrary>()) {}

bool MpvAudioPlayer::initialize() { return _library->api() != nullptr; }

QString MpvAudioPlayer::lastError() const { return _library->error(); }

std::unique_ptr<platform::AudioPlayback> MpvAudioPlayer::createPlayback() {
  return std::make_unique<MpvPlayback>(_library);
}

}  // namespace zelvo::audio
