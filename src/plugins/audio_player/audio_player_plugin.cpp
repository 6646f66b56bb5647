#include "audio_player/audio_player_plugin.h"

#include "audio_player/mpv_audio_player.h"
#include "zelvo/engine/engine.h"

void AudioPlayerPluginRegisterWithRegistrar(zelvo::engine::PluginRegistrar* registrar) {
  // libmpv is opened on first need; without it every play fails and the client stays silent.
  registrar->services().publish<zelvo::platform::AudioPlayer>(std::make_shared<zelvo::audio::MpvAudioPlayer>());
}
