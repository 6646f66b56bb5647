/*
 * Holds what the audio and video playbacks share: waking waiting coroutines, creating a core, and
 * putting requests into the form mpv's client API takes. A task sits in MpvSettler::wait until the
 * player calls settle or gone, then completes or throws PlatformError. The property and command
 * helpers only queue requests, so their outcome reaches the player as events. A created handle
 * belongs to the caller, who must destroy it.
 */
#include "audio_player/mpv_common.h"

#include <QByteArrayList>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>
#include <vector>

#include <qcoro/qcorosignal.h>

#include "zelvo/platform/platform_error.h"

namespace zelvo::audio {

namespace {
[[noreturn]] void throwGone() { throw platform::PlatformError("the player was released"); }
[[noreturn]] void throwError(const QString& error) { throw platform::PlatformError(error.toStdString()); }
}  // namespace

std::shared_ptr<MpvSettler> MpvSettler::make() {
  return std::shared_ptr<MpvSettler>(new MpvSettler, [](MpvSettler* settler) { settler->deleteLater(); });
}

// The parameter is held by the coroutine and keeps the signal's sender alive. Start waiting right
// after make(): a settle that came earlier is not remembered. The -1 means no time limit.
QCoro::Task<void> MpvSettler::wait(std::shared_ptr<MpvSettler> settler) {
  const auto result = co_await qCoro(settler.get(), &MpvSettler::settled, std::chrono::milliseconds(-1));
  if (!result) throwGone();
  const auto& [error, isGone] = *result;
  // Checked before the error, because gone() sends an empty text, which would otherwise count as
  // success.
  if (isGone) throwGone();
  if (!error.isEmpty()) throwError(error);
}

void MpvSettler::settle(const QString& error) {
  if (_done) return;
  // Set before the signal, so a resumed task that settles again changes nothing.
  _done = true;
  emit settled(error, false);
}

void MpvSettler::gone() {
  if (_done) return;
  _done = true;
  emit settled(QString(), true);
}

void settleTaken(std::shared_ptr<MpvSettler>& slot, const QString& error) {
  if (!slot) return;
  auto waiter = std::move(slot);
  waiter->settle(error);
}

void mpvFail(const QString& message) { throwError(message); }

mpv_handle* createMpvHandle(const MpvApi* api, std::initializer_list<MpvOption> options) {
  mpv_handle* handle = api->create();
  if (!handle) mpvFail(QStringLiteral("mpv could not be created"));
  setQuietOptions(api, handle);
  // Set after the quiet options, so a player's value wins for the same name, and before
  // initialize, because mpv reads options such as config only there.
  for (const MpvOption& option : options) api->set_option_string(handle, option.name, option.value);
  const int error = api->initialize(handle);
  if (error < 0) {
    // Nobody else knows the handle yet, so it has to be destroyed before the throw.
    api->terminate_destroy(handle);
    mpvFail(QStringLiteral("mpv could not start: ") + api->errorText(error));
  }
  return handle;
}

void observeProperties(const MpvApi* api, mpv_handle* handle, std::initializer_list<MpvObserved> properties) {
  // mpv also reports each property's current value once after this, so the players get their first
  // values without asking.
  for (const MpvObserved& property : properties) api->observe_property(handle, 0, property.name, property.format);
}

void setMpvFlag(const MpvApi* api, mpv_handle* handle, const char* name, bool value, uint64_t tag) {
  int flag = value ? 1 : 0;
  // mpv copies the value during the call, so the address of a local is enough.
  api->set_property_async(handle, tag, name, MPV_FORMAT_FLAG, &flag);
}

void setMpvString(const MpvApi* api, mpv_handle* handle, const char* name, const char* value) {
  api->set_property_async(handle, 0, name, MPV_FORMAT_STRING, &value);
}

void setMpvVolume(const MpvApi* api, mpv_handle* handle, double volume) {
  // 0.25 becomes 25 and 1.7 becomes 100. NaN is caught first, since clamp would let it through.
  double level = (std::isnan(volume) ? 0.0 : std::clamp(volume, 0.0, 1.0)) * 100.0;
  api->set_property_async(handle, 0, "volume", MPV_FORMAT_DOUBLE, &level);
}

void mpvSeek(const MpvApi* api, mpv_handle* handle, double seconds) {
  // 12.3456 becomes 12.346, and -2 becomes 0.000. The number is written with a point in any
  // locale, as mpv expects.
  const QByteArray position = QByteArray::number(std::max(0.0, seconds), 'f', 3);
  const char* args[] = {"seek", position.constData(), "absolute", nullptr};
  api->command_async(handle, 0, args);
}

int mpvLoadFile(const MpvApi* api, mpv_handle* handle, uint64_t tag, const QString& source,
                const QMap<QString, QString>& headers) {
  setHttpHeaders(api, handle, headers);
  const QByteArray target = mpvTarget(source);
  const char* args[] = {"loadfile", target.constData(), "replace", nullptr};
  // A negative result means the request was not queued. Whether the file opens is known only from
  // later events.
  return api->command_async(handle, tag, args);
}

// An empty map sends an empty list, which removes the headers of the previous source.
void setHttpHeaders(const MpvApi* api, mpv_handle* handle, const QMap<QString, QString>& headers) {
  QByteArrayList lines;
  for (auto it = headers.constBegin(); it != headers.constEnd(); ++it) {
    lines << (it.key() + QStringLiteral(": ") + it.value()).toUtf8();
  }
  std::vector<mpv_node> items(static_cast<size_t>(lines.size()));
  for (qsizetype i = 0; i < lines.size(); ++i) {
    items[static_cast<size_t>(i)].format = MPV_FORMAT_STRING;
    // The node points into lines, which must stay unchanged until the call below has copied the
    // whole tree.
    items[static_cast<size_t>(i)].u.string = lines[i].data();
  }
  mpv_node_list list{static_cast<int>(items.size()), items.data(), nullptr};
  mpv_node node;
  node.format = MPV_FORMAT_NODE_ARRAY;
  node.u.list = &list;
  api->set_property_async(handle, 0, "http-header-fields", MPV_FORMAT_NODE, &node);
}

void setQuietOptions(const MpvApi* api, mpv_handle* handle) {
  const QByteArray ao = qgetenv("ZELVO_MPV_AO");
  if (!ao.isEmpty()) api->set_option_string(handle, "ao", ao.constData());
  api->set_option_string(handle, "config", "no");
  api->set_option_string(handle, "load-scripts", "no");
  api->set_option_string(handle, "ytdl", "no");
  api->set_option_string(handle, "terminal", "no");
  api->set_option_string(handle, "input-default-bindings", "no");
  // Keeps the core running with no file open, so it can take a loadfile at the start and again
  // after a stop.
  api->set_option_string(handle, "idle", "yes");
  api->set_option_string(handle, "audio-client-name", "Zelvo");
}

QByteArray mpvTarget(const QString& source) {
  const QUrl url(source);
  return (url.isLocalFile() ? url.toLocalFile() : source).toUtf8();
}

}  // namespace zelvo::audio
