/*
 * Checks where Env::apiBaseUrl() takes its value: ZELVO_API_BASE_URL wins, without outer blanks
 * and trailing slashes, and otherwise the build setting must be a valid http or https URL.
 */
#include <QtTest>

#include "core/config/env.h"

using namespace zelvo;

class EnvTest : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() { qunsetenv("ZELVO_API_BASE_URL"); }

  void environmentOverridesTheBuild_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("as given") << QByteArray("http://127.0.0.1:5000") << "http://127.0.0.1:5000";
    QTest::newRow("trailing slashes dropped") << QByteArray("https://zelvo.example//") << "https://zelvo.example";
    QTest::newRow("blanks around") << QByteArray(" http://h:1 ") << "http://h:1";
  }

  void environmentOverridesTheBuild() {
    QFETCH(QByteArray, value);
    QFETCH(QString, expected);
    // The rows change the variable within one process, so apiBaseUrl() has to read it on each call
    // and not keep the first value.
    qputenv("ZELVO_API_BASE_URL", value);
    QCOMPARE(Env::apiBaseUrl(), expected);
  }

  void buildSettingWithoutEnvironment() {
    // Removes a value inherited from the shell, since cleanup() only runs after a test.
    qunsetenv("ZELVO_API_BASE_URL");
    const QUrl url(Env::apiBaseUrl());
    QVERIFY(url.isValid());
    QVERIFY(url.scheme() == "http" || url.scheme() == "https");
    QVERIFY(!Env::apiBaseUrl().endsWith('/'));
  }
};

QTEST_APPLESS_MAIN(EnvTest)
#include "tst_env.moc"
