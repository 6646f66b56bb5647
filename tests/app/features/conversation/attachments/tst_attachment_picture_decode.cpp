// How an attachment's picture is decoded: at the shown width in device
// pixels, never wider than the picture, a photo stored on its side fitted by
// its shown width, and nothing from bytes that are no picture.

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QtTest>

#include "features/conversation/presentation/attachments/attachment_picture.h"
#include "local_service/demo/media_files.h"

using namespace zelvo;

namespace {

// The JPEG with an orientation tag saying "turn 90 degrees clockwise to
// show", as a phone stores a portrait shot.
QByteArray storedOnItsSide(const QByteArray& jpeg) {
  static const char exif[] = "\xFF\xE1\x00\x22"          // APP1, 34 bytes
                             "Exif\x00\x00"              //
                             "MM\x00\x2A\x00\x00\x00\x08"  // big-endian TIFF, IFD at 8
                             "\x00\x01"                  // one entry:
                             "\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00"  // orientation 6
                             "\x00\x00\x00\x00";         // no next IFD
  return jpeg.left(2) + QByteArray(exif, sizeof(exif) - 1) + jpeg.mid(2);
}

}  // namespace

class AttachmentPictureDecodeTest : public QObject {
  Q_OBJECT

 private slots:
  void decodesAtWidth_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("width");
    QTest::addColumn<QSize>("decoded");
    using local_service::media::jpeg;
    QTest::newRow("landscape") << jpeg(1600, 1200, 1) << 440 << QSize(440, 330);
    QTest::newRow("large photo") << jpeg(4000, 3000, 2) << 440 << QSize(440, 330);
    QTest::newRow("portrait") << jpeg(1080, 1440, 3) << 220 << QSize(220, 293);
    QTest::newRow("narrower than the width") << jpeg(300, 200, 4) << 440 << QSize(300, 200);
    QTest::newRow("no width: full size") << jpeg(480, 360, 5) << 0 << QSize(480, 360);
    QTest::newRow("stored on its side") << storedOnItsSide(jpeg(1600, 1200, 6)) << 440 << QSize(440, 587);
    QTest::newRow("not a picture") << QByteArray("<html>gone</html>") << 440 << QSize(0, 0);
    QTest::newRow("empty") << QByteArray() << 440 << QSize(0, 0);
  }
  void decodesAtWidth() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, width);
    QFETCH(QSize, decoded);
    const QImage image = AttachmentPicture::decodeScaled(bytes, width);
    QCOMPARE(image.size(), decoded);
    if (!image.isNull()) QCOMPARE(image.format(), QImage::Format_ARGB32_Premultiplied);
  }
};

QTEST_GUILESS_MAIN(AttachmentPictureDecodeTest)
#include "tst_attachment_picture_decode.moc"
