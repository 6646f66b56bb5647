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

double softClip(double v) {
  v = std::clamp(v, -8.0, 8.0);
  const double e = std::exp(2.0 * v);
  return (e - 1.0) / (e + 1.0);
}

double waveValue(Wave wave, double phase) {
  switch (wave) {
    case Wave::triangle:
      return (2.0 / std::numbers::pi) * std::asin(std::sin(phase));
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

Track::Track(double duration)
    : _duration(duration),
      _dry(static_cast<size_t>(samplesFor(duration)), 0.0),
      _send(static_cast<size_t>(samplesFor(duration)), 0.0) {}

void Track::voice(double gain, double duration, double frequency, double start, const VoiceOptions& options) {
  const long long length = static_cast<long long>(_dry.size());
  const long long s0 = roundHalfAway(start * kRate);
  const long long s1 = std::min(roundHalfAway((start + duration) * kRate), length);
  const double attack = options.attack;
  const double glideDur = options.glideDur.value_or(duration);
  // A sustained voice holds its gain and fades out over its last 80 ms.
  const double fallStart = options.sustain ? duration - 0.08 : attack;
  double phase = 0.0;

  for (long long i = std::max(s0, 0LL); i < s1; ++i) {
    const double t = static_cast<double>(i - s0) / kRate;

    double freq = frequency;
    if (options.glideTo) {
      const double p = std::clamp(t / glideDur, 0.0, 1.0);
      freq = frequency * std::pow(*options.glideTo / frequency, p);
    }

    double amp;
    if (t < attack) {
      amp = gain * std::pow(kEpsilon / gain, 1.0 - t / attack);
    } else if (options.sustain && t < duration - 0.08) {
      amp = gain;
    } else {
      const double q = std::clamp((t - fallStart) / (duration - fallStart), 0.0, 1.0);
      amp = gain * std::pow(kEpsilon / gain, q);
    }

    phase = std::fmod(phase + kTwoPi * freq / kRate, kTwoPi);
    const double v = waveValue(options.wave, phase) * amp;
    _dry[static_cast<size_t>(i)] += v;
    if (options.wet) _send[static_cast<size_t>(i)] += v;
  }
}

void Track::add(const std::vector<double>& signal) {
  const size_t n = std::min(signal.size(), _dry.size());
  for (size_t i = 0; i < n; ++i) {
    _dry[i] += signal[i];
    _send[i] += signal[i];
  }
}

std::vector<double> Track::_reverb() const {
  const size_t n = _send.size();
  std::vector<double> out(n, 0.0);

  // Four parallel feedback combs.
  for (size_t length : std::array<size_t, 4>{1557, 1617, 1491, 1422}) {
    std::vector<double> buffer(length, 0.0);
    size_t index = 0;
    for (size_t i = 0; i < n; ++i) {
      const double b = buffer[index];
      out[i] += 0.25 * b;
      buffer[index] = _send[i] + 0.78 * b;
      index = (index + 1) % length;
    }
  }
  // Two all-passes in series.
  for (size_t length : std::array<size_t, 2>{225, 556}) {
    std::vector<double> buffer(length, 0.0);
    size_t index = 0;
    for (size_t i = 0; i < n; ++i) {
      const double b = buffer[index];
      const double v = out[i];
      buffer[index] = v + 0.5 * b;
      out[i] = b - v;
      index = (index + 1) % length;
    }
  }
  return out;
}

std::vector<double> Track::mix(double drive, double wet) const {
  const size_t n = _dry.size();
  std::vector<double> y(n);
  const std::vector<double> reverb = wet > 0 ? _reverb() : std::vector<double>();
  double peak = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const double x = reverb.empty() ? _dry[i] : _dry[i] + wet * reverb[i];
    y[i] = softClip(x * drive);
    peak = std::max(peak, std::abs(y[i]));
  }
  if (peak > 0) {
    const double scale = 0.94 / peak;
    for (double& s : y) s *= scale;
  }
  return y;
}

}  // namespace zelvo::sound_detail
