// Stand-ins for the native plug-ins' entry points: each records that it was
// called, and with which registrar.
#include "audio_player/audio_player_plugin.h"
#include "audio_recorder/audio_recorder_plugin.h"
#include "file_dialogs/file_dialogs_plugin.h"
#include "firebase_core/firebase_core_plugin.h"
#include "screen_info/screen_info_plugin.h"
#include "secure_storage/secure_storage_plugin.h"
#include "single_instance/single_instance_plugin.h"
#include "stand_in_engine.h"
#include "tray/tray_plugin.h"
#include "url_launcher/url_launcher_plugin.h"
#include "webrtc/webrtc_plugin.h"
#include "window_manager/window_manager_plugin.h"

using zelvo::engine::PluginRegistrar;
using zelvo::stand_in::recordPluginEntry;

// The entry points here work alike: each takes the place of the real plug-in's function and passes
// its own name, written out by hand, to the recorder. The string has to change together with the
// function's name, or the records would show the old one.
void FileDialogsPluginRegisterWithRegistrar(PluginRegistrar* r) {
  recordPluginEntry("FileDialogsPluginRegisterWithRegistrar", r);
}
void FirebaseCorePluginRegisterWithRegistrar(PluginRegistrar* r) {
  recordPluginEntry("FirebaseCorePluginRegisterWithRegistrar", r);
}
void SecureStoragePluginRegisterWithRegistrar(PluginRegistrar* r) {
  recordPluginEntry("SecureStoragePluginRegisterWithRegistrar", r);
}
void WebRtcPluginRegisterWithRegistrar(PluginRegistrar* r) {
  recordPluginEntry("WebRtcPluginRegisterWithRegistrar", r);
}
// The registrar is read for its name alone; no service is registered through it.
void AudioPlayerPluginRegisterWithRegistrar(PluginRegistrar* r) {
  recordPluginEntry("AudioPlayerPluginRegisterWithRegistrar", r);
}
void AudioRecorderPluginRegisterWithRegistrar(PluginRegistrar* r) {
  recordPluginEntry("AudioRecorderPluginRegisterWithRegistrar", r);
}
void ScreenInfoPluginRegisterWithRegistrar(PluginRegistrar* r) {
  recordPluginEntry("ScreenInfoPluginRegisterWithRegistrar", r);
}
void TrayPluginRegisterWithRegistrar(PluginRegistrar* r) {
  recordPluginEntry("TrayPluginRegisterWithRegistrar", r);
}
void UrlLauncherPluginRegisterWithRegistrar(PluginRegistrar* r) {
  recordPluginEntry("UrlLauncherPluginRegisterWithRegistrar", r);
}
void WindowManagerPluginRegisterWithRegistrar(PluginRegistrar* r) {
  recordPluginEntry("WindowManagerPluginRegisterWithRegistrar", r);
}
// Records follow the order of the calls, not the order of these functions, and a second call adds
// a second record. The first scheduleAppStart() stores how many there were by then.
void SingleInstancePluginRegisterWithRegistrar(PluginRegistrar* r) {
  recordPluginEntry("SingleInstancePluginRegisterWithRegistrar", r);
}
