#pragma once

// Building blocks of the synthesiser. Only SoundEngine and its tests use them.

#include <optional>
#include <utility>
#include <vector>

namespace zelvo::sound_detail {

enum class Wave { sine, triangle, sawtooth };

struct VoiceOptions {
  double attack = 0.008;
  std::optional<double> glideTo;
  std::optional<double> glideDur;  // defaults to the voice's duration
  bool sustain = false;
  Wave wave = Wave::sine;
  bool wet = true;  // false: dry buffer only, no reverb send
};

// Nearest integer, halves away from zero.
long long roundHalfAway(double value);
// Number of samples of a buffer of that many seconds.
long long samplesFor(double seconds);

// One sound under construction: a dry buffer and the send buffer feeding the reverb.
class Track {
 public:
  // A track without a send only collects dry signal (the helper tracks
  // whose output is added to a sound).
  explicit Track(double duration, bool withSend = true);

  double duration() const { return _duration; }
  const std::vector<double>& dry() const { return _dry; }
  const std::vector<double>& send() const { return _send; }
  // Hands the dry buffer over, leaving the track empty.
  std::vector<double> takeDry() { return std::move(_dry); }

  // gain, duration (s), frequency (Hz), start (s).
  void voice(double gain, double duration, double frequency, double start, const VoiceOptions& options = {});
  // A finished signal into both buffers, over the shorter length.
  void add(const std::vector<double>& signal);
  // Final samples: dry + wet × reverb, soft-clipped with the drive, peak-normalised
  // to 0.94. Works in the track's own buffers, so it uses the track up.
  std::vector<double> mix(double drive, double wet) &&;

 private:
  // Replaces the send buffer by its reverb.
  void _reverb();

  double _duration;
  std::vector<double> _dry;
  std::vector<double> _send;
};

}  // namespace zelvo::sound_detail
