/*
 * Checks the network manager that ImageNetworkFactory creates, using two LocalService instances as
 * separate origins. init() builds the services, token storage, cache directory, factory and
 * manager anew for each test, and the factory gets the token storage's cache, so writing or
 * clearing through _tokens is how a test signs in or out. The tests then look at both ends: the
 * reply the manager hands out, and what the service recorded about the request or the connection.
 */
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QtTest>

#include <qcoro/qcoronetworkreply.h>

#include "support/await_task.h"
#include "core/network/image_network_factory.h"
#include "core/storage/token_storage.h"
#include "support/fake_secure_storage.h"
#include "local_service/local_service.h"

using namespace zelvo;
using local_service::LocalService;
using test::awaitTask;

class ImageNetworkFactoryTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<LocalService> _service;
  // A second origin, there to show that the token is not sent to it.
  std::unique_ptr<LocalService> _other;
  std::shared_ptr<TokenStorage> _tokens;
  std::unique_ptr<QTemporaryDir> _cacheDir;
  std::unique_ptr<ImageNetworkFactory> _factory;
  std::unique_ptr<QNetworkAccessManager> _manager;

  // The size is part of the query, so requests with different sizes have different URLs and a
  // reply cached for one cannot answer another.
  QUrl image(LocalService& service, int size = 100) {
    return QUrl(service.baseUrl() + "/files/testing/blob?size=" + QString::number(size));
  }

  // The Authorization header that arrived, or "none".
  QByteArray fetch(const QUrl& url, LocalService& service) {
    std::unique_ptr<QNetworkReply> reply(_manager->get(QNetworkRequest(url)));
    awaitTask(qCoro(reply.get()).waitForFinished());
    // The words returned for failures differ, so a failed comparison shows whether the reply broke
    // or the request never reached the service.
    if (reply->error() != QNetworkReply::NoError) return "failed";
    reply->readAll();
    // Read from the service's record rather than from the request object, because the manager may
    // add the header on its way out.
    const auto request = service.lastRequest("/files");
    if (!request) return "not sent";
    return request->headers.contains("authorization") ? request->header("authorization") : QByteArray("none");
  }

 private slots:
  void init() {
    _service = std::make_unique<LocalService>();
    _other = std::make_unique<LocalService>();
    QVERIFY(_service->start());
    QVERIFY(_other->start());
    _tokens = std::make_shared<TokenStorage>(std::make_shared<test::FakeSecureStorage>());
    _cacheDir = std::make_unique<QTemporaryDir>();
    // Only the first service's base URL goes in, which makes it the one origin that is due the
    // token.
    _factory = std::make_unique<ImageNetworkFactory>(_tokens->cache(), QUrl(_service->baseUrl()), _cacheDir->path());
    _manager.reset(_factory->create(nullptr));
  }

  void cleanup() {
    // The manager goes first, while the factory that made it and the services it talks to still
    // exist.
    _manager.reset();
    _factory.reset();
    _service.reset();
    _other.reset();
  }

  void tokenOnlyForServiceOrigin() {
    QCOMPARE(fetch(image(*_service), *_service), QByteArray("none"));
    QVERIFY(awaitTask(_tokens->write("1|first")).ok());
    QCOMPARE(fetch(image(*_service, 101), *_service), QByteArray("Bearer 1|first"));
    // The token is still stored at this point; only the origin has changed, so the missing header
    // is down to the origin check.
    QCOMPARE(fetch(image(*_other, 102), *_other), QByteArray("none"));
  }

  // Sign-out, then another user in the same run: the new token, and nothing
  // of the last session's cache.
  void followsTheSession() {
    auto* cache = qobject_cast<QNetworkDiskCache*>(_manager->cache());
    QVERIFY(cache);
    // QNetworkDiskCache ends its directory with a separator, hence the added slash.
    QCOMPARE(cache->cacheDirectory(), QDir(_cacheDir->path()).absolutePath() + "/");

    QVERIFY(awaitTask(_tokens->write("1|first")).ok());
    const QUrl first = image(*_service, 200);
    QCOMPARE(fetch(first, *_service), QByteArray("Bearer 1|first"));
    // Remembered now because the check at the end means nothing if the reply was never stored; in
    // that case the test is skipped instead of passing.
    const bool cached = cache->metaData(first).isValid();

    QVERIFY(awaitTask(_tokens->clear()).ok());
    QVERIFY(awaitTask(_tokens->write("2|second")).ok());
    // Size 201 instead of 200, so this fetch cannot replace the entry of the first URL, which is
    // looked up again below.
    QCOMPARE(fetch(image(*_service, 201), *_service), QByteArray("Bearer 2|second"));
    if (!cached) QSKIP("the reply was not cached, so there is nothing to clear");
    QVERIFY(!cache->metaData(first).isValid());
  }

  // Qt decodes by content, not by content type: a drawing served as a PNG
  // still reaches QtSvg, so markup must pass the vector check first.
  void vectorPicturesAreChecked_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("delivered");
    // Single quotes in the markup: moc cannot read raw string literals.
    const QByteArray safe =
        "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'><rect width='8' height='8'/></svg>";
    QTest::newRow("safe drawing") << safe << true;
    // A byte order mark and white space in front must not hide the markup from the check, nor
    // cause a drawing that passes it to be refused.
    QTest::newRow("safe drawing after a BOM and blanks") << QByteArray("\xEF\xBB\xBF \n" + safe) << true;
    QTest::newRow("entity declarations")
        << QByteArray("<?xml version='1.0'?><!DOCTYPE svg [<!ENTITY a 'aaaaaaaa'>]>"
                      "<svg xmlns='http://www.w3.org/2000/svg'><text>&a;&a;</text></svg>")
        << false;
    QTest::newRow("local file") << QByteArray("<svg xmlns='http://www.w3.org/2000/svg' "
                                              "xmlns:xlink='http://www.w3.org/1999/xlink'>"
                                              "<image xlink:href='file:///etc/hostname'/></svg>")
                                << false;
    QTest::newRow("not well-formed") << QByteArray("<svg><g></svg>") << false;
    // The length is given here and in the next row because the data holds zero bytes, where a
    // QByteArray made from a plain C string would end.
    QTest::newRow("compressed drawing") << QByteArray("\x1f\x8b\x08\x00\x00\x00", 6) << false;
    QTest::newRow("raster bytes") << QByteArray("\x89PNG\r\n\x1a\n\x00\x00", 10) << true;
  }

  void vectorPicturesAreChecked() {
    QFETCH(QByteArray, body);
    QFETCH(bool, delivered);
    // Each body is served as image/png, so the outcome can depend only on the content.
    _service->route("GET", "/files/testing/picture.png",
                    [body](local_service::HttpRequest&) { return local_service::HttpResponse::raw(200, body, "image/png"); });
    std::unique_ptr<QNetworkReply> reply(
        _manager->get(QNetworkRequest(QUrl(_service->baseUrl() + "/files/testing/picture.png"))));
    awaitTask(qCoro(reply.get()).waitForFinished());
    // A refused picture still shows status 200, since the service did answer; the refusal appears
    // as the reply's error and an empty body.
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QCOMPARE(reply->error() == QNetworkReply::NoError, delivered);
    QCOMPARE(reply->readAll(), delivered ? body : QByteArray());
  }

  // A picture that never ends: refused at its stated length or once the cap
  // has arrived, stopped when the session ends; the connection goes with it.
  // One within the cap comes whole.
  void endlessPictureStops_data() {
    QTest::addColumn<qint64>("stated");  // -1: no length
    QTest::addColumn<int>("chunk");
    QTest::addColumn<int>("intervalMs");
    QTest::addColumn<bool>("endSession");
    QTest::addColumn<bool>("delivered");
    QTest::newRow("stated length over the cap") << qint64(200) * 1024 * 1024 << 16 * 1024 << 20 << false << false;
    // The cap is inclusive: a picture of exactly kMaxPictureBytes is delivered whole.
    QTest::newRow("stated length at the cap") << ImageNetworkFactory::kMaxPictureBytes << 4 * 1024 * 1024 << 1
                                              << false << true;
    QTest::newRow("over the cap while arriving") << qint64(-1) << 1024 * 1024 << 2 << false << false;
    QTest::newRow("session ends while it comes") << qint64(-1) << 16 * 1024 << 20 << true << false;
    QTest::newRow("within the cap") << qint64(100 * 1024) << 64 * 1024 << 5 << false << true;
  }
  void endlessPictureStops() {
    QFETCH(qint64, stated);
    QFETCH(int, chunk);
    QFETCH(int, intervalMs);
    QFETCH(bool, endSession);
    QFETCH(bool, delivered);
    QVERIFY(awaitTask(_tokens->write("1|first")).ok());
    // Has to be set before the request, as it shapes the next matching answer: chunks of the given
    // size, one per interval.
    _service->slowBodyNext(stated, chunk, intervalMs, "/files/");
    std::unique_ptr<QNetworkReply> reply(_manager->get(QNetworkRequest(image(*_service, 300))));
    qint64 received = 0;
    // A refused reply gives back no bytes, so progress is the only record of how much had arrived
    // before it stopped.
    connect(reply.get(), &QNetworkReply::downloadProgress, this, [&](qint64 bytes, qint64) { received = bytes; });
    if (endSession) {
      // Signing out waits for the first bytes, so that it interrupts a running transfer and not a
      // request still on its way.
      QTRY_VERIFY(received > 0);
      QVERIFY(awaitTask(_tokens->clear()).ok());
    }
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 15000);
    QCOMPARE(reply->error() == QNetworkReply::NoError, delivered);
    if (delivered) {
      QCOMPARE(reply->readAll().size(), stated);
      return;
    }
    QCOMPARE(reply->readAll(), QByteArray());
    // A finished reply says nothing about the socket; the service has to see its end closed as
    // well.
    QTRY_COMPARE(_service->slowBodiesClosed(), 1);
    QCOMPARE(_service->slowBodiesOpen(), 0);
    if (stated > 0) QVERIFY(received < 1024 * 1024);  // refused before the body came
    // The cap is noticed only once it has been passed, so up to one more chunk may be counted.
    QVERIFY(received <= ImageNetworkFactory::kMaxPictureBytes + chunk);
  }

  // The image loader closes a reply nothing shows any more.
  void closedReplyStops() {
    _service->slowBodyNext(-1, 16 * 1024, 20, "/files/");
    std::unique_ptr<QNetworkReply> reply(_manager->get(QNetworkRequest(image(*_service, 301))));
    QTRY_COMPARE(_service->slowBodiesOpen(), 1);
    // At one chunk every 20 ms this leaves time for several, so the reply is closed in the middle
    // of its body.
    QTest::qWait(100);
    reply->close();
    QTRY_COMPARE(_service->slowBodiesClosed(), 1);
    QCOMPARE(_service->slowBodiesOpen(), 0);
  }
};

QTEST_GUILESS_MAIN(ImageNetworkFactoryTest)
#include "tst_image_network_factory.moc"
