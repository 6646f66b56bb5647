/*
 * Loads libmpv at run time and fills a table of function pointers from it. The first api() or
 * error() call, on whichever thread, does the whole work under the mutex, and later calls return
 * the stored outcome. The table is kept only if every required function is found and the version
 * is new enough; otherwise it stays null and the error text says why.
 */
#include "audio_player/mpv_library.h"

namespace zelvo::audio {

QStringList MpvLibrary::candidates() {
  const QString configured = qEnvironmentVariable("LIBMPV_LIBRARY_PATH");
  // A configured path is the only candidate: if it fails, the usual names are not tried.
  if (!configured.isEmpty()) return {configured};
#ifdef _WIN32
  return {QStringLiteral("libmpv-2.dll"), QStringLiteral("mpv-2.dll"), QStringLiteral("mpv-1.dll")};
#else
  return {QStringLiteral("libmpv.so.2"), QStringLiteral("libmpv.so.1"), QStringLiteral("libmpv.so")};
#endif
}

// The table is not replaced once set, so the pointer stays valid as long as this object.
const MpvApi* MpvLibrary::api() {
  std::lock_guard lock(_mutex);
  if (!_tried) loadLocked();
  return _api.get();
}

QString MpvLibrary::error() {
  std::lock_guard lock(_mutex);
  if (!_tried) loadLocked();
  return _error;
}

// The caller must hold _mutex. _tried is set first, so a failure is final for this object too.
void MpvLibrary::loadLocked() {
  _tried = true;
  QStringList failures;
  for (const QString& name : candidates()) {
    _library.setFileName(name);
    if (_library.load()) break;
    failures << _library.errorString();
  }
  if (!_library.isLoaded()) {
    _error = QStringLiteral("libmpv could not be loaded (%1)").arg(failures.join(QStringLiteral("; ")));
    return;
  }

  // Filled locally and moved into _api at the end, so a half-filled table is not handed out.
  auto api = std::make_unique<MpvApi>();
  bool complete = true;
  auto resolve = [&](auto& fn, const char* symbol) {
    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(_library.resolve(symbol));
    if (!fn) complete = false;
  };
  resolve(api->client_api_version, "mpv_client_api_version");
  resolve(api->error_string, "mpv_error_string");
  resolve(api->create, "mpv_create");
  resolve(api->initialize, "mpv_initialize");
  resolve(api->terminate_destroy, "mpv_terminate_destroy");
  resolve(api->set_option_string, "mpv_set_option_string");
  resolve(api->set_property_async, "mpv_set_property_async");
  resolve(api->command_async, "mpv_command_async");
  resolve(api->observe_property, "mpv_observe_property");
  resolve(api->wait_event, "mpv_wait_event");
  resolve(api->set_wakeup_callback, "mpv_set_wakeup_callback");
  resolve(api->get_property, "mpv_get_property");
  // A missing function stays null here without making the library unusable; canRender() tells the
  // video player.
  auto optional = [&](auto& fn, const char* symbol) {
    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(_library.resolve(symbol));
  };
  optional(api->render_context_create, "mpv_render_context_create");
  optional(api->render_context_render, "mpv_render_context_render");
  optional(api->render_context_set_update_callback, "mpv_render_context_set_update_callback");
  optional(api->render_context_update, "mpv_render_context_update");
  optional(api->render_context_free, "mpv_render_context_free");
  if (!complete) {
    _error = QStringLiteral("%1 is not a usable libmpv").arg(_library.fileName());
    return;
  }
  // End-of-file events carry the playlist entry from client API 1.108 on.
  const unsigned long version = api->client_api_version();
  if (version < MPV_MAKE_VERSION(1, 108)) {
    // The major number is in the upper 16 bits: 65643 is 1 * 65536 + 107 and reads as 1.107, one
    // below the limit.
    _error = QStringLiteral("libmpv client API %1.%2 is too old").arg(version >> 16).arg(version & 0xffff);
    return;
  }
  _api = std::move(api);
}

}  // namespace zelvo::audio
