/*
 * Asks the engine for a named registrar for each plug-in and passes it to that plug-in's
 * registration function. The engine creates a registrar the first time a name is requested and
 * records names in that order, so the sequence of calls below is what registeredPlugins() reports.
 */
#include "plugin_registrant.h"

#include "audio_player/audio_player_plugin.h"
#include "audio_recorder/audio_recorder_plugin.h"
#include "file_dialogs/file_dialogs_plugin.h"
#include "firebase_core/firebase_core_plugin.h"
#include "screen_info/screen_info_plugin.h"
#include "secure_storage/secure_storage_plugin.h"
#include "single_instance/single_instance_plugin.h"
#include "tray/tray_plugin.h"
#include "url_launcher/url_launcher_plugin.h"
#include "webrtc/webrtc_plugin.h"
#include "window_manager/window_manager_plugin.h"
#include "zelvo/engine/engine.h"

// Both hosts call this once the view controller exists and before scheduleAppStart, so
// registration is done when the application's entry function runs. The engine must not be null.
void RegisterAllPlugins(zelvo::engine::Engine* engine) {
  FileDialogsPluginRegisterWithRegistrar(engine->registrarForPlugin("FileDialogsPlugin"));
  FirebaseCorePluginRegisterWithRegistrar(engine->registrarForPlugin("FirebaseCorePlugin"));
  SecureStoragePluginRegisterWithRegistrar(engine->registrarForPlugin("SecureStoragePlugin"));
  WebRtcPluginRegisterWithRegistrar(engine->registrarForPlugin("WebRtcPlugin"));
  AudioPlayerPluginRegisterWithRegistrar(engine->registrarForPlugin("AudioPlayerPlugin"));
  AudioRecorderPluginRegisterWithRegistrar(engine->registrarForPlugin("AudioRecorderPlugin"));
  ScreenInfoPluginRegisterWithRegistrar(engine->registrarForPlugin("ScreenInfoPlugin"));
  TrayPluginRegisterWithRegistrar(engine->registrarForPlugin("TrayPlugin"));
  UrlLauncherPluginRegisterWithRegistrar(engine->registrarForPlugin("UrlLauncherPlugin"));
  WindowManagerPluginRegisterWithRegistrar(engine->registrarForPlugin("WindowManagerPlugin"));
  SingleInstancePluginRegisterWithRegistrar(engine->registrarForPlugin("SingleInstancePlugin"));
}
