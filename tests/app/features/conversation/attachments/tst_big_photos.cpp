// Photos as phones take them (5000 x 4000, 48 megapixels) show as a
// thumbnail and in the viewer, each decoded at the size it is shown, within
// bounded memory; a picture whose header claims a size no memory holds is
// still refused. The pictures are made here and served by the local service.
#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QtTest>

#include "attachment_fixture.h"
#include "local_service/http.h"
#include "support/resident_memory.h"
#include "support/shots.h"

using namespace zelvo;

namespace {

// A camera-like JPEG: a smooth scene with grain, so that the file costs what
// a real photo costs to decode. Built band by band to keep the test small.
QByteArray photo(int width, int height, int quality, int grainRange = 48) {
  QImage image(width, height, QImage::Format_RGB32);
  QRandomGenerator noise(width * 31 + height);
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    const int sky = 60 + 140 * y / height;
    for (int x = 0; x < width; ++x) {
      const int grain = int(noise.bounded(grainRange)) - grainRange / 2;
      line[x] = qRgb(qBound(0, sky + grain, 255), qBound(0, 90 + 100 * x / width + grain, 255),
                     qBound(0, 200 - sky / 2 + grain, 255));
    }
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(quality);
  if (!writer.write(image)) qFatal("cannot encode the test photo");
  return bytes;
}

// A small JPEG whose frame header claims width x height.
QByteArray claiming(int width, int height) {
  QByteArray bytes = photo(64, 48, 80);
  const qsizetype sof = bytes.indexOf("\xFF\xC0");
  if (sof < 0) qFatal("no baseline frame header");
  // FF C0, length (2), precision (1), height (2), width (2).
  bytes[sof + 5] = char(height >> 8);
  bytes[sof + 6] = char(height & 0xFF);
  bytes[sof + 7] = char(width >> 8);
  bytes[sof + 8] = char(width & 0xFF);
  return bytes;
}

}  // namespace

class TestBigPhotos : public QObject {
  Q_OBJECT

  test::AttachmentFixture _f;
  QHash<QString, QByteArray> _files;

  QString bigUrl(const QString& key) const { return _f.service->baseUrl() + QStringLiteral("/media/big/") + key; }

 private slots:
  void initTestCase() {
    // Made once: 5000 x 4000 of heavy grain at the finest quality (over 32
    // MB, as the photo that was refused), 8000 x 6000, and a header of
    // 65,000 x 65,000.
    _files.insert(QStringLiteral("20mp.jpg"), photo(5000, 4000, 100, 400));
    _files.insert(QStringLiteral("48mp.jpg"), photo(8000, 6000, 90));
    _files.insert(QStringLiteral("bomb.jpg"), claiming(65000, 65000));
    qInfo("20 MP photo: %.1f MB, 48 MP photo: %.1f MB", _files.value("20mp.jpg").size() / 1e6,
          _files.value("48mp.jpg").size() / 1e6);
  }

  void init() {
    QVERIFY(_f.start());
    _f.service->route("GET", QStringLiteral("/media/big/{key}"), [this](local_service::HttpRequest& request) {
      const QString key = request.path.section(QLatin1Char('/'), -1);
      if (!_files.contains(key)) return local_service::HttpResponse::error(404, QStringLiteral("Не найдено."));
      return local_service::HttpResponse::raw(200, _files.value(key), "image/jpeg");
    });
  }
  void cleanup() { _f.stop(); }

  void thumbnail_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("shows");
    QTest::newRow("5000 x 4000") << "20mp.jpg" << true;
    QTest::newRow("48 megapixels") << "48mp.jpg" << true;
    QTest::newRow("header of 65,000 x 65,000") << "bomb.jpg" << false;
  }
  // In the feed: no thumbnail address, so the full photo is fetched and
  // decoded at the thumbnail's 220 px.
  void thumbnail() {
    QFETCH(QString, key);
    QFETCH(bool, shows);
    const qint64 before = test::residentBytes();
    const bool peakKnown = test::resetPeakResident();
    QVERIFY(_f.show(QStringLiteral("AttachmentView { attachment: ({id: 7, kind: \"image\", url: \"%1\", "
                                   "mime: \"image/jpeg\"}) }")
                        .arg(bigUrl(key))));
    QQuickItem* box = _f.find(QStringLiteral("attachmentImage"));
    QVERIFY(box);
    QTRY_VERIFY_WITH_TIMEOUT(box->property("loaded").toBool() || box->property("failed").toBool(), 30000);
    QCOMPARE(box->property("loaded").toBool(), shows);
    QCOMPARE(_f.find(QStringLiteral("thumbnailFailedIcon")) != nullptr &&
                 _f.find(QStringLiteral("thumbnailFailedIcon"))->isVisible(),
             !shows);
    if (shows) {
      const QSize decoded = _f.find(QStringLiteral("thumbnail"))->property("decodedSize").toSize();
      QVERIFY2(decoded.width() <= 220 * 2 && decoded.width() > 0, qPrintable(QString::number(decoded.width())));
      QVERIFY(test::keepShot(*_f.window, QStringLiteral("photo-thumbnail-") + key, 300));
    }
    const qint64 peak = peakKnown ? test::peakResidentBytes() - before : 0;
    qInfo("%s: peak %+.1f MiB", qPrintable(key), peak / 1048576.0);
    // The reply's bytes and a decode at an eighth of the size; never the
    // full picture (80 MB, 192 MB).
    // Under AddressSanitizer freed blocks stay resident in its quarantine.
    if (peakKnown && test::kResidentBoundsHold) QVERIFY2(peak < 160 * 1024 * 1024, qPrintable(QString::number(peak >> 20) + " MiB"));
  }

  void viewer_data() { thumbnail_data(); }
  // Full screen: decoded at the page's pixels, not at the photo's.
  void viewer() {
    QFETCH(QString, key);
    QFETCH(bool, shows);
    const qint64 before = test::residentBytes();
    const bool peakKnown = test::resetPeakResident();
    Overlays::instance()->pushRoute(
        QStringLiteral("PhotoViewer"),
        {{QStringLiteral("properties"), QVariantMap{{QStringLiteral("url"), bigUrl(key)}}}});
    QQuickItem* picture = nullptr;
    QTRY_VERIFY((picture = _f.find(QStringLiteral("photoViewerPicture"))) != nullptr);
    // Ready (1) or failed (3).
    QTRY_VERIFY_WITH_TIMEOUT(picture->property("status").toInt() == 1 || picture->property("status").toInt() == 3,
                             30000);
    QCOMPARE(picture->property("status").toInt(), shows ? 1 : 3);
    QCOMPARE(_f.find(QStringLiteral("photoViewerFailed"))->isVisible(), !shows);
    if (shows) {
      const QSizeF natural(picture->property("implicitWidth").toReal(), picture->property("implicitHeight").toReal());
      const QSize page = _f.window->size() * _f.window->devicePixelRatio();
      // About the page's pixels (the decoder fits by whole steps), far
      // below the photo's.
      QVERIFY2(natural.width() <= page.width() * 1.25 && natural.height() <= page.height() * 1.25,
               qPrintable(QStringLiteral("%1 x %2").arg(natural.width()).arg(natural.height())));
      QVERIFY(natural.width() > 0);
      QVERIFY(test::keepShot(*_f.window, QStringLiteral("photo-viewer-") + key, 300));
    }
    const qint64 peak = peakKnown ? test::peakResidentBytes() - before : 0;
    qInfo("%s in the viewer: peak %+.1f MiB", qPrintable(key), peak / 1048576.0);
    // Under AddressSanitizer freed blocks stay resident in its quarantine.
    if (peakKnown && test::kResidentBoundsHold) QVERIFY2(peak < 160 * 1024 * 1024, qPrintable(QString::number(peak >> 20) + " MiB"));
  }
};

QTEST_MAIN(TestBigPhotos)
#include "tst_big_photos.moc"
