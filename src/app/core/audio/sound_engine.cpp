/*
 * Synthesises the notification and ring sounds and returns them as mono 16-bit WAV data. An id or
 * kind selects a recipe, which adds voices to a Track given by gain, length, frequency and start;
 * the mixed track then goes to _encodeWav. Sawtooth parts take a detour: they are built in a
 * second, dry track, shaped by _distort or _lowpassSweep, and added back to the main one before
 * the mix. Nothing is kept between calls.
 */
#include "core/audio/sound_engine.h"

#include <QtEndian>
#include <cstring>
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <random>

#include "core/audio/sound_track.h"

namespace zelvo {

using sound_detail::Track;
using sound_detail::VoiceOptions;
using sound_detail::Wave;

namespace {

constexpr double kRate = SoundEngine::kSampleRate;
constexpr double kEpsilon = 0.0001;
constexpr double kNotificationSeconds = 2.2;

// Two notes 0.05 s apart, each with a voice an octave below and four partials. The ratios lie
// slightly off whole numbers, as in struck glass. Higher partials are softer and shorter: the
// fourth has gain 0.125 and lasts 0.61 s, against 0.5 and 1 s for the first.
void glass(Track& track) {
  constexpr std::array<double, 2> notes{880.0, 1174.66};
  constexpr std::array<double, 4> ratios{1.0, 2.01, 3.03, 4.16};
  for (size_t n = 0; n < notes.size(); ++n) {
    const double f = notes[n];
    const double start = 0.05 * static_cast<double>(n);
    track.voice(0.32, 0.7, f / 2, start, {.attack = 0.005});
    for (int k = 1; k <= 4; ++k) {
      track.voice(0.5 / k, 1 - 0.13 * (k - 1), f * ratios[static_cast<size_t>(k - 1)], start, {.attack = 0.004});
    }
  }
}

// All three voices glide upwards. The first two rise by the same factor, 2.6, over the same time,
// so they remain an octave apart throughout.
void pop(Track& track) {
  track.voice(1.0, 0.36, 300, 0, {.attack = 0.004, .glideTo = 780, .glideDur = 0.06});
  track.voice(0.65, 0.28, 150, 0, {.attack = 0.004, .glideTo = 390, .glideDur = 0.06});
  track.voice(0.35, 0.12, 900, 0,
              {.attack = 0.002, .glideTo = 1800, .glideDur = 0.05, .wave = Wave::triangle, .wet = false});
}

void marimba(Track& track) {
  constexpr std::array<double, 2> notes{1046.5, 1318.51};
  for (size_t n = 0; n < notes.size(); ++n) {
    const double f = notes[n];
    const double start = 0.09 * static_cast<double>(n);
    track.voice(0.72, 0.42, f, start, {.attack = 0.003, .wave = Wave::triangle});
    track.voice(0.3, 0.3, f / 2, start);
    track.voice(0.16, 0.18, f * 2, start, {.wet = false});
  }
}

// Starts at 0, 0.06 and 0.12 s make the notes roll in like a strum instead of sounding as one
// block.
void chord(Track& track) {
  constexpr std::array<double, 3> notes{659.25, 880.0, 1108.73};
  for (size_t n = 0; n < notes.size(); ++n) {
    const double f = notes[n];
    const double start = 0.06 * static_cast<double>(n);
    track.voice(0.6, 0.5, f, start, {.attack = 0.01});
    track.voice(0.28, 0.42, f, start, {.wave = Wave::triangle});
    track.voice(0.22, 0.45, f / 2, start, {.wet = false});
  }
}

}  // namespace

const std::vector<NotificationSound>& SoundEngine::sounds() {
  static const std::vector<NotificationSound> list{
      {QStringLiteral("glass"), QStringLiteral("Стекло")},  {QStringLiteral("pop"), QStringLiteral("Поп")},
      {QStringLiteral("marimba"), QStringLiteral("Ксилофон")}, {QStringLiteral("chord"), QStringLiteral("Аккорд")},
      {QStringLiteral("pulse"), QStringLiteral("Пульс")},   {QStringLiteral("bass"), QStringLiteral("Бас")},
  };
  return list;
}

bool SoundEngine::isKnown(const QString& id) {
  const auto& list = sounds();
  return std::any_of(list.begin(), list.end(), [&](const NotificationSound& s) { return s.id == id; });
}

// An id without a branch, "glass" included, gets the glass sound, so an unknown id is never an
// error here; isKnown tells the two cases apart.
QByteArray SoundEngine::renderNotification(const QString& id) {
  Track track(kNotificationSeconds);
  if (id == QLatin1String("pop")) {
    pop(track);
  } else if (id == QLatin1String("marimba")) {
    marimba(track);
  } else if (id == QLatin1String("chord")) {
    chord(track);
  } else if (id == QLatin1String("pulse")) {
    // The sawtooth pair opens up through a rising filter; only its dry signal is used.
    Track lead(track.duration(), false);
    lead.voice(0.85, 0.18, 587.33, 0, {.wave = Wave::sawtooth});
    lead.voice(0.95, 0.36, 880, 0.12, {.wave = Wave::sawtooth});
    track.add(_lowpassSweep(lead.takeDry(), 700, 2.5, 0.2, 4200));
    track.voice(0.5, 0.34, 293.66, 0, {.wave = Wave::triangle});
  } else if (id == QLatin1String("bass")) {
    track.voice(1.0, 0.8, 120, 0, {.attack = 0.01, .glideTo = 44, .glideDur = 0.13});
    Track growl(track.duration(), false);
    growl.voice(0.7, 0.55, 82, 0, {.attack = 0.01, .glideTo = 41, .glideDur = 0.13, .wave = Wave::sawtooth});
    // Distortion comes before the filter, because it adds overtones that the cutoff, falling from
    // 1200 to 180 Hz, is then to take away.
    track.add(_lowpassSweep(_distort(growl.takeDry()), 1200, 9, 0.45, 180));
    // Equal start and end make this a fixed filter at 900 Hz.
    track.add(_lowpassSweep(_noise(track.duration()), 900, 0.7, 0.3, 900));
  } else {
    glass(track);
  }
  return _encodeWav(std::move(track).mix(1.5, 0.4));
}

QByteArray SoundEngine::renderRing(const QString& kind) {
  if (kind == QLatin1String("incoming")) {
    Track track(3.0);
    _ringtoneTrill(track, 0);
    // The last note of the first trill starts at 0.39 s and its low voices last 0.6 s, so they
    // still sound when the second begins. That one runs to about 1.73 s, and the rest of the three
    // seconds is left as the pause.
    _ringtoneTrill(track, 0.74);
    return _encodeWav(std::move(track).mix(1.9, 0.55));
  }
  // Dry only and no reverb: the cadence needs no send.
  Track track(4.0, false);
  // Any kind other than "incoming" ends up here.
  _ringBeep(track);
  return _encodeWav(std::move(track).mix(1, 0));
}

void SoundEngine::_ringtoneTrill(Track& track, double offset) {
  struct Partial {
    double ratio;
    double gain;
    Wave wave;
  };
  constexpr std::array<double, 4> notes{880.0, 1108.73, 1318.51, 1108.73};
  constexpr std::array<Partial, 6> partials{{
      {0.25, 0.4, Wave::sine},
      {0.5, 0.55, Wave::sine},
      {1.0, 0.55, Wave::triangle},
      {1.0, 0.5, Wave::sine},
      {2.01, 0.26, Wave::sine},
      {3.02, 0.15, Wave::sine},
  }};
  for (size_t n = 0; n < notes.size(); ++n) {
    const double start = offset + 0.13 * static_cast<double>(n);
    for (const Partial& p : partials) {
      // The sub-octaves ring on longer than the body of the note.
      const double duration = p.ratio < 1 ? 0.6 : 0.45;
      // The ratio scales the note: for 880 Hz the 0.25 partial is a voice at 220 Hz.
      track.voice(p.gain, duration, notes[n] * p.ratio, start, {.attack = 0.004, .wave = p.wave});
    }
  }
}

void SoundEngine::_ringBeep(Track& track) {
  // One second of tone in a track of four leaves about three seconds of silence.
  track.voice(0.4, 1, 425, 0, {.attack = 0.04, .sustain = true, .wet = false});
}

std::vector<double> SoundEngine::_noise(double duration) {
  std::vector<double> out(static_cast<size_t>(sound_detail::samplesFor(duration)), 0.0);
  // A fresh generator per call keeps every render identical.
  std::mt19937 generator(7);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  // The burst is cut to the buffer, so a short duration cannot write past its end; samples after
  // it stay zero.
  const size_t burst = std::min<size_t>(out.size(), 13230);
  // An exponential never reaches zero, so the envelope aims at kEpsilon: it is 0.85 at i = 0 and
  // would be 0.0001 at i = 13230.
  const double logFloor = std::log(kEpsilon / 0.85);
  for (size_t i = 0; i < burst; ++i) {
    out[i] = 0.85 * std::exp(static_cast<double>(i) / 13230.0 * logFloor) * uniform(generator);
  }
  return out;
}

std::vector<double> SoundEngine::_distort(std::vector<double> signal) {
  for (double& s : signal) {
    const double x = std::clamp(s, -1.0, 1.0);
    // Lifts quiet samples far more than loud ones: 0.1 becomes 6.3 / 7 = 0.9, while 1 becomes 63 /
    // 61, about 1.03. The result can thus go slightly beyond 1.
    s = 63 * x / (1 + 60 * std::abs(x));
  }
  return signal;
}

// A second-order low-pass run in place over the signal. Both cutoffs must be positive, since their
// ratio goes through a logarithm, and q and sweepTime must not be zero, as both are divisors.
std::vector<double> SoundEngine::_lowpassSweep(std::vector<double> signal, double startCutoff, double q,
                                               double sweepTime, double endCutoff) {
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  // Coefficients follow the cutoff; once the sweep is over (or when it is
  // fixed) the cutoff stops changing and so do they.
  double cutoff = -1, b0 = 0, b1 = 0, b2 = 0, a0 = 1, a1 = 0, a2 = 0;
  const double logRatio = std::log(endCutoff / startCutoff);
  for (size_t i = 0; i < signal.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double p = std::clamp(t / sweepTime, 0.0, 1.0);
    // The cutoff moves by equal ratios, not equal steps: from 700 to 4200 Hz it is about 1715 Hz
    // halfway. After sweepTime p stays at 1 and holds the end value.
    const double current = startCutoff * std::exp(p * logRatio);
    // The initial -1 never equals a positive cutoff, so the first sample always computes the
    // coefficients.
    if (current != cutoff) {
      cutoff = current;
      const double w = 2 * std::numbers::pi * cutoff / kRate;
      const double cosW = std::cos(w);
      const double alpha = std::sin(w) / (2 * q);
      // With these terms the b and the a coefficients add up to the same sum, 2 - 2 cosW, so a
      // constant signal passes with gain 1 at any cutoff.
      b0 = (1 - cosW) / 2;
      b1 = 1 - cosW;
      b2 = b0;
      a0 = 1 + alpha;
      a1 = -2 * cosW;
      a2 = 1 - alpha;
    }
    const double x0 = signal[i];
    const double y0 = (b0 * x0 + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2) / a0;
    signal[i] = y0;
    // The older value has to be moved first; the other way round both delays would hold the same
    // sample.
    x2 = x1;
    x1 = x0;
    y2 = y1;
    y1 = y0;
  }
  return signal;
}

QByteArray SoundEngine::_encodeWav(const std::vector<double>& samples) {
  const quint32 dataSize = static_cast<quint32>(samples.size() * 2);
  // The buffer may start uninitialised because the header fields cover all 44 bytes and the loop
  // writes the rest, two bytes per sample. A field left out would leave random bytes in the file.
  QByteArray out(static_cast<qsizetype>(44 + dataSize), Qt::Uninitialized);
  char* p = out.data();
  auto put32 = [&](int offset, quint32 v) { qToLittleEndian<quint32>(v, p + offset); };
  auto put16 = [&](int offset, quint16 v) { qToLittleEndian<quint16>(v, p + offset); };
  std::memcpy(p + 0, "RIFF", 4);
  // The RIFF size leaves out the first eight bytes, so 44 + dataSize becomes 36 + dataSize.
  put32(4, 36 + dataSize);
  std::memcpy(p + 8, "WAVE", 4);
  std::memcpy(p + 12, "fmt ", 4);
  put32(16, 16);
  put16(20, 1);  // PCM
  put16(22, 1);  // mono
  put32(24, kSampleRate);
  // Bytes per second: one channel of two bytes per sample. It has to change together with the
  // channel count, the block size and the bit depth around it.
  put32(28, kSampleRate * 2);
  put16(32, 2);
  put16(34, 16);
  std::memcpy(p + 36, "data", 4);
  put32(40, dataSize);
  char* data = p + 44;
  for (size_t i = 0; i < samples.size(); ++i) {
    // Mixed voices can exceed 1. Unclamped, 1.5 would give 49151, which does not fit 16 bits and
    // would flip to a negative value.
    const double x = std::clamp(samples[i], -1.0, 1.0);
    const auto v = static_cast<qint16>(std::lround(x * 32767));
    qToLittleEndian<qint16>(v, data + 2 * i);
  }
  return out;
}

}  // namespace zelvo
