/*
 * Tests the path from a chosen file to the picture that is sent. Test images are encoded in
 * memory, written to a temporary folder and offered through a fake file dialog, and the picker's
 * result is judged by its bytes, name and size. A picture wider than the limit is scaled and
 * encoded again, one within it passes through byte for byte. Cancelling gives an empty result,
 * while an unusable file gives an error.
 */
#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

#include "core/media/photo_picker.h"
#include "support/await_task.h"
#include "support/fake_file_dialogs.h"

using namespace zelvo;
using test::awaitTask;

namespace {

// The second colour covers only the middle, so the corners keep the background; the transparency
// check later reads pixel 0,0 for that reason.
QByteArray encoded(int width, int height, const char* format, bool transparent) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(transparent ? Qt::transparent : QColor(40, 120, 200));
  QPainter p(&image);
  p.fillRect(QRect(width / 4, height / 4, width / 2, height / 2), QColor(230, 80, 40));
  // The painter must let go of the image before it is saved.
  p.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format, 95);
  return bytes;
}

// Detects the format from the content, so a wrong file name cannot hide a wrong encoding.
QByteArray formatOf(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  return QImageReader(&buffer).format();
}

}  // namespace

class TestPhotoPicker : public QObject {
  Q_OBJECT

 private slots:
  void picksAndShapesTheImage_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("sentName");
    QTest::addColumn<QByteArray>("sentFormat");
    QTest::addColumn<QSize>("sentSize");
    QTest::addColumn<bool>("unchanged");

    // The height follows the width: 2000 * 1024 / 3000 = 682.7, rounded to 683. The extension
    // becomes the usual "jpg".
    QTest::newRow("wider JPEG scaled") << "camera.jpeg" << encoded(3000, 2000, "jpeg", false) << "camera.jpg"
                                       << QByteArray("jpeg") << QSize(1024, 683) << false;
    // Without transparency the scaled picture is sent as JPEG, and the name changes to match.
    QTest::newRow("wider opaque PNG as JPEG") << "screen.png" << encoded(2048, 1024, "png", false)
                                              << "screen.jpg" << QByteArray("jpeg") << QSize(1024, 512) << false;
    // The bytes are PNG despite the name, and the new extension follows the encoding chosen for
    // sending.
    QTest::newRow("wider transparent PNG stays PNG") << "logo.webp" << encoded(2000, 2000, "png", true)
                                                     << "logo.png" << QByteArray("png") << QSize(1024, 1024)
                                                     << false;
    // A width of exactly 1024 is not over the limit, so nothing is encoded again.
    QTest::newRow("exactly the maximum as picked") << "square.png" << encoded(1024, 300, "png", true)
                                                   << "square.png" << QByteArray("png") << QSize(1024, 300) << true;
    QTest::newRow("narrower as picked") << "small.jpg" << encoded(640, 480, "jpeg", false) << "small.jpg"
                                        << QByteArray("jpeg") << QSize(640, 480) << true;
  }

  void picksAndShapesTheImage() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, sentName);
    QFETCH(QByteArray, sentFormat);
    QFETCH(QSize, sentSize);
    QFETCH(bool, unchanged);

    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closing flushes the bytes to disk before the picker reads the file.
    file.close();

    auto dialogs = std::make_shared<test::FakeFileDialogs>();
    dialogs->nextPath = path;
    PhotoPicker picker(dialogs);
    auto picked = awaitTask(picker.pick(88, 1024));
    // Two layers are checked: the task ended without an error, and its optional result holds a
    // photo.
    QVERIFY(picked.ok());
    QVERIFY(picked.value->has_value());
    const PickedPhoto& photo = **picked.value;
    QCOMPARE(dialogs->calls, 1);
    QVERIFY(dialogs->lastExtensions.contains("png"));
    QCOMPARE(photo.name, sentName);
    QCOMPARE(formatOf(photo.bytes), sentFormat);
    QCOMPARE(QImage::fromData(photo.bytes).size(), sentSize);
    // Compared in both directions, so a picture that should have been scaled must not come back
    // untouched.
    QCOMPARE(photo.bytes == bytes, unchanged);
    // A scaled PNG has to keep its transparent corner.
    if (sentFormat == "png" && !unchanged) QVERIFY(QImage::fromData(photo.bytes).pixelColor(0, 0).alpha() == 0);
  }

  // Source and maximum width are the same for both, so the quality alone accounts for the
  // difference in size.
  void qualityShapesTheJpeg() {
    const QByteArray big = encoded(3000, 2000, "jpeg", false);
    const auto low = PhotoPicker::prepare("a.jpg", big, 20, 1024);
    const auto high = PhotoPicker::prepare("a.jpg", big, 95, 1024);
    QVERIFY(low && high);
    QVERIFY(low->bytes.size() < high->bytes.size());
  }

  // With no path set the fake dialog acts as cancelled. A picker without any dialogs gives the
  // same empty result and no error.
  void cancelledGivesNothing() {
    auto dialogs = std::make_shared<test::FakeFileDialogs>();
    PhotoPicker picker(dialogs);
    auto picked = awaitTask(picker.pick(88, 1024));
    QVERIFY(picked.ok());
    QVERIFY(!picked.value->has_value());
    QVERIFY(!awaitTask(PhotoPicker(nullptr).pick(88, 1024)).value->has_value());
  }

  void unreadableOrNoPictureFails_data() {
    QTest::addColumn<bool>("exists");
    QTest::newRow("no picture") << true;
    QTest::newRow("gone") << false;
  }

  // A missing file and one that holds no picture both end in PhotoPickError, so a caller can tell
  // them from a cancelled dialog.
  void unreadableOrNoPictureFails() {
    QFETCH(bool, exists);
    QTemporaryDir dir;
    const QString path = dir.filePath("notes.png");
    if (exists) {
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("not a picture at all");
    }
    auto dialogs = std::make_shared<test::FakeFileDialogs>();
    dialogs->nextPath = path;
    auto picked = awaitTask(PhotoPicker(dialogs).pick(88, 1024));
    QVERIFY(picked.errorAs<PhotoPickError>().has_value());
  }
};

QTEST_GUILESS_MAIN(TestPhotoPicker)
#include "tst_photo_picker.moc"
