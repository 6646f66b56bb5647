// What a voice message shows: total, progress and time label as one table,
// where a seek lands, and the waveform's bars (fixed for a seed, arched,
// never thinner than 2, played part in full colour).

#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>
#include <cmath>
#include <optional>

#include "features/conversation/presentation/attachments/voice_player_state.h"
#include "features/conversation/presentation/attachments/waveform.h"

using namespace zelvo;

namespace {

// Unknown durations are written as a negative number in the tables.
std::optional<double> known(double seconds) { return seconds < 0 ? std::nullopt : std::optional<double>(seconds); }

// The bars of attachment 4242, 22 high.
const double kGolden[waveform::kBars] = {
    11.11394280436252,  7.1269260389547755, 5.960303478276097,  12.81265091329991,  13.272110448414823,
    13.913185079798849, 6.415585669145383,  14.02396571204916,  16.67105078221334,  20.098165597916687,
    15.98444942210223,  16.6333903185357,   10.760110840435727, 17.11489013387945,  14.108286514347409,
    8.197306673324883,  8.535923746563514,  11.364456481408645, 20.969456372428738, 10.162672415229553,
    15.19116772043959,  7.425715205392411,  11.338344775899058, 11.090501311183711, 11.91157837402543,
    5.564271060268231,  12.652355476977688, 10.177071542833838, 6.153420831845022,  6.7146687723898575,
};

}  // namespace

// The calculations are tested as plain functions with no player: voice_progress gives the total,
// progress and label, and waveform::layout gives the bars. The last two tests check the Waveform
// item that draws such a layout, first in a window for how often it repaints, then straight into
// an image for its pixels.
class VoiceWaveformTest : public QObject {
  Q_OBJECT

 private slots:
  // The total is the shorter of the two durations when both are known, otherwise the one that is.
  // Progress is the position over that total, and the label cuts to whole seconds.
  void progressAndLabel_data() {
    QTest::addColumn<qint64>("attachmentSeconds");
    QTest::addColumn<double>("playerSeconds");
    QTest::addColumn<double>("position");
    QTest::addColumn<bool>("completed");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<qint64>("totalMs");
    QTest::addColumn<double>("progress");
    QTest::addColumn<double>("waveform");
    QTest::addColumn<QString>("label");

    QTest::newRow("before the first press") << qint64(7) << -1.0 << 0.0 << false << false << qint64(7000) << 0.0 << 0.0 << "0:07";
    QTest::newRow("no duration") << qint64(0) << -1.0 << 0.0 << false << false << qint64(0) << 0.0 << 0.0 << "0:00";
    QTest::newRow("75 s") << qint64(75) << -1.0 << 0.0 << false << false << qint64(75000) << 0.0 << 0.0 << "1:15";
    QTest::newRow("counting") << qint64(7) << -1.0 << 3.6 << false << true << qint64(7000) << 3.6 / 7 << 3.6 / 7 << "0:03";
    QTest::newRow("under a second played") << qint64(7) << -1.0 << 0.4 << false << true << qint64(7000) << 0.4 / 7 << 0.4 / 7 << "0:00";
    // The player says 5.4 s, but the attachment's 5 s is the total, so a position of 5.0 already
    // fills the bars.
    QTest::newRow("attachment shorter: full at 5 s") << qint64(5) << 5.4 << 5.0 << false << true << qint64(5000) << 1.0 << 1.0 << "0:05";
    QTest::newRow("attachment shorter: half") << qint64(5) << 5.4 << 2.5 << false << true << qint64(5000) << 0.5 << 0.5 << "0:02";
    // Here the player's 5.4 s is the shorter: 2.7 / 5.4 = 0.5, and 2.7 s is shown as 0:02.
    QTest::newRow("attachment longer") << qint64(6) << 5.4 << 2.7 << false << true << qint64(5400) << 0.5 << 0.5 << "0:02";
    QTest::newRow("player's alone") << qint64(0) << 4.0 << 1.0 << false << true << qint64(4000) << 0.25 << 0.25 << "0:01";
    // Progress stops at 1, but the label follows the position and shows 9 s of a 4 s clip.
    QTest::newRow("past the end") << qint64(0) << 4.0 << 9.0 << false << true << qint64(4000) << 1.0 << 1.0 << "0:09";
    // Completion overrides the position: at 0.0 the progress is still 1 and the label shows the
    // total.
    QTest::newRow("completed") << qint64(5) << 5.4 << 0.0 << true << true << qint64(5000) << 1.0 << 1.0 << "0:05";
    // Progress is still 3 / 7, while the bars stay at 0 and the label shows the total until the
    // message is loaded.
    QTest::newRow("not loaded: position ignored") << qint64(7) << 7.0 << 3.0 << false << false << qint64(7000) << 3.0 / 7 << 0.0 << "0:07";
    // 0.0004 s becomes a total of 0 ms. Progress has to be 0 here and not the result of a division
    // by zero.
    QTest::newRow("under a millisecond") << qint64(0) << 0.0004 << 0.0 << false << true << qint64(0) << 0.0 << 0.0 << "0:00";
  }
  void progressAndLabel() {
    QFETCH(qint64, attachmentSeconds);
    QFETCH(double, playerSeconds);
    QFETCH(double, position);
    QFETCH(bool, completed);
    QFETCH(bool, loaded);
    voice_progress::Input in;
    in.attachmentSeconds = attachmentSeconds;
    in.playerDuration = known(playerSeconds);
    in.position = position;
    in.completed = completed;
    in.loaded = loaded;
    const voice_progress::Output out = voice_progress::compute(in);
    // QTEST compares with the column of that name. The two fractions are compared by hand, with a
    // tolerance for rounding.
    QTEST(out.totalMs, "totalMs");
    QFETCH(double, progress);
    QFETCH(double, waveform);
    QVERIFY2(std::abs(out.progress - progress) < 1e-9, qPrintable(QString::number(out.progress)));
    QVERIFY2(std::abs(out.waveformProgress - waveform) < 1e-9, qPrintable(QString::number(out.waveformProgress)));
    QTEST(out.label, "label");
  }

  void seekTarget_data() {
    QTest::addColumn<double>("fraction");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<double>("duration");
    QTest::addColumn<double>("target");  // -1: no seek
    QTest::newRow("middle") << 0.5 << true << 10.0 << 5.0;
    // The fraction is clamped to 0..1 before it is multiplied: 1.5 counts as 1 and gives 10.0, and
    // -0.2 counts as 0.
    QTest::newRow("beyond the end") << 1.5 << true << 10.0 << 10.0;
    QTest::newRow("before the start") << -0.2 << true << 10.0 << 0.0;
    QTest::newRow("not loaded") << 0.5 << false << 10.0 << -1.0;
    QTest::newRow("duration unknown") << 0.5 << true << -1.0 << -1.0;
  }
  void seekTarget() {
    QFETCH(double, fraction);
    QFETCH(bool, loaded);
    QFETCH(double, duration);
    QFETCH(double, target);
    const std::optional<double> got = voice_progress::seekTarget(fraction, loaded, known(duration));
    // known() turns the -1 of the table into an empty optional, so one comparison covers both
    // "seek there" and "do not seek".
    QCOMPARE(got, known(target));
  }

  void goldenBars() {
    // The arguments are seed, width, height and progress. The heights must match kGolden, so a
    // change to how they are generated changes the look of existing messages and fails here.
    const waveform::Layout a = waveform::layout(4242, 182, 22, 0);
    QCOMPARE(a.bars.size(), waveform::kBars);
    // Each bar has an equal slot of about 6.07 and stands in its middle, so bar 0 is centred near
    // 3.03.
    const double slot = 182.0 / 30;
    for (int i = 0; i < waveform::kBars; ++i) {
      const waveform::Bar& bar = a.bars.at(i);
      // 17 significant digits are enough to write a double without loss, so a failure shows the
      // exact value.
      QVERIFY2(std::abs(bar.height - kGolden[i]) < 1e-9, qPrintable(QStringLiteral("bar %1: %2").arg(i).arg(bar.height, 0, 'g', 17)));
      QVERIFY(std::abs(bar.line.x1() - (i * slot + slot / 2)) < 1e-9);
      // The ends add up to the full height when the middle lies at half of it: 22 / 2 = 11.
      QVERIFY(std::abs(bar.line.y1() + bar.line.y2() - 22) < 1e-9);  // centred
      QVERIFY(std::abs(bar.line.length() - bar.height) < 1e-9);
    }
    // The same every time, at any width; another id draws other bars.
    const waveform::Layout again = waveform::layout(4242, 90, 22, 0.7);
    const waveform::Layout other = waveform::layout(4243, 182, 22, 0);
    int differing = 0;
    for (int i = 0; i < waveform::kBars; ++i) {
      QCOMPARE(again.bars.at(i).height, a.bars.at(i).height);
      if (std::abs(other.bars.at(i).height - a.bars.at(i).height) > 1e-6) ++differing;
    }
    // Another seed may happen to give a few equal heights, so 26 differing bars out of 30 are
    // enough.
    QVERIFY(differing > 25);
  }

  void endsLowerThanTheMiddle() {
    // Sums over 200 seeds, because a single waveform need not follow the arch: in kGolden bar 15
    // is about 8.2 high and bar 0 about 11.1. Both sums take six bars per seed, so they compare
    // directly.
    double ends = 0, middle = 0;
    for (qint64 seed = 1; seed <= 200; ++seed) {
      const waveform::Layout l = waveform::layout(seed, 182, 22, 0);
      for (int i : {0, 1, 2, 27, 28, 29}) ends += l.bars.at(i).height;
      for (int i : {12, 13, 14, 15, 16, 17}) middle += l.bars.at(i).height;
    }
    QVERIFY2(ends < 0.8 * middle, qPrintable(QStringLiteral("%1 vs %2").arg(ends).arg(middle)));
  }

  // The stroke is 0.62 of a slot but at least 2. At a width of 182 that is about 3.76; at 60 the
  // slot is 2, and 1.24 is raised to 2.
  void stroke_data() {
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("stroke");
    QTest::newRow("player width") << 182.0 << 0.62 * 182.0 / 30;
    QTest::newRow("narrow") << 60.0 << 2.0;
    // The width, about 96.8, at which 0.62 of a slot is exactly 2, where the rule and the floor
    // meet.
    QTest::newRow("at the floor") << 2.0 / 0.62 * 30 << 2.0;
  }
  void stroke() {
    QFETCH(double, width);
    QFETCH(double, stroke);
    QVERIFY(std::abs(waveform::layout(1, width, 22, 0).stroke - stroke) < 1e-9);
  }

  // The played part: every bar whose centre fraction the progress reached.
  void playedBars_data() {
    QTest::addColumn<double>("progress");
    QTest::addColumn<int>("played");
    QTest::newRow("none") << 0.0 << 0;
    // Bar i has its centre at (i + 0.5) / 30. Reaching it exactly counts as played, and the next
    // row, a billionth less, does not.
    QTest::newRow("first centre") << 0.5 / 30 << 1;
    QTest::newRow("just short of it") << 0.5 / 30 - 1e-9 << 0;
    // Bar 14 has its centre at 14.5 / 30, about 0.483, and bar 15 at about 0.517, so bars 0 to 14
    // are played.
    QTest::newRow("half") << 0.5 << 15;
    QTest::newRow("all") << 1.0 << 30;
  }
  void playedBars() {
    QFETCH(double, progress);
    QFETCH(int, played);
    const waveform::Layout l = waveform::layout(9, 182, 22, progress);
    int count = 0;
    for (int i = 0; i < waveform::kBars; ++i) {
      if (l.bars.at(i).played) ++count;
      // Played bars run from the left without gaps, which a count alone would not show.
      QCOMPARE(l.bars.at(i).played, i < played);
    }
    QCOMPARE(count, played);
    // playedCount() has to agree with the flags in the layout for the same progress.
    QCOMPARE(waveform::playedCount(progress), played);
  }

  // On screen it repaints when a bar changes colour, a new seed or colour,
  // not on every position report.
  void repaints() {
    QQuickWindow window;
    window.resize(200, 40);
    Waveform item(window.contentItem());
    item.setSize(QSizeF(182, 22));
    item.setSeedValue(1);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, test::deadline(5000)));
    // grabWindow() renders the window, so a pending repaint is done by the time the counter is
    // read.
    window.grabWindow();
    const int first = item.paintCount();
    // Showing the window may already have painted the item more than once, so the later checks
    // count from this value.
    QVERIFY(first >= 1);
    // The first centre is at 0.5 / 30, about 0.0167: 0.01 falls short of it, while the 0.02 below
    // passes it and stays under the second at 0.05.
    item.setProgress(0.01);  // no bar reached yet
    window.grabWindow();
    QCOMPARE(item.paintCount(), first);
    item.setProgress(0.02);  // the first bar's centre
    window.grabWindow();
    QCOMPARE(item.paintCount(), first + 1);
    item.setSeedValue(2);
    window.grabWindow();
    QCOMPARE(item.paintCount(), first + 2);
    item.setColor(Qt::red);
    window.grabWindow();
    QCOMPARE(item.paintCount(), first + 3);
  }

  // Drawn: played bars in the colour, the rest at 30 %; a change of the same
  // value asks for no repaint.
  void painting() {
    // The item has no window; paint() is called directly with a painter on an image.
    Waveform item;
    item.setSize(QSizeF(180, 22));
    item.setSeedValue(4242);
    item.setColor(QColor(20, 40, 200));
    QSignalSpy progressSpy(&item, &Waveform::progressChanged);
    item.setProgress(0.5);
    item.setProgress(0.5);
    QCOMPARE(progressSpy.count(), 1);
    QSignalSpy colorSpy(&item, &Waveform::colorChanged);
    item.setColor(QColor(20, 40, 200));
    QCOMPARE(colorSpy.count(), 0);

    // At a width of 180 a slot is 6 and the stroke 3.72. Bar 0 covers about 1.14 to 4.86 and bar 1
    // starts near 7.14, so pixel 3 lies inside a bar and pixel 6 in the gap.
    QImage image(180, 22, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    item.paint(&painter);
    // Ends painting before the pixels are read.
    painter.end();
    const QColor played = image.pixelColor(3, 11);    // bar 0
    const QColor rest = image.pixelColor(177, 11);    // bar 29
    QCOMPARE(played.alpha(), 255);
    QCOMPARE(played.blue(), 200);
    // 30 % of 255 is 76.5, so 77 with a little room for rounding.
    QVERIFY2(std::abs(rest.alpha() - 77) <= 2, qPrintable(QString::number(rest.alpha())));
    QCOMPARE(image.pixelColor(6, 11).alpha(), 0);  // between bars 0 and 1
  }
};

QTEST_MAIN(VoiceWaveformTest)
#include "tst_voice_waveform.moc"
