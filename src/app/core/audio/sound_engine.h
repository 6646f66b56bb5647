#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

namespace zelvo {

namespace sound_detail {
class Track;
}

// One of the notification sounds the user can choose.
struct NotificationSound {
  QString id;
  QString name;  // as shown in the settings
};

// Synthesises every sound of the client (the client ships no audio files):
// mono, 44.1 kHz, rendered in doubles and returned as 16-bit WAV bytes.
// Pure functions: the same id always gives the same bytes, so renders may run
// on any thread.
class SoundEngine {
 public:
  static constexpr int kSampleRate = 44100;

  // In the order of the settings panel's chips.
  static const std::vector<NotificationSound>& sounds();
  // Exact and case-sensitive; ring kinds are not notification sounds.
  static bool isKnown(const QString& id);

  // Any id that is not a known recipe gets the glass recipe.
  static QByteArray renderNotification(const QString& id);
  // "incoming" is the trill; any other kind the outgoing cadence.
  static QByteArray renderRing(const QString& kind);

 private:
  static void _ringtoneTrill(sound_detail::Track& track, double offset);
  static void _ringBeep(sound_detail::Track& track);
  static std::vector<double> _noise(double duration);
  // Both work in place on the buffer they are given.
  static std::vector<double> _distort(std::vector<double> signal);
  static std::vector<double> _lowpassSweep(std::vector<double> signal, double startCutoff, double q, double sweepTime,
                                           double endCutoff);
  static QByteArray _encodeWav(const std::vector<double>& samples);
};

}  // namespace zelvo
