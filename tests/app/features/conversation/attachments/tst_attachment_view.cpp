// The attachment view: which view an attachment gets, the size label, and
// the thumbnail and file row drawn headless against the local service.
#include <QtTest>

#include "attachment_fixture.h"
#include "features/conversation/presentation/attachments/attachment_picture.h"
#include "features/conversation/presentation/attachments/attachment_views.h"
#include "local_service/demo/media_files.h"

using namespace zelvo;
namespace media = local_service::media;

// Checks attachment views at two levels: the C++ helpers that classify, measure and map an
// attachment, and the QML items built from the result. init() starts a fresh fixture for each slot
// and data row, and cleanup() tears it down, so request counts begin at zero every time. Drawing
// slots put an AttachmentView on the stage through view(), wait for the network where needed, then
// look items up by object name. The services' recorded requests show what was fetched and with
// which header. humanSize() and feedMap() call the helpers directly and draw nothing.
class TestAttachmentView : public QObject {
  Q_OBJECT

  test::AttachmentFixture _f;

  // An AttachmentView of the attachment given as a QML object literal.
  QQuickItem* view(const QString& attachment, bool own = false) {
    // The parentheses make QML read the braces as an object literal, not as a block of statements.
    // Both values go into one arg() call, so a percent sequence inside the attachment text is not
    // substituted a second time. show() deletes the previous item first, so pointers found before
    // this call are dead afterwards.
    return _f.show(QStringLiteral("AttachmentView { attachment: (%1); own: %2 }")
                       .arg(attachment, own ? QStringLiteral("true") : QStringLiteral("false")));
  }
  // False both for an item that does not exist and for one that is hidden, itself or through a
  // parent, so a negated check accepts either case.
  bool shown(const char* name) const {
    QQuickItem* item = _f.find(QString::fromLatin1(name));
    return item && item->isVisible();
  }

 private slots:
  void init() { QVERIFY(_f.start()); }
  void cleanup() { _f.stop(); }

  // The rows fix the order of the decision. Sticker, image, voice and video note win by kind even
  // when the type is a video one; after that the type decides, so kind "file" with video/mp4
  // becomes a video, while kind "video" with an empty type falls back to the file row.
  void dispatch_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("mime");
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("made");  // the QML type the view makes
    QTest::newRow("sticker") << "sticker" << "image/svg+xml" << "sticker" << "attachmentSticker";
    QTest::newRow("sticker with an image type") << "sticker" << "image/png" << "sticker" << "attachmentSticker";
    QTest::newRow("sticker with a video type") << "sticker" << "video/mp4" << "sticker" << "attachmentSticker";
    QTest::newRow("image") << "image" << "image/jpeg" << "image" << "attachmentImage";
    QTest::newRow("image with a video type") << "image" << "video/mp4" << "image" << "attachmentImage";
    QTest::newRow("voice") << "voice" << "audio/wav" << "voice" << "VoicePlayer";
    QTest::newRow("voice with a video type") << "voice" << "video/mp4" << "voice" << "VoicePlayer";
    QTest::newRow("video note") << "video_note" << "video/mp4" << "videoNote" << "VideoNoteView";
    QTest::newRow("video") << "video" << "video/avi" << "video" << "VideoView";
    QTest::newRow("video without a type: file row") << "video" << "" << "file" << "attachmentFile";
    QTest::newRow("file with video/mp4: video tile") << "file" << "video/mp4" << "video" << "VideoView";
    QTest::newRow("any kind with a video type") << "gif" << "video/webm" << "video" << "VideoView";
    QTest::newRow("type compared as written") << "file" << "Video/mp4" << "file" << "attachmentFile";
    QTest::newRow("file") << "file" << "application/pdf" << "file" << "attachmentFile";
    QTest::newRow("unknown kind") << "" << "" << "file" << "attachmentFile";
  }
  void dispatch() {
    QFETCH(QString, kind);
    QFETCH(QString, mime);
    QFETCH(QString, view);
    QFETCH(QString, made);
    // The helper is checked first and the QML property below, so a view that stops following the
    // helper fails even if the helper is still right.
    QCOMPARE(AttachmentViews::kindOf(kind, mime), view);
    // Only the chosen view is made.
    QQuickItem* shown = this->view(QStringLiteral("{id: 1, kind: \"%1\", mime: \"%2\", url: \"%3\"}")
                                       .arg(kind, mime, _f.mediaUrl(media::kFile1536)));
    QVERIFY(shown);
    QCOMPARE(shown->property("view").toString(), view);
    QStringList children;
    // Looks two levels down, at what each direct child of the view holds. The list is compared
    // whole, so a second view made alongside the right one fails too.
    for (QQuickItem* loader : shown->childItems())
      for (QQuickItem* child : loader->childItems())
      {
        // A component of the module by its type, an inline view by its name.
        const QString type = QString::fromLatin1(child->metaObject()->className());
        // The engine adds a suffix to the class name of a QML type, as in VoicePlayer_QMLTYPE_7;
        // the part before the first underscore is the name in the table.
        children << (child->objectName().startsWith(QLatin1String("attachment")) ? child->objectName()
                                                                                  : type.section(QLatin1Char('_'), 0, 0));
      }
    QCOMPARE(children, QStringList{made});
  }

  // The unit is chosen from the bytes before rounding: 1,048,575 is still below a megabyte and
  // rounds to 1024 КБ. Halves go up, not to even: 2560 / 1024 = 2.5 gives 3, and 1,310,720 /
  // 1,048,576 = 1.25 gives 1.3. The casts are needed because a value's type must match its column
  // exactly.
  void humanSize_data() {
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("label");
    QTest::newRow("0") << qint64(0) << "0 Б";
    QTest::newRow("1023") << qint64(1023) << "1023 Б";
    QTest::newRow("1024") << qint64(1024) << "1 КБ";
    QTest::newRow("1536, half up") << qint64(1536) << "2 КБ";
    QTest::newRow("2560, half up") << qint64(2560) << "3 КБ";
    QTest::newRow("1,048,575") << qint64(1048575) << "1024 КБ";
    QTest::newRow("1,048,576") << qint64(1048576) << "1.0 МБ";
    QTest::newRow("1,310,720") << qint64(1310720) << "1.3 МБ";
    QTest::newRow("1,205,862.4 rounds half up") << qint64(1205863) << "1.2 МБ";
    QTest::newRow("5,347,737") << qint64(5347737) << "5.1 МБ";
    QTest::newRow("unknown") << qint64(-1) << "";
  }
  void humanSize() {
    QFETCH(qint64, bytes);
    QFETCH(QString, label);
    QCOMPARE(AttachmentViews::humanSize(bytes), label);
  }

  // Loading plate, then the thumbnail decoded at 220 px (this window's
  // device pixels), cropped to its box; a tap opens the full picture.
  void thumbnail() {
    QVERIFY(view(QStringLiteral("{id: 2, kind: \"image\", url: \"%1\", thumbUrl: \"%2\", mime: \"image/jpeg\"}")
                     .arg(_f.mediaUrl(media::kPhotoLandscape), _f.mediaUrl(media::kPhotoLandscapeThumb))));
    // Checked before the event loop runs again, so the reply cannot have been handled yet. The box
    // has a fixed height of 160 until the picture's own height is known.
    QVERIFY(shown("thumbnailLoading"));
    QCOMPARE(_f.find("attachmentImage")->height(), 160.0);
    auto* picture = qobject_cast<AttachmentPicture*>(_f.find("thumbnail"));
    QTRY_COMPARE(picture->status(), AttachmentPicture::Ready);
    QVERIFY(!shown("thumbnailLoading"));
    QVERIFY(picture->isVisible());
    // 220 * 360 / 480 = 165, and the box then takes that height in place of 160.
    QCOMPARE(picture->decodedSize(), QSize(220, 165));  // from 480 x 360
    QCOMPARE(_f.find("attachmentImage")->height(), 165.0);
    // Only the thumbnail was fetched, with the token of the service's origin.
    QCOMPARE(_f.service->requestCount(QStringLiteral("/media/files/") + media::kPhotoLandscape), 0);
    QVERIFY(_f.service->lastRequest("/media/files/")->header("authorization") == "Bearer " + _f.token.toUtf8());

    // The view is placed at the stage's top left, so this point falls near the middle of the 220 x
    // 165 picture.
    QTest::mouseClick(_f.window.get(), Qt::LeftButton, {}, QPoint(110, 80));
    QQuickItem* viewer = nullptr;
    QTRY_VERIFY((viewer = _f.find("photoViewer")));
    // The viewer must get the full picture's address, not the thumbnail's that was tapped.
    QCOMPARE(viewer->property("url").toString(), _f.mediaUrl(media::kPhotoLandscape));
  }

  // Rows made again show a decoded thumbnail at once; after the session
  // changes it is fetched again.
  void keptPerSession() {
    const QString attachment = QStringLiteral("{id: 12, kind: \"image\", url: \"%1\"}").arg(_f.mediaUrl(media::kPhotoLandscapeThumb));
    QVERIFY(view(attachment));
    auto* picture = qobject_cast<AttachmentPicture*>(_f.find("thumbnail"));
    QTRY_COMPARE(picture->status(), AttachmentPicture::Ready);
    QVERIFY(view(attachment));
    // Compared without waiting: the new item has to be ready as soon as it is made. It is looked
    // up again because the second view() deleted the first picture.
    QCOMPARE(qobject_cast<AttachmentPicture*>(_f.find("thumbnail"))->status(), AttachmentPicture::Ready);
    QCOMPARE(_f.service->requestCount(QStringLiteral("/media/files/")), 1);

    TokenStorage& tokens = _f.container->read(tokenStorageProvider);
    // Writes a token for user 2 to the storage whose cache the image factory uses, which changes
    // the session without rebuilding the engine.
    QVERIFY(test::awaitTask(tokens.write(_f.service->state().issueToken(2))).ok());
    QVERIFY(view(attachment));
    picture = qobject_cast<AttachmentPicture*>(_f.find("thumbnail"));
    // Loading right after creation shows that the picture kept for the earlier session was not
    // reused; the count of 2 below shows that the service was asked again.
    QCOMPARE(picture->status(), AttachmentPicture::Loading);
    QTRY_COMPARE(picture->status(), AttachmentPicture::Ready);
    QCOMPARE(_f.service->requestCount(QStringLiteral("/media/files/")), 2);
  }

  void withoutThumbnailTheFullPicture() {
    QVERIFY(view(QStringLiteral("{id: 3, kind: \"image\", url: \"%1\"}").arg(_f.mediaUrl(media::kPhotoPortrait))));
    auto* picture = qobject_cast<AttachmentPicture*>(_f.find("thumbnail"));
    QTRY_COMPARE(picture->status(), AttachmentPicture::Ready);
    // 220 * 1440 / 1080 = 293.3, rounded to 293.
    QCOMPARE(picture->decodedSize(), QSize(220, 293));  // from 1080 x 1440, never at full size
  }

  void failedThumbnail() {
    // Both addresses are the same missing file, so falling back to the full picture could not hide
    // the failure.
    QVERIFY(view(QStringLiteral("{id: 4, kind: \"image\", url: \"%1\", thumbUrl: \"%1\"}")
                     .arg(_f.mediaUrl(media::kMissingPhoto))));
    QTRY_VERIFY(shown("thumbnailFailed"));
    QVERIFY(!shown("thumbnail") && !shown("thumbnailLoading"));
    QCOMPARE(_f.find("thumbnailFailedIcon")->property("name").toString(), QStringLiteral("image-off"));
    QCOMPARE(_f.find("attachmentImage")->height(), 120.0);
  }

  // Pictures on another origin go without the token.
  void foreignThumbnailGetsNoToken() {
    QVERIFY(view(QStringLiteral("{id: 5, kind: \"image\", url: \"%1\"}")
                     .arg(_f.mediaUrl(media::kPhotoLandscapeThumb, true))));
    // Waits for the request to arrive, not for the picture, since only the recorded header matters
    // here.
    QTRY_VERIFY(_f.foreign->requestCount(QStringLiteral("/media/files/")) == 1);
    QVERIFY(_f.foreign->lastRequest("/media/files/")->header("authorization").isEmpty());
  }

  // The view and the engine go while the thumbnail's request is still
  // open: the image factory's replies are deleted once each.
  void engineGoesWhileLoading() {
    // Must come before the view is made, or the request could be answered normally and nothing
    // would be open at teardown.
    _f.service->hangNext(QStringLiteral("/media/"));
    QVERIFY(view(QStringLiteral("{id: 11, kind: \"image\", url: \"%1\"}").arg(_f.mediaUrl(media::kPhotoLandscape))));
    QTRY_COMPARE(_f.service->requestCount(QStringLiteral("/media/files/")), 1);
    QVERIFY(shown("thumbnailLoading"));
    // Deletes the item, then the window and the engine, whose destruction also deletes the image
    // factory, all while the reply is pending.
    _f.stop();
    // Starts again so that cleanup() has a running fixture to stop, as after the other slots.
    QVERIFY(_f.start());
  }

  void fileRow_data() {
    QTest::addColumn<QString>("attachment");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("size");  // empty: no size line
    QTest::newRow("no name") << "{id: 6, kind: \"file\", url: \"x\", size: 1536}" << "Файл" << "2 КБ";
    QTest::newRow("name and size") << "{id: 7, kind: \"file\", url: \"x\", name: \"Архив.zip\", size: 5347737}"
                                   << "Архив.zip" << "5.1 МБ";
    // Zero is a known size and gets a label, unlike a missing size or -1, which leave the size
    // line out.
    QTest::newRow("markup stays text") << "{id: 8, kind: \"file\", url: \"x\", name: \"<b>x</b>\", size: 0}"
                                       << "<b>x</b>" << "0 Б";
    QTest::newRow("no size") << "{id: 9, kind: \"file\", url: \"x\", name: \"a.txt\"}" << "a.txt" << "";
    QTest::newRow("unknown size") << "{id: 10, kind: \"file\", url: \"x\", name: \"a.txt\", size: -1}" << "a.txt" << "";
    // Shown in its stored order, never as "….exe.txt".
    QTest::newRow("reversed file name") << "{id: 12, kind: \"file\", url: \"x\", name: \"photo\u202Etxt.exe\", size: 10}"
                                        << "phototxt.exe" << "10 Б";
    // Once the direction controls are removed nothing is left of the name, so the row uses the
    // same default label as a file with no name.
    QTest::newRow("only direction controls") << "{id: 13, kind: \"file\", url: \"x\", name: \"\u2067\u2069\"}" << "Файл"
                                             << "";
  }
  void fileRow() {
    QFETCH(QString, attachment);
    QFETCH(QString, name);
    QFETCH(QString, size);
    QVERIFY(view(attachment, true));
    QCOMPARE(_f.find("fileName")->property("text").toString(), name);
    // The text property returns the markup unchanged in any format, so the comparison above would
    // pass even if the name were drawn as bold; the format has to be checked as well.
    QCOMPARE(_f.find("fileName")->property("textFormat").toInt(), int(Qt::PlainText));
    QCOMPARE(shown("fileSize"), !size.isEmpty());
    if (!size.isEmpty()) QCOMPARE(_f.find("fileSize")->property("text").toString(), size);
    // No tap action: files are shown, not opened.
    QTest::mouseClick(_f.window.get(), Qt::LeftButton, {}, QPoint(20, 15));
    // A tapped photo opens its viewer as an overlay, so a count of zero means the tap opened
    // nothing.
    QCOMPARE(Overlays::instance()->count(), 0);
  }

  // The feed model's map carries what the views read.
  void feedMap() {
    Attachment a;
    a.id = 42;
    a.kind = QStringLiteral("voice");
    a.url = QStringLiteral("http://h/v.wav");
    const QVariantMap bare = AttachmentViews::toVariant(a);
    // An unset size becomes -1, not 0, so that it gets an empty label and not "0 Б".
    QCOMPARE(bare.value("size").toDouble(), -1.0);
    QCOMPARE(bare.value("duration").toDouble(), 0.0);
    QCOMPARE(bare.value("thumbUrl").toString(), QString());
    a.thumbUrl = QStringLiteral("http://h/t.jpg");
    a.originalName = QStringLiteral("v.wav");
    a.mime = QStringLiteral("audio/wav");
    a.size = 1536;
    a.duration = 3;
    const QVariantMap full = AttachmentViews::toVariant(a);
    // QVariantMap keeps its keys sorted, so the expected list is alphabetical; a key added to the
    // map has to be put in its sorted place here.
    QCOMPARE(full.keys(), (QStringList{"duration", "id", "kind", "mime", "name", "size", "thumbUrl", "url"}));
    QCOMPARE(full.value("id").toDouble(), 42.0);
    QCOMPARE(full.value("duration").toDouble(), 3.0);
    QCOMPARE(AttachmentViews().sizeLabelOf(full), QStringLiteral("2 КБ"));
    QCOMPARE(AttachmentViews().thumbnailOf(full), QStringLiteral("http://h/t.jpg"));
    // With no thumbnail address the attachment's own address is used.
    QCOMPARE(AttachmentViews().thumbnailOf(bare), QStringLiteral("http://h/v.wav"));
  }
};

// Creates the GUI application that windows and QML items need before any slot runs.
QTEST_MAIN(TestAttachmentView)
#include "tst_attachment_view.moc"
