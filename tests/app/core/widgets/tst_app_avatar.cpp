/*
 * Checks the avatar both as plain calls and as pixels. The static gradient functions are tested
 * without a window, while the picture tests build QML with avatarAt(), wait for the load status to
 * settle, then sample a grabbed frame inside and outside the circle. The sample points depend on
 * the geometry fixed in avatarAt(), so the two must change together. init() turns warnings into
 * failures, so the failed-load rows also demand that the avatar logs none.
 */
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include "core/widgets/kit/app_avatar.h"
#include "kit_window.h"

using namespace zelvo;
using zelvo::test::KitWindow;

namespace {

// Compares channel by channel and ignores alpha. The default tolerance of 24 leaves room for a
// gradient sample that is not exactly the midpoint; flat colours pass a tighter value.
bool near(QRgb a, QColor b, int tolerance = 24) {
  return qAbs(qRed(a) - b.red()) <= tolerance && qAbs(qGreen(a) - b.green()) <= tolerance &&
         qAbs(qBlue(a) - b.blue()) <= tolerance;
}

// The per-channel average of both ends, which is what a top-to-bottom gradient shows halfway down,
// at the circle's centre.
QColor middle(int pair) {
  const QColor a = AppAvatar::gradientTop(pair), b = AppAvatar::gradientBottom(pair);
  return QColor((a.red() + b.red()) / 2, (a.green() + b.green()) / 2, (a.blue() + b.blue()) / 2);
}

// Radius 40 at (10, 10) covers 10 to 90 on both axes, centred on (50, 50). The initials are empty
// so that no glyph covers the sampled centre. The url goes into a QML string literal unescaped, so
// it must hold no quote or backslash.
QByteArray avatarAt(const QString& url) {
  return "Rectangle { anchors.fill: parent; color: \"white\" }\n"
         "AppAvatar { objectName: \"avatar\"; x: 10; y: 10; radius: 40; initials: \"\"; avatarId: 3; avatarUrl: \"" +
         url.toUtf8() + "\" }";
}

}  // namespace

class AppAvatarTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    _notAPicture = _dir.filePath(QStringLiteral("avatar.png"));
    QFile file(_notAPicture);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("this is text, not a picture");
  }

  // A QML warning is a failure: it hides a broken binding.
  void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

  // The index is the id modulo 8 with a non-negative result: -5 gives 3, not 5. The large id is
  // 2^53 + 1, which a double would round to 2^53 and so to pair 0. The lowest qint64 has no
  // positive counterpart, so negating it would overflow.
  void gradientPair_data() {
    QTest::addColumn<qint64>("id");
    QTest::addColumn<int>("pair");
    QTest::newRow("0") << qint64(0) << 0;
    QTest::newRow("3") << qint64(3) << 3;
    QTest::newRow("11") << qint64(11) << 3;
    QTest::newRow("-5") << qint64(-5) << 3;
    QTest::newRow("-1") << qint64(-1) << 7;
    QTest::newRow("-8") << qint64(-8) << 0;
    QTest::newRow("7") << qint64(7) << 7;
    QTest::newRow("large") << qint64(9007199254740993) << 1;
    QTest::newRow("lowest") << std::numeric_limits<qint64>::min() << 0;
  }

  void gradientPair() {
    QFETCH(qint64, id);
    QFETCH(int, pair);
    QCOMPARE(AppAvatar::gradientIndex(id), pair);
  }

  // Eight gradients that tell people apart: no two share a colour, each
  // runs between two opaque colours, and ids past the eighth wrap round.
  void gradientColours() {
    QSet<QRgb> seen;
    for (int i = 0; i < 8; ++i) {
      const QColor top = AppAvatar::gradientTop(i), bottom = AppAvatar::gradientBottom(i);
      QVERIFY2(top != bottom, qPrintable(QString::number(i)));
      QCOMPARE(top.alpha(), 255);
      QCOMPARE(bottom.alpha(), 255);
      seen << top.rgba() << bottom.rgba();
      QCOMPARE(AppAvatar::gradientTop(i + 8), top);
      QCOMPARE(AppAvatar::gradientBottom(i + 16), bottom);
    }
    QCOMPARE(seen.size(), 16);
    QCOMPARE(AppAvatar::initialsPixelSize(20), 14.0);
  }

  void initialsWhileThereIsNoPicture_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("status");
    QTest::newRow("no url") << "" << int(AppAvatar::Null);
    QTest::newRow("missing file") << "file:///nonexistent/avatar.png" << int(AppAvatar::Error);
    QTest::newRow("unreachable server") << "http://127.0.0.1:9/avatar.png" << int(AppAvatar::Error);
    // This path exists by now because initTestCase() runs before the data functions.
    QTest::newRow("not a picture") << QUrl::fromLocalFile(_notAPicture).toString() << int(AppAvatar::Error);
  }

  void initialsWhileThereIsNoPicture() {
    QFETCH(QString, url);
    QFETCH(int, status);
    KitWindow w({100, 100}, avatarAt(url));
    auto* avatar = w.find<AppAvatar>("avatar");
    QTRY_COMPARE_WITH_TIMEOUT(int(avatar->status()), status, 5000);
    QVERIFY(avatar->showsInitials());
    QTest::qWait(30);
    const QImage shot = w.window.grabWindow();
    // The gradient circle, never an empty circle.
    QVERIFY(near(shot.pixel(50, 50), middle(3)));
    QVERIFY(near(shot.pixel(12, 12), Qt::white, 4));
  }

  // The picture is 4:3 on purpose. Fitted whole into the 80-pixel square it would span y 20 to 80,
  // so red at (50, 14) shows that it fills the circle and is cropped. (14, 14) lies in the square
  // but about 51 from the centre, beyond the radius of 40.
  void pictureCroppedToTheCircle() {
    QTemporaryDir dir;
    QImage red(64, 48, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QString path = dir.filePath(QStringLiteral("red.png"));
    QVERIFY(red.save(path));
    KitWindow w({100, 100}, avatarAt(QUrl::fromLocalFile(path).toString()));
    auto* avatar = w.find<AppAvatar>("avatar");
    QTRY_COMPARE(int(avatar->status()), int(AppAvatar::Ready));
    QVERIFY(!avatar->showsInitials());
    QTest::qWait(30);
    const QImage shot = w.window.grabWindow();
    QVERIFY(near(shot.pixel(50, 50), Qt::red, 4));
    QVERIFY(near(shot.pixel(50, 14), Qt::red, 8));
    // Outside the circle (the square's corner) the background shows.
    QVERIFY(near(shot.pixel(14, 14), Qt::white, 4));
  }

  void sizeFollowsTheRadius() {
    AppAvatar avatar;
    avatar.setRadius(22);
    QCOMPARE(avatar.implicitWidth(), 44.0);
    QCOMPARE(avatar.implicitHeight(), 44.0);
  }
 private:
  // A member, so the text file posing as a picture lasts for the whole run.
  QTemporaryDir _dir;
  QString _notAPicture;
};

QTEST_MAIN(AppAvatarTest)
#include "tst_app_avatar.moc"
