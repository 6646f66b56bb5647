/*
 * Defines the app-scoped providers through which the rest of the program reaches platform
 * services. They share one template, which looks the service up by type in the current engine. The
 * lookup runs inside the factory function, not while these globals are initialised, so no engine
 * has to exist at that point.
 */
#include "core/providers/platform_providers.h"

#include "zelvo/engine/engine.h"

namespace zelvo {

namespace {

// Yields a null pointer when there is no current engine, so code reading these providers must be
// ready for null.
template <class T>
Provider<T> platformProvider(const char* name) {
  return Provider<T>{name, ProviderScope::App, [](ProviderContainer&) -> std::shared_ptr<T> {
                       auto* engine = engine::Engine::current();
                       return engine ? engine->services().find<T>() : nullptr;
                     }};
}

}  // namespace

// The template argument alone selects the service; the string is just the name handed to the
// provider.
const Provider<platform::SecureStorage> secureStorageProvider =
    platformProvider<platform::SecureStorage>("secureStorageProvider");
const Provider<platform::UrlLauncher> urlLauncherProvider = platformProvider<platform::UrlLauncher>("urlLauncherProvider");
const Provider<platform::ScreenInfo> screenInfoProvider = platformProvider<platform::ScreenInfo>("screenInfoProvider");
const Provider<platform::Tray> trayProvider = platformProvider<platform::Tray>("trayProvider");
const Provider<platform::WindowManager> windowManagerProvider =
    platformProvider<platform::WindowManager>("windowManagerProvider");
const Provider<platform::SingleInstance> singleInstanceProvider =
    platformProvider<platform::SingleInstance>("singleInstanceProvider");
const Provider<platform::FileDialogs> fileDialogsProvider = platformProvider<platform::FileDialogs>("fileDialogsProvider");
const Provider<platform::AudioPlayer> audioPlayerProvider = platformProvider<platform::AudioPlayer>("audioPlayerProvider");
const Provider<platform::VideoPlayer> videoPlayerProvider = platformProvider<platform::VideoPlayer>("videoPlayerProvider");
const Provider<platform::AudioRecorder> audioRecorderProvider =
    platformProvider<platform::AudioRecorder>("audioRecorderProvider");
const Provider<platform::WebRtc> webRtcProvider = platformProvider<platform::WebRtc>("webRtcProvider");

}  // namespace zelvo
