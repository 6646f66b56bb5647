/*
 * Builds a sound by adding enveloped oscillator voices and finished signals into sample buffers,
 * then mixes them down to the final samples. The dry buffer holds the direct sound, and the send
 * buffer holds what goes to the reverb. Mixing comes last: it overwrites the send with its reverb,
 * adds it to the dry signal, clips, normalises and gives the dry buffer away.
 */
#include "core/audio/sound_track.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace zelvo::sound_detail {

namespace {

constexpr double kRate = 44100.0;
constexpr double kEpsilon = 0.0001;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// tanh(v) from a single exp, as (e^2v - 1) / (e^2v + 1). The clamp keeps a huge input from giving
// infinity over infinity; at 8 the result is already within about 2e-7 of 1.
double softClip(double v) {
  if (v == 0) return 0;  // silence stays silence, without the exp
  v = std::clamp(v, -8.0, 8.0);
  const double e = std::exp(2.0 * v);
  return (e - 1.0) / (e + 1.0);
}

// Expects a phase from 0 up to, but not including, 2π. The triangle rises from 0 to 1 at π/2,
// falls to -1 at 3π/2 and climbs back to 0; the sawtooth starts at -1.
double waveValue(Wave wave, double phase) {
  switch (wave) {
    case Wave::triangle:
      // (2/π)·asin(sin φ), unfolded: the same line segments without the two calls.
      if (phase < std::numbers::pi / 2) return (2.0 / std::numbers::pi) * phase;
      if (phase < 3 * std::numbers::pi / 2) return (2.0 / std::numbers::pi) * (std::numbers::pi - phase);
      return (2.0 / std::numbers::pi) * (phase - kTwoPi);
    case Wave::sawtooth:
      return phase / std::numbers::pi - 1.0;
    case Wave::sine:
      break;
  }
  return std::sin(phase);
}

}  // namespace

long long roundHalfAway(double value) { return std::llround(value); }

long long samplesFor(double seconds) { return roundHalfAway(seconds * kRate); }

// Without a send that buffer stays empty, and its emptiness is what voice() and mix() test.
Track::Track(double duration, bool withSend)
    : _duration(duration),
      _dry(static_cast<size_t>(samplesFor(duration)), 0.0),
      _send(withSend ? static_cast<size_t>(samplesFor(duration)) : 0, 0.0) {}

void Track::voice(double gain, double duration, double frequency, double start, const VoiceOptions& options) {
  const long long length = static_cast<long long>(_dry.size());
  const long long s0 = roundHalfAway(start * kRate);
  // The end is rounded from the sum of start and duration, and whatever runs past the track is cut
  // off.
  const long long s1 = std::min(roundHalfAway((start + duration) * kRate), length);
  const double attack = options.attack;
  const double glideDur = options.glideDur.value_or(duration);
  // A sustained voice holds its gain and fades out over its last 80 ms.
  const double fallStart = options.sustain ? duration - 0.08 : attack;
  // x^p as exp(p·ln x): the same curves, at a fraction of pow's cost.
  const double logFloor = std::log(kEpsilon / gain);
  const double logGlide = options.glideTo ? std::log(*options.glideTo / frequency) : 0.0;
  double phase = 0.0;

  // A negative start skips the samples before the track, while t still counts from the voice's own
  // start, so the envelope is entered part way.
  for (long long i = std::max(s0, 0LL); i < s1; ++i) {
    const double t = static_cast<double>(i - s0) / kRate;

    double freq = frequency;
    if (options.glideTo) {
      const double p = std::clamp(t / glideDur, 0.0, 1.0);
      // Equal times give equal ratios: halfway from 440 to 880 Hz the pitch is about 622 Hz, not
      // 660.
      freq = frequency * std::exp(p * logGlide);
    }

    double amp;
    if (t < attack) {
      // Rises from kEpsilon at t = 0 to the gain at t = attack. An exponential cannot start from
      // zero, and the logarithm needs a positive gain. With an attack of 0 this branch is never
      // entered, so nothing is divided by zero.
      amp = gain * std::exp((1.0 - t / attack) * logFloor);
    } else if (options.sustain && t < duration - 0.08) {
      amp = gain;
    } else {
      // Falls from the gain to kEpsilon at the end of the voice. A sustained voice of 0.5 s holds
      // until 0.42 s and fades from there.
      const double q = std::clamp((t - fallStart) / (duration - fallStart), 0.0, 1.0);
      amp = gain * std::exp(q * logFloor);
    }

    // Modulo 2π; the step is below 2π, so one subtraction is exact.
    phase += kTwoPi * freq / kRate;
    if (phase >= kTwoPi) phase -= kTwoPi;
    const double v = waveValue(options.wave, phase) * amp;
    _dry[static_cast<size_t>(i)] += v;
    if (options.wet && !_send.empty()) _send[static_cast<size_t>(i)] += v;
  }
}

void Track::add(const std::vector<double>& signal) {
  const size_t n = std::min(signal.size(), _dry.size());
  for (size_t i = 0; i < n; ++i) _dry[i] += signal[i];
  const size_t m = std::min(signal.size(), _send.size());
  for (size_t i = 0; i < m; ++i) _send[i] += signal[i];
}

void Track::_reverb() {
  // Four parallel feedback combs, then two all-passes in series. Every stage
  // only looks back, so all six run in one pass, sample by sample, in place.
  struct Line {
    std::vector<double> buffer;
    size_t index = 0;
    explicit Line(size_t length) : buffer(length, 0.0) {}
    double& head() { return buffer[index]; }
    void advance() {
      if (++index == buffer.size()) index = 0;
    }
  };
  // Delays of about 32 to 37 ms, all different, so that the echoes of the four combs do not fall
  // together.
  std::array<Line, 4> combs{Line(1557), Line(1617), Line(1491), Line(1422)};
  std::array<Line, 2> allPasses{Line(225), Line(556)};

  for (double& sample : _send) {
    const double x = sample;
    double out = 0.0;
    for (Line& comb : combs) {
      // The slot holds what was written one full buffer length ago, so it must be read before it
      // is overwritten.
      const double b = comb.head();
      out += 0.25 * b;
      // Feedback below 1 makes the echoes die away: an impulse of 1 comes back as 1, 0.78, then
      // about 0.61.
      comb.head() = x + 0.78 * b;
      comb.advance();
    }
    for (Line& pass : allPasses) {
      const double b = pass.head();
      const double v = out;
      pass.head() = v + 0.5 * b;
      // A lone impulse of 1 leaves as -1 at once, then 1 and 0.5 at multiples of the buffer
      // length.
      out = b - v;
      pass.advance();
    }
    sample = out;
  }
}

std::vector<double> Track::mix(double drive, double wet) && {
  const bool reverb = wet > 0 && !_send.empty();
  if (reverb) _reverb();
  double peak = 0.0;
  for (size_t i = 0; i < _dry.size(); ++i) {
    const double x = reverb ? _dry[i] + wet * _send[i] : _dry[i];
    _dry[i] = softClip(x * drive);
    peak = std::max(peak, std::abs(_dry[i]));
  }
  // A silent track has no peak to divide by and stays as it is; a peak of 0.47 gives a scale of 2.
  if (peak > 0) {
    const double scale = 0.94 / peak;
    for (double& s : _dry) s *= scale;
  }
  _send = {};
  return std::move(_dry);
}

}  // namespace zelvo::sound_detail
