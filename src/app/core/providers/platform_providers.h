#pragma once

#include <memory>

#include "core/providers/provider_container.h"
#include "zelvo/platform/audio_player.h"
#include "zelvo/platform/audio_recorder.h"
#include "zelvo/platform/file_dialogs.h"
#include "zelvo/platform/screen_info.h"
#include "zelvo/platform/secure_storage.h"
#include "zelvo/platform/single_instance.h"
#include "zelvo/platform/tray.h"
#include "zelvo/platform/url_launcher.h"
#include "zelvo/platform/video_player.h"
#include "zelvo/platform/webrtc.h"
#include "zelvo/platform/window_manager.h"

namespace zelvo {

// The platform services that the host's plug-ins published, as providers so
// tests can put fakes in their place. A service that no plug-in published
// reads as null; every caller tolerates that.
extern const Provider<platform::SecureStorage> secureStorageProvider;
extern const Provider<platform::UrlLauncher> urlLauncherProvider;
extern const Provider<platform::ScreenInfo> screenInfoProvider;
extern const Provider<platform::Tray> trayProvider;
extern const Provider<platform::WindowManager> windowManagerProvider;
extern const Provider<platform::SingleInstance> singleInstanceProvider;
extern const Provider<platform::FileDialogs> fileDialogsProvider;
extern const Provider<platform::AudioPlayer> audioPlayerProvider;
extern const Provider<platform::AudioRecorder> audioRecorderProvider;
extern const Provider<platform::VideoPlayer> videoPlayerProvider;
extern const Provider<platform::WebRtc> webRtcProvider;

}  // namespace zelvo
