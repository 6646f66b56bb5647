/*
 * Table-driven checks of how a failed client call turns into an ApiException. Each row pairs a
 * failure kind, an optional HTTP status and a reply body with the message and field errors they
 * should give; fromClientError() builds the failure from the row and compares message, status,
 * errors and what(). errorFor() looks up single fields on an exception built by hand. No event
 * loop or server is involved.
 */
#include <QtTest>

#include "core/network/api_exception.h"

using namespace zelvo;
using Kind = ClientFailure::Kind;

// QTest columns and QFETCH carry their values through QVariant, which needs these types known to
// the meta-type system.
Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(FieldErrors)

class ApiExceptionTest : public QObject {
  Q_OBJECT

 private slots:
  // The reply's body decides first; kinds only matter without a usable body.
  void fromClientError_data() {
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("status");  // -1: no reply
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    // Kept apart from the errors column because an exception without field errors holds no value,
    // which differs from holding an empty map.
    QTest::addColumn<bool>("hasErrors");
    QTest::addColumn<FieldErrors>("errors");

    const QString generic = "Что-то пошло не так. Попробуйте ещё раз.";
    QTest::newRow("errors in the service's order")
        << Kind::BadStatus << 422
        << QByteArray(R"({"message":"Неверно.","errors":{"email":["Первое","Второе"],"name":["Имя"]}})")
        << "Неверно." << true << FieldErrors{{"email", {"Первое", "Второе"}}, {"name", {"Имя"}}};
    // Only the list under password survives; the string under email and the null under x drop out.
    // With no message in the body, the generic text is used.
    QTest::newRow("entries that are not lists are left out")
        << Kind::BadStatus << 422 << QByteArray(R"({"errors":{"email":"Один","password":["Ок"],"x":null}})")
        << generic << true << FieldErrors{{"password", {"Ок"}}};
    QTest::newRow("elements turned into text")
        << Kind::BadStatus << 422 << QByteArray(R"({"errors":{"code":[5, true, "x"]}})") << generic << true
        << FieldErrors{{"code", {"5", "true", "x"}}};
    QTest::newRow("errors not an object") << Kind::BadStatus << 422
                                          << QByteArray(R"({"message":"m","errors":["email"]})") << "m" << false
                                          << FieldErrors{};
    // The single entry is a number, so nothing remains after filtering, and the result is no value
    // rather than an empty map.
    QTest::newRow("errors with no list at all") << Kind::BadStatus << 422 << QByteArray(R"({"errors":{"a":1}})")
                                                << generic << false << FieldErrors{};
    // A null message counts as none, so the status picks the text: 401 here, 404 in the next row.
    QTest::newRow("null message") << Kind::BadStatus << 401 << QByteArray(R"({"message":null})") << "Требуется вход."
                                  << false << FieldErrors{};
    QTest::newRow("numeric message") << Kind::BadStatus << 404 << QByteArray(R"({"message":404})") << "Не найдено."
                                     << false << FieldErrors{};
    QTest::newRow("no reply, connection") << Kind::Connection << -1 << QByteArray() << "Нет соединения с сервером."
                                          << false << FieldErrors{};
    QTest::newRow("no reply, connect time-out") << Kind::ConnectTimeout << -1 << QByteArray()
                                                << "Нет соединения с сервером." << false << FieldErrors{};
    QTest::newRow("no reply, receive time-out") << Kind::ReceiveTimeout << -1 << QByteArray() << generic << false
                                                << FieldErrors{};
    QTest::newRow("no reply, cancelled") << Kind::Cancelled << -1 << QByteArray() << generic << false << FieldErrors{};
    QTest::newRow("no reply, TLS") << Kind::Tls << -1 << QByteArray() << generic << false << FieldErrors{};
  }

  void fromClientError() {
    QFETCH(Kind, kind);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    QFETCH(bool, hasErrors);
    QFETCH(FieldErrors, errors);

    // A negative status in the row becomes nullopt, so the failure never carries -1 itself.
    ClientFailure failure{kind, status < 0 ? std::nullopt : std::optional<int>(status), body};
    const ApiException e = ApiException::fromClientError(failure);
    QCOMPARE(e.message(), message);
    QCOMPARE(e.statusCode(), failure.status);
    QCOMPARE(e.errors().has_value(), hasErrors);
    if (hasErrors) QCOMPARE(*e.errors(), errors);
    QCOMPARE(QString::fromUtf8(e.what()), message);
  }

  void errorFor_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");  // empty: none
    QTest::newRow("first of several") << "email" << "Первое";
    QTest::newRow("field without entry") << "password" << "";
    QTest::newRow("empty list") << "name" << "";
  }

  void errorFor() {
    QFETCH(QString, field);
    QFETCH(QString, expected);
    const ApiException e("m", 422, FieldErrors{{"email", {"Первое", "Второе"}}, {"name", {}}});
    // value_or() folds a missing entry into an empty string, which is how the rows write "none".
    QCOMPARE(e.errorFor(field).value_or(QString()), expected);
    QVERIFY(!ApiException("m").errorFor("email"));
  }
};

QTEST_APPLESS_MAIN(ApiExceptionTest)
#include "tst_api_exception.moc"
