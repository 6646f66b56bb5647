/*
 * Checks which view a sticker element shows while its picture loads and once it has settled, using
 * real QML items in a window and files served by a local HTTP service. init() builds the service,
 * container, context, engine and window in the order they need one another. show() then places the
 * stickers, and shownView() names the visible child for the tests to compare. The service's record
 * of requests tells whether a file was fetched, how often and with what header.
 */
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "app/app_context.h"
#include "support/await_task.h"
#include "core/network/api_client.h"
#include "core/network/image_network_factory.h"
#include "core/providers/platform_providers.h"
#include "core/storage/token_storage.h"
#include "core/widgets/stickers/animated_svg.h"
#include "core/widgets/stickers/sticker_image.h"
#include "support/fake_secure_storage.h"
#include "local_service/local_service.h"
#include "support/quick_find.h"

using namespace zelvo;
using local_service::LocalService;
using test::findItem;

class TestStickerImage : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<LocalService> _service;
  // Not reset in cleanup(): the old directory goes when the next init() replaces it, after the
  // engine that was given its path.
  std::unique_ptr<QTemporaryDir> _cacheDir;
  std::unique_ptr<ProviderContainer> _container;
  std::unique_ptr<AppContext> _context;
  std::unique_ptr<QQmlEngine> _engine;
  std::unique_ptr<QQuickWindow> _window;
  // The Row made by the last show(). It is owned here, because setParentItem() sets only the
  // visual parent and takes no ownership.
  std::unique_ptr<QQuickItem> _root;

  QString fileUrl(const QString& name) const { return _service->baseUrl() + QStringLiteral("/media/stickers/") + name; }

  // Puts one StickerImage per (url, mime) into the window, named s0, s1, ...
  QQuickItem* show(const QList<QPair<QString, QString>>& stickers) {
    // The url and mime are pasted in as QML string literals, so they must hold no quote or
    // backslash.
    QString qml = QStringLiteral("import QtQuick\nimport Zelvo\nRow {\n");
    for (int i = 0; i < stickers.size(); ++i) {
      // The two-argument arg() fills %2 and %3 in one pass, so a percent sign inside the url is
      // not taken for a placeholder.
      qml += QStringLiteral("  StickerImage { objectName: \"s%1\"; url: \"%2\"; mime: \"%3\"; size: 160 }\n")
                 .arg(i)
                 .arg(stickers[i].first, stickers[i].second);
    }
    qml += QStringLiteral("}\n");
    QQmlComponent component(_engine.get());
    component.setData(qml.toUtf8(), QUrl(QStringLiteral("qrc:/test/Stickers.qml")));
    QObject* object = component.create();
    // On a QML error the caller gets null and its QVERIFY fails; the reason stands only in this
    // warning.
    if (!object) qWarning() << component.errorString();
    // The new Row already exists when reset() deletes the old one, so in a second show() the old
    // stickers are still alive while the new ones are created.
    _root.reset(qobject_cast<QQuickItem*>(object));
    if (_root) _root->setParentItem(_window->contentItem());
    return _root.get();
  }

  // The visible state of sticker `index`: which of its views is shown.
  QString shownView(int index) const {
    QQuickItem* sticker = findItem(_root.get(), QStringLiteral("s%1").arg(index));
    if (!sticker) return QStringLiteral("<no sticker>");
    // Collects every visible view instead of stopping at the first, so two at once give a text
    // such as "stickerSpinner+stickerStill" and fail the comparison. A view that does not exist
    // counts as hidden.
    QStringList shown;
    for (const char* name : {"stickerSpinner", "stickerFailure", "stickerRaster", "stickerStill", "stickerAnimated"}) {
      QQuickItem* item = findItem(sticker, QString::fromLatin1(name));
      if (item && item->isVisible()) shown << QString::fromLatin1(name);
    }
    return shown.isEmpty() ? QStringLiteral("nothing") : shown.join(QLatin1Char('+'));
  }

 private slots:
  // Moves the standard paths to test locations before anything asks for one, so a run leaves the
  // user's own files alone.
  void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

  void init() {
    _service = std::make_unique<LocalService>();
    QVERIFY(_service->start());
    // Set before the container and the context are made, so that code reading it from there on
    // gets this test's service.
    qputenv("ZELVO_API_BASE_URL", _service->baseUrl().toUtf8());
    _cacheDir = std::make_unique<QTemporaryDir>();

    _container = std::make_unique<ProviderContainer>();
    // Must precede the first read of the token storage below, which is to be built over the fake
    // store.
    _container->overrideValue<platform::SecureStorage>(secureStorageProvider,
                                                       std::make_shared<test::FakeSecureStorage>());
    TokenStorage& tokens = _container->read(tokenStorageProvider);
    // The service issues the token itself, so it accepts it. Writing it through the token storage
    // puts it where the image factory can find it, and views() then looks for the Bearer header.
    const QString token = _service->state().issueToken(_service->state().users.first().id);
    QVERIFY(test::awaitTask(tokens.write(token)).ok());

    _context = std::make_unique<AppContext>(_container.get());
    AppContext::setInstance(_context.get());
    _engine = std::make_unique<QQmlEngine>();
    _engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    auto* factory = new ImageNetworkFactory(tokens.cache(), QUrl(_service->baseUrl()), _cacheDir->path());
    _engine->setNetworkAccessManagerFactory(factory);
    // The engine does not own its factory. destroyed comes from the QObject destructor, after the
    // engine's own has run, so the factory outlives its last use there.
    connect(_engine.get(), &QObject::destroyed, [factory] { delete factory; });

    _window = std::make_unique<QQuickWindow>();
    _window->resize(800, 200);
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window.get(), test::deadline(5000)));
  }

  // Takes things down against the order of init(): items before their window and engine, the
  // context before the container it points to, the service last. The global context pointer is
  // cleared before its object dies.
  void cleanup() {
    _root.reset();
    _window.reset();
    _engine.reset();
    AppContext::setInstance(nullptr);
    _context.reset();
    _container.reset();
    _service.reset();
  }

  void views_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("mime");
    QTest::addColumn<QString>("whileLoading");
    QTest::addColumn<QString>("settled");
    QTest::newRow("still vector") << "still.svg" << "image/svg+xml" << "stickerSpinner" << "stickerStill";
    QTest::newRow("animated vector") << "animated.svg" << "image/svg+xml" << "stickerSpinner" << "stickerAnimated";
    // A loading raster view draws nothing of its own: no spinner.
    QTest::newRow("raster") << "sticker.png" << "image/png" << "stickerRaster" << "stickerRaster";
    QTest::newRow("no MIME type: raster, even for .svg") << "still.svg" << "" << "stickerRaster" << "stickerRaster";
    QTest::newRow("MIME type compared exactly") << "still.svg" << "image/SVG+xml" << "stickerRaster"
                                                << "stickerRaster";
    QTest::newRow("vector download fails") << "missing.svg" << "image/svg+xml" << "stickerSpinner"
                                           << "stickerFailure";
    QTest::newRow("raster download fails") << "missing.png" << "image/png" << "stickerRaster" << "stickerFailure";
    // Refused from the start, so both columns name the failure view; what the file holds does not
    // matter.
    QTest::newRow("local file vector") << "file:///etc/hostname" << "image/svg+xml" << "stickerFailure"
                                       << "stickerFailure";
    QTest::newRow("local file raster") << "file:///etc/hostname" << "image/png" << "stickerFailure"
                                       << "stickerFailure";
  }
  void views() {
    QFETCH(QString, file);
    QFETCH(QString, mime);
    QFETCH(QString, whileLoading);
    QFETCH(QString, settled);
    const QString url = file.contains(QLatin1Char(':')) ? file : fileUrl(file);
    QVERIFY(show({{url, mime}}));
    // Compared before the event loop turns, so no reply can have been delivered yet.
    QCOMPARE(shownView(0), whileLoading);
    QTRY_COMPARE(shownView(0), settled);
    // Raster rows name the same view in both columns, so the wait above proves nothing for them.
    // Only the status tells that the picture has arrived.
    if (settled == QLatin1String("stickerRaster")) {
      auto* image = findItem(_root.get(), QStringLiteral("stickerRaster"));
      QTRY_COMPARE(image->property("status").toInt(), int(StickerImageController::ImageReady));
      QCOMPARE(shownView(0), settled);
      // Decoded at the displayed width only.
      QCOMPARE(image->property("sourceSize").toSize().width(), 160);
    }
    if (settled == QLatin1String("stickerAnimated")) {
      auto* player = qobject_cast<AnimatedSvg*>(findItem(_root.get(), QStringLiteral("stickerAnimated")));
      QVERIFY(player->playing());
    }
    if (!file.contains(QLatin1Char(':'))) {
      // The token goes along to the service's own origin, on both paths.
      const auto request = _service->lastRequest(QStringLiteral("/media/stickers/"));
      QVERIFY(request);
      QVERIFY(request->header("authorization").startsWith("Bearer "));
    } else {
      QCOMPARE(_service->requestCount(QStringLiteral("/media/")), 0);
    }
  }

  void sameUrlDownloadsOnce() {
    const QString url = fileUrl(QStringLiteral("animated.svg"));
    const QString mime = QStringLiteral("image/svg+xml");
    // Both stickers are created in one call, so the second asks while the first download is still
    // under way and has to share it.
    QVERIFY(show({{url, mime}, {url, mime}}));
    QTRY_COMPARE(shownView(0), QStringLiteral("stickerAnimated"));
    QTRY_COMPARE(shownView(1), QStringLiteral("stickerAnimated"));
    // Later views of the same URL take the kept text at once.
    QVERIFY(show({{url, mime}}));
    QCOMPARE(shownView(0), QStringLiteral("stickerAnimated"));
    QCOMPARE(_service->requestCount(QStringLiteral("/media/stickers/animated.svg")), 1);
  }

  void failedVectorIsNotRetried() {
    const QString url = fileUrl(QStringLiteral("still.svg"));
    const QString mime = QStringLiteral("image/svg+xml");
    _service->failNext(503, {}, QStringLiteral("/media/stickers/still.svg"));
    QVERIFY(show({{url, mime}}));
    QTRY_COMPARE(shownView(0), QStringLiteral("stickerFailure"));
    // A second sticker must show the failure at once, without a spinner, and the request count
    // must stay at 1.
    QVERIFY(show({{url, mime}}));
    QCOMPARE(shownView(0), QStringLiteral("stickerFailure"));
    QCOMPARE(_service->requestCount(QStringLiteral("/media/stickers/still.svg")), 1);
  }

  void emptyReplyIsAStillPicture() {
    // A 200 with no bytes counts as a loaded picture, not as a failure.
    _service->failNextRaw(200, QByteArray(), "image/svg+xml", QStringLiteral("/media/stickers/still.svg"));
    QVERIFY(show({{fileUrl(QStringLiteral("still.svg")), QStringLiteral("image/svg+xml")}}));
    QTRY_COMPARE(shownView(0), QStringLiteral("stickerStill"));
  }

  void oversizedTextFails() {
    // Well-formed SVG, so only its size can make it fail: 40 bytes of opening tag, 10 blanks
    // beyond the limit and 6 bytes of closing tag put it 56 over kMaxBytes.
    const QByteArray big = "<svg xmlns=\"http://www.w3.org/2000/svg\">" +
                           QByteArray(SvgStickerText::kMaxBytes + 10, ' ') + "</svg>";
    _service->failNextRaw(200, big, "image/svg+xml", QStringLiteral("/media/stickers/still.svg"));
    QVERIFY(show({{fileUrl(QStringLiteral("still.svg")), QStringLiteral("image/svg+xml")}}));
    QTRY_COMPARE(shownView(0), QStringLiteral("stickerFailure"));
  }
};

QTEST_MAIN(TestStickerImage)
#include "tst_sticker_image.moc"
