#include "audio_player/audio_player_plugin.h"

#include "audio_player/mpv_audio_player.h"
#include "audio_player/mpv_video_player.h"
#include "zelvo/engine/engine.h"

void AudioPlayerPluginRegisterWithRegistrar(zelvo::engine::PluginRegistrar* registrar) {
  // libmpv is opened on first need, once for sound and video; without it
  // every play fails and the client stays silent and shows no video.
  auto library = std::make_shared<zelvo::audio::MpvLibrary>();
  registrar->services().publish<zelvo::platform::AudioPlayer>(std::make_shared<zelvo::audio::MpvAudioPlayer>(library));
  registrar->services().publish<zelvo::platform::VideoPlayer>(std::make_shared<zelvo::audio::MpvVideoPlayer>(library));
}
