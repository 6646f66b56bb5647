/*
 * Renders the built-in sounds to WAV bytes and checks them, then drives Track directly for
 * synthesis rules that a finished file can't show. The data-driven tests go through render(),
 * which picks the renderer by Kind, and read the bytes back with u32, u16 and samplesOf at fixed
 * offsets behind a 44-byte header. The Track tests look at the dry and send buffers as doubles,
 * where silence is exactly 0.0. No state passes from one test to another, so they can run alone or
 * in any order.
 */
#include <QtEndian>
#include <QtTest>
#include <cmath>
#include <numbers>

#include "core/audio/sound_engine.h"
#include "core/audio/sound_track.h"

using zelvo::SoundEngine;
using zelvo::sound_detail::Track;
using zelvo::sound_detail::VoiceOptions;

namespace {

enum class Kind { Notification, Ring };

QByteArray render(Kind kind, const QString& id) {
  return kind == Kind::Notification ? SoundEngine::renderNotification(id) : SoundEngine::renderRing(id);
}

// Neither reader checks the offset against the array, so the size has to be confirmed first.
// everySound does so: a failed QCOMPARE leaves the test before any field is read.
quint32 u32(const QByteArray& b, int offset) { return qFromLittleEndian<quint32>(b.constData() + offset); }
quint16 u16(const QByteArray& b, int offset) { return qFromLittleEndian<quint16>(b.constData() + offset); }

// Needs at least the whole 44-byte header. After it, two bytes make one sample: a file of 194084
// bytes gives (194084 - 44) / 2 = 97020 samples.
std::vector<qint16> samplesOf(const QByteArray& wav) {
  std::vector<qint16> out(static_cast<size_t>((wav.size() - 44) / 2));
  for (size_t i = 0; i < out.size(); ++i) out[i] = qFromLittleEndian<qint16>(wav.constData() + 44 + 2 * i);
  return out;
}

// Sign changes from below to above zero over [from, to).
int upwardCrossings(const std::vector<double>& s, size_t from, size_t to) {
  // Starts at from + 1 so that s[i - 1] stays inside the range. A sample of exactly zero counts as
  // above, so -1, 0, 1 is one crossing and not two.
  int n = 0;
  for (size_t i = from + 1; i < to; ++i)
    if (s[i - 1] < 0 && s[i] >= 0) ++n;
  return n;
}

}  // namespace

// Lets Kind travel through the test data table, which stores its cells by meta type. It has to
// stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Kind)

class TestSoundEngine : public QObject {
  Q_OBJECT

 private slots:
  void everySound_data() {
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("samples");
    // Lengths are in samples at 44100 Hz: 97020 is 2.2 s for a notification, 132300 is 3 s for the
    // incoming ring and 176400 is 4 s for the outgoing one.
    for (const auto& sound : SoundEngine::sounds())
      QTest::newRow(qPrintable(sound.id)) << Kind::Notification << sound.id << 97020;
    QTest::newRow("incoming") << Kind::Ring << QStringLiteral("incoming") << 132300;
    QTest::newRow("outgoing") << Kind::Ring << QStringLiteral("outgoing") << 176400;
  }

  // Header, length and peak of all eight files.
  void everySound() {
    QFETCH(Kind, kind);
    QFETCH(QString, id);
    QFETCH(int, samples);
    const QByteArray wav = render(kind, id);
    const quint32 dataSize = static_cast<quint32>(samples) * 2;

    QCOMPARE(wav.size(), qsizetype(44 + dataSize));
    QCOMPARE(wav.mid(0, 4), QByteArray("RIFF"));
    // The RIFF size leaves out its own eight leading bytes: 44 - 8 = 36 header bytes plus the
    // data. For 97020 samples that is 36 + 194040 = 194076.
    QCOMPARE(u32(wav, 4), 36 + dataSize);
    QCOMPARE(wav.mid(8, 4), QByteArray("WAVE"));
    QCOMPARE(wav.mid(12, 4), QByteArray("fmt "));
    QCOMPARE(u32(wav, 16), 16u);
    // Format 1 is plain PCM, and the next field is the channel count, mono.
    QCOMPARE(u16(wav, 20), quint16(1));
    QCOMPARE(u16(wav, 22), quint16(1));
    QCOMPARE(u32(wav, 24), 44100u);
    // The byte rate must agree with the other fields: 44100 samples of 2 bytes are 88200 bytes a
    // second.
    QCOMPARE(u32(wav, 28), 88200u);
    QCOMPARE(u16(wav, 32), quint16(2));
    QCOMPARE(u16(wav, 34), quint16(16));
    QCOMPARE(wav.mid(36, 4), QByteArray("data"));
    QCOMPARE(u32(wav, 40), dataSize);

    // Normalised to 0.94: the loudest sample is ±30801, nothing louder.
    int peak = 0;
    // Widened to int before abs, because the magnitude of -32768 doesn't fit in a qint16.
    for (qint16 s : samplesOf(wav)) peak = std::max(peak, std::abs(int(s)));
    // 0.94 × 32767 = 30800.98, which rounds to 30801.
    QCOMPARE(peak, 30801);

    QCOMPARE(render(kind, id), wav);  // the same bytes every time, noise included
  }

  // Only notification ids count as known, matched by case. Ring ids give false even though
  // renderRing accepts "incoming".
  void isKnown_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("known");
    QTest::newRow("glass") << "glass" << true;
    QTest::newRow("bass") << "bass" << true;
    QTest::newRow("other case") << "Glass" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("ring kind") << "incoming" << false;
    QTest::newRow("ring file id") << "ring_outgoing" << false;
  }
  void isKnown() {
    QFETCH(QString, id);
    QFETCH(bool, known);
    QCOMPARE(SoundEngine::isKnown(id), known);
  }

  void soundsInPanelOrder() {
    QStringList ids, names;
    for (const auto& s : SoundEngine::sounds()) {
      ids << s.id;
      names << s.name;
    }
    QCOMPARE(ids, QStringList({"glass", "pop", "marimba", "chord", "pulse", "bass"}));
    QCOMPARE(names, QStringList({"Стекло", "Поп", "Ксилофон", "Аккорд", "Пульс", "Бас"}));
  }

  // Each row compares whole files, which works because rendering the same id twice gives equal
  // bytes. An id that doesn't match exactly falls back to glass for notifications and to outgoing
  // for rings, so "Incoming" sounds outgoing.
  void fallbacks_data() {
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("soundsLike");
    QTest::newRow("unknown notification") << Kind::Notification << "whistle" << "glass";
    QTest::newRow("notification in capitals") << Kind::Notification << "POP" << "glass";
    QTest::newRow("empty notification") << Kind::Notification << "" << "glass";
    QTest::newRow("ring id as notification") << Kind::Notification << "ring_incoming" << "glass";
    QTest::newRow("empty ring") << Kind::Ring << "" << "outgoing";
    QTest::newRow("ring in capitals") << Kind::Ring << "Incoming" << "outgoing";
    QTest::newRow("unknown ring") << Kind::Ring << "busy" << "outgoing";
  }
  void fallbacks() {
    QFETCH(Kind, kind);
    QFETCH(QString, id);
    QFETCH(QString, soundsLike);
    QCOMPARE(render(kind, id), render(kind, soundsLike));
  }

  void outgoingIsOneSecondOfToneThenSilence() {
    const auto s = samplesOf(SoundEngine::renderRing(QStringLiteral("outgoing")));
    // Sample 44100 is the one-second mark. The last 100 samples before it must still carry some
    // tone, so a beep that ends early fails as well as one that runs over.
    QVERIFY(std::any_of(s.begin() + 44000, s.begin() + 44100, [](qint16 v) { return v != 0; }));
    QVERIFY(std::all_of(s.begin() + 44100, s.end(), [](qint16 v) { return v == 0; }));
  }

  // While held, the beep is tanh of a 0.4 sine, normalised to the loudest held sample.
  void outgoingToneShape() {
    const auto s = samplesOf(SoundEngine::renderRing(QStringLiteral("outgoing")));
    const size_t from = 1764, to = 40572;  // 40 ms .. 920 ms
    auto tone = [](size_t i) {
      // The phase has advanced once before the first sample.
      return std::tanh(0.4 * std::sin(2 * std::numbers::pi * 425.0 * double(i + 1) / 44100.0));
    };
    // The peak is taken from the formula at the same sample positions, not assumed to be
    // tanh(0.4), since no sample need fall exactly on the crest of the sine.
    double peak = 0;
    for (size_t i = from; i < to; ++i) peak = std::max(peak, std::abs(tone(i)));
    int worst = 0;
    for (size_t i = from; i < to; ++i) {
      const long expected = std::lround(0.94 * tone(i) / peak * 32767);
      worst = std::max(worst, int(std::abs(expected - s[i])));
    }
    // No tolerance: every sample in the window must equal the rounded formula, so a phase shift of
    // one sample fails.
    QCOMPARE(worst, 0);
  }

  void incomingHasReverbTail() {
    const auto s = samplesOf(SoundEngine::renderRing(QStringLiteral("incoming")));
    // The last partial of the second trill ends at 0.74 + 3 × 0.13 + 0.6 = 1.73 s.
    const size_t lastPartialEnd = 76293;
    // 1.73 × 44100 = 76293, and 4410 samples more is 0.1 s later. Sound found there can't come
    // from a partial, so it has to be the reverb.
    QVERIFY(std::any_of(s.begin() + lastPartialEnd + 4410, s.end(), [](qint16 v) { return v != 0; }));
  }

  // The track holds 0.1 × 44100 = 4410 samples and the voice starts at 0.05 s, sample 2205. Its
  // end lies past the buffer, which must be filled to the last sample without growing.
  void voiceIsCutAtTheEnd() {
    Track track(0.1);
    track.voice(0.5, 1.0, 440, 0.05, {.sustain = true});
    QCOMPARE(track.dry().size(), size_t(4410));
    QVERIFY(track.dry().back() != 0.0);
    QCOMPARE(track.dry()[2204], 0.0);  // before the start
  }

  void voiceAfterTheEndWritesNothing() {
    Track track(0.1);
    track.voice(0.5, 0.2, 440, 0.2);
    QVERIFY(std::all_of(track.dry().begin(), track.dry().end(), [](double v) { return v == 0.0; }));
  }

  void dryVoiceSkipsTheSend() {
    Track track(0.1);
    track.voice(0.5, 0.1, 440, 0, {.wet = false});
    QVERIFY(std::all_of(track.send().begin(), track.send().end(), [](double v) { return v == 0.0; }));
    // Guards the check above: an empty send proves nothing unless the voice was really written to
    // dry.
    QVERIFY(std::any_of(track.dry().begin(), track.dry().end(), [](double v) { return v != 0.0; }));
  }

  void glideHoldsItsEndFrequency() {
    Track track(1.0);
    track.voice(0.5, 1.0, 200, 0, {.glideTo = 400, .glideDur = 0.1, .sustain = true});
    // From 0.3 s to 0.8 s: 0.5 s at 400 Hz.
    const int crossings = upwardCrossings(track.dry(), 13230, 35280);
    // 0.5 s × 400 Hz = 200 crossings, give or take one for where the window cuts the wave. A voice
    // falling back to 200 Hz after the glide would give about 100.
    QVERIFY2(std::abs(crossings - 200) <= 1, qPrintable(QString::number(crossings)));
  }

  void silentTrackStaysSilent() {
    Track track(0.05);
    const auto mixed = std::move(track).mix(1.5, 0.4);
    // NaN is not equal to 0.0, so dividing by the zero peak of a silent track would fail here too.
    QVERIFY(std::all_of(mixed.begin(), mixed.end(), [](double v) { return v == 0.0; }));
  }
};

QTEST_GUILESS_MAIN(TestSoundEngine)
#include "tst_sound_engine.moc"
