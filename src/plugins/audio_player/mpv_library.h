#pragma once

#include <QLibrary>
#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>

#include <mpv/client.h>
#include <mpv/render.h>

namespace zelvo::audio {

// The libmpv client functions we use, resolved from the library at run time
// (it is never linked, so a machine without it still runs, silently).
struct MpvApi {
  decltype(&mpv_client_api_version) client_api_version;
  decltype(&mpv_error_string) error_string;
  decltype(&mpv_create) create;
  decltype(&mpv_initialize) initialize;
  decltype(&mpv_terminate_destroy) terminate_destroy;
  decltype(&mpv_set_option_string) set_option_string;
  decltype(&mpv_set_property_async) set_property_async;
  decltype(&mpv_command_async) command_async;
  decltype(&mpv_observe_property) observe_property;
  decltype(&mpv_wait_event) wait_event;
  decltype(&mpv_set_wakeup_callback) set_wakeup_callback;
  decltype(&mpv_get_property) get_property;
  // The render API, for video only: a library without it still plays audio.
  decltype(&mpv_render_context_create) render_context_create = nullptr;
  decltype(&mpv_render_context_render) render_context_render = nullptr;
  decltype(&mpv_render_context_set_update_callback) render_context_set_update_callback = nullptr;
  decltype(&mpv_render_context_update) render_context_update = nullptr;
  decltype(&mpv_render_context_free) render_context_free = nullptr;

  bool canRender() const {
    return render_context_create && render_context_render && render_context_set_update_callback &&
           render_context_update && render_context_free;
  }

  QString errorText(int error) const { return QString::fromUtf8(error_string(error)); }
};

// Opens libmpv once, on first need: the file named by LIBMPV_LIBRARY_PATH
// when set, else the first of the platform's usual names that loads.
class MpvLibrary {
 public:
  // Null when the library cannot be used; error() says why.
  const MpvApi* api();
  QString error();

  static QStringList candidates();

 private:
  void loadLocked();

  std::mutex _mutex;
  bool _tried = false;
  QLibrary _library;  // never unloaded: mpv's threads may outlive any one player
  std::unique_ptr<MpvApi> _api;
  QString _error;
};

}  // namespace zelvo::audio
