// Every view that downloads a picture, against a picture that never ends:
// the body is refused at its stated length or once the cap has arrived (the
// view shows its failure), and leaving the view or changing its source ends
// the download (the service sees the connection closed).
#include <QtTest>

#include "attachment_fixture.h"
#include "core/network/image_network_factory.h"
#include "local_service/demo/media_files.h"

using namespace zelvo;
namespace media = local_service::media;

namespace {

enum class Ending { LeaveView, ChangeSource, StatedTooLong, ArrivesTooLong };

}  // namespace

Q_DECLARE_METATYPE(Ending)

class TestPictureDownloads : public QObject {
  Q_OBJECT

  test::AttachmentFixture _f;

 private slots:
  void init() { QVERIFY(_f.start()); }
  void cleanup() { _f.stop(); }

  void endlessPicture_data() {
    QTest::addColumn<QString>("view");       // QML with %1 for the address
    QTest::addColumn<QString>("sourceProperty");  // on the item named "picture"
    QTest::addColumn<QString>("failure");    // the item shown on failure
    QTest::addColumn<Ending>("ending");
    struct View {
      const char* name;
      const char* qml;
      const char* property;
      const char* failure;
    };
    const View views[] = {
        {"thumbnail", "AttachmentView { objectName: \"picture\"; attachment: ({id: 1, kind: \"image\", url: \"%1\"}) }",
         "attachment", "thumbnailFailed"},
        {"sticker", "AttachmentView { objectName: \"picture\"; attachment: ({id: 2, kind: \"sticker\", url: \"%1\"}) }",
         "attachment", "stickerFailure"},
        {"avatar", "AppAvatar { objectName: \"picture\"; initials: \"АБ\"; radius: 20; avatarUrl: \"%1\" }",
         "avatarUrl", ""},
        {"viewer", "PhotoViewer { objectName: \"picture\"; width: 400; height: 300; url: \"%1\" }", "url",
         "photoViewerFailed"},
        {"preview picture",
         "Image { objectName: \"picture\"; width: 48; height: 48; asynchronous: true; source: \"%1\" }", "source", ""},
    };
    const std::pair<const char*, Ending> endings[] = {{"left", Ending::LeaveView},
                                                      {"source changed", Ending::ChangeSource},
                                                      {"stated length over the cap", Ending::StatedTooLong},
                                                      {"over the cap while arriving", Ending::ArrivesTooLong}};
    for (const View& v : views)
      for (const auto& [what, ending] : endings)
        QTest::newRow(qPrintable(QString("%1, %2").arg(v.name, what)))
            << QString::fromUtf8(v.qml) << QString::fromLatin1(v.property) << QString::fromLatin1(v.failure)
            << ending;
  }

  void endlessPicture() {
    QFETCH(QString, view);
    QFETCH(QString, sourceProperty);
    QFETCH(QString, failure);
    QFETCH(Ending, ending);
    auto& service = *_f.service;
    const QString prefix = QStringLiteral("/media/files/");
    switch (ending) {
      case Ending::LeaveView:
      case Ending::ChangeSource:
        service.slowBodyNext(-1, 16 * 1024, 20, prefix);
        break;
      case Ending::StatedTooLong:
        service.slowBodyNext(200LL * 1024 * 1024, 16 * 1024, 20, prefix);
        break;
      case Ending::ArrivesTooLong:
        service.slowBodyNext(-1, 1024 * 1024, 2, prefix);
        break;
    }
    const QString url = _f.mediaUrl(media::kPhotoLandscape);
    QVERIFY(_f.show(view.arg(url)));
    QTRY_COMPARE(service.slowBodiesOpen() + service.slowBodiesClosed(), 1);

    if (ending == Ending::LeaveView || ending == Ending::ChangeSource) {
      QTest::qWait(200);  // some of the body is on its way
      QCOMPARE(service.slowBodiesOpen(), 1);
      if (ending == Ending::LeaveView) {
        delete _f.content;
        _f.content = nullptr;
      } else {
        QQuickItem* picture = _f.find(QStringLiteral("picture"));
        QVERIFY(picture);
        const QVariant next = sourceProperty == QLatin1String("attachment")
                                  ? QVariant(QVariantMap{{"id", 9}, {"kind", "file"}, {"originalName", "a.txt"}})
                                  : QVariant(QString());
        QVERIFY(picture->setProperty(sourceProperty.toLatin1(), next));
      }
      QTRY_COMPARE(service.slowBodiesClosed(), 1);
      QCOMPARE(service.slowBodiesOpen(), 0);
      return;
    }

    // Refused: the connection goes, the view shows its failure.
    QTRY_COMPARE_WITH_TIMEOUT(service.slowBodiesClosed(), 1, 15000);
    QQuickItem* picture = _f.find(QStringLiteral("picture"));
    QVERIFY(picture);
    if (!failure.isEmpty()) {
      // The viewer's reader thread hears of the refusal after the cap's worth
      // of copying, slow under a loaded or instrumented run.
      QTRY_VERIFY_WITH_TIMEOUT(_f.find(failure) && _f.find(failure)->isVisible(), 15000);
    } else if (sourceProperty == QLatin1String("avatarUrl")) {
      QTRY_COMPARE(picture->property("status").toInt(), 3);  // Error
      QVERIFY(picture->property("showsInitials").toBool());
    } else {
      QTRY_COMPARE(picture->property("status").toInt(), 3);  // Image.Error
    }
  }

  // A picture is fetched once however its size settles: Image restarts its
  // load on each change of source or decode size, and a restart that had
  // reached the network fetched it twice (on a busy machine, the second
  // fetch without the fault the first had taken).
  void fetchedOnce_data() {
    QTest::addColumn<bool>("throughOverlay");
    QTest::newRow("viewer opened as the app opens it") << true;
    QTest::newRow("picture given its width and height at once") << false;
  }
  void fetchedOnce() {
    QFETCH(bool, throughOverlay);
    const QString prefix = QStringLiteral("/media/files/");
    const int before = _f.service->requestCount(prefix);
    const QString url = _f.mediaUrl(media::kPhotoLandscape);
    QQuickItem* picture = nullptr;
    if (throughOverlay) {
      Overlays::instance()->pushRoute(QStringLiteral("PhotoViewer"),
                                      {{QStringLiteral("properties"), QVariantMap{{QStringLiteral("url"), url}}}});
      QTRY_VERIFY((picture = _f.find(QStringLiteral("photoViewerPicture"))) != nullptr);
    } else {
      QVERIFY(_f.show(QStringLiteral("ScreenImage {\n"
                                     "  objectName: \"picture\"; address: \"%1\"\n"
                                     "  property int loads: 0\n"
                                     "  onSourceChanged: if (String(source) !== \"\") loads++\n"
                                     "  onSourceSizeChanged: if (String(source) !== \"\") loads++\n"
                                     "}")
                          .arg(url)));
      picture = _f.find(QStringLiteral("picture"));
      QVERIFY(picture);
      QCoreApplication::processEvents();  // a turn at size 0: nothing loads
      QCOMPARE(picture->property("status").toInt(), 0);  // Image.Null
      picture->setWidth(320);
      picture->setHeight(200);
    }
    QTRY_COMPARE(picture->property("status").toInt(), 1);  // Image.Ready
    QCOMPARE(_f.service->requestCount(prefix) - before, 1);
    if (!throughOverlay) {
      QCOMPARE(picture->property("loads").toInt(), 1);
      QCOMPARE(picture->property("sourceSize").toSize(), QSize(320, 200));
    }
  }
};

QTEST_MAIN(TestPictureDownloads)
#include "tst_picture_downloads.moc"
