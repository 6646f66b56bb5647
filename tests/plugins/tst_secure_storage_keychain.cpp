#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QtTest>

#include "support/await_task.h"
#include "secure_storage/secure_storage_plugin.h"
#include "zelvo/platform/platform_error.h"
#include "zelvo/platform/secure_storage.h"

using namespace std::chrono_literals;
using zelvo::test::awaitTask;

// The real plug-in against a Secret Service. The test command provides a
// private one; without it the test has nothing to talk to and is skipped.
class SecureStorageKeychainTest : public QObject {
  Q_OBJECT

 private:
  // A service name of its own, so a run outside the private session never
  // touches the application's real entry.
  std::shared_ptr<zelvo::platform::SecureStorage> _store;

 private slots:
  void initTestCase() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) QSKIP("no D-Bus session");
    const QString secrets = QStringLiteral("org.freedesktop.secrets");
    const bool present = bus.interface()->isServiceRegistered(secrets).value() ||
                         bus.interface()->activatableServiceNames().value().contains(secrets);
    if (!present) QSKIP("no Secret Service on this session bus");
    _store = CreateKeychainSecureStorage(QStringLiteral("zelvo-test"), 10s);
  }

  void writeReadRemove() {
    const QString key = QStringLiteral("sanctum_token");
    QVERIFY(awaitTask(_store->remove(key)).ok());  // removing nothing is fine
    QVERIFY(!*awaitTask(_store->read(key)).value);

    QVERIFY(awaitTask(_store->write(key, QStringLiteral("1|first"))).ok());
    QCOMPARE(awaitTask(_store->read(key)).value->value_or(QString()), QStringLiteral("1|first"));
    QVERIFY(awaitTask(_store->write(key, QStringLiteral("2|ёлка"))).ok());
    QCOMPARE(awaitTask(_store->read(key)).value->value_or(QString()), QStringLiteral("2|ёлка"));

    QVERIFY(awaitTask(_store->remove(key)).ok());
    QVERIFY(!*awaitTask(_store->read(key)).value);
  }

  void keysAreSeparate() {
    QVERIFY(awaitTask(_store->write(QStringLiteral("a"), QStringLiteral("x"))).ok());
    QVERIFY(!*awaitTask(_store->read(QStringLiteral("b"))).value);
    QVERIFY(awaitTask(_store->remove(QStringLiteral("a"))).ok());
  }
};

QTEST_GUILESS_MAIN(SecureStorageKeychainTest)
#include "tst_secure_storage_keychain.moc"
