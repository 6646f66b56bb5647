/*
 * Checks how json::asId and json::asWholeNumber turn loosely typed numbers into qint64 ids and
 * whole numbers, or into no value. Each data table states an input twice, as a QVariant and as
 * JSON text, with the bounds and the one result expected of both; the test functions then feed it
 * through the QVariant, double and QJsonValue overloads. An empty optional is folded into a
 * sentinel, so a single qint64 column can also say "refused". An id must already be whole and
 * positive, while a whole number is first cut towards zero and only then held to its bounds.
 */
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>
#include <cmath>
#include <climits>
#include <limits>

#include "core/models/json_fields.h"

using namespace zelvo;

namespace {

// JSON has no way to write NaN or infinity, so the rows that use these two constants leave their
// JSON column empty.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// It lies far outside plus or minus 2^53, the widest bounds used here, so it cannot be mistaken
// for a real result.
const qint64 kNone = std::numeric_limits<qint64>::min();  // the table's "no value"

// A value as the service's JSON carries it: read back from the text, so a
// number is what QJsonDocument makes of it.
QJsonValue fromJson(const QByteArray& text) {
  // A bare scalar is wrapped in an object to make a complete document. Text that does not parse
  // would give an Undefined value here, which a row expecting kNone could not tell from a refusal,
  // so the texts in the tables must be valid JSON.
  return QJsonDocument::fromJson("{\"v\":" + text + "}").object().value(QLatin1String("v"));
}

qint64 orNone(std::optional<qint64> v) { return v.value_or(kNone); }

}  // namespace

class TestModelsNumbers : public QObject {
  Q_OBJECT

 private slots:
  // Ids from the three sources: a plain number, a JSON value and a QML value.
  void id_data() {
    QTest::addColumn<QVariant>("qml");      // invalid: not asked from QML
    QTest::addColumn<QByteArray>("json");   // empty: not asked from JSON
    QTest::addColumn<qint64>("max");
    QTest::addColumn<qint64>("id");
    const qint64 M = json::kMaxWhole;
    QTest::newRow("one") << QVariant(1.0) << QByteArray("1") << M << qint64(1);
    QTest::newRow("int from QML") << QVariant(42) << QByteArray("42") << M << qint64(42);
    // Seven thousand million does not fit in 32 bits, so a conversion that passed through int
    // would show here.
    QTest::newRow("long long") << QVariant(qint64(7'000'000'000)) << QByteArray("7000000000") << M
                               << qint64(7'000'000'000);
    QTest::newRow("zero") << QVariant(0.0) << QByteArray("0") << M << kNone;
    QTest::newRow("negative") << QVariant(-3.0) << QByteArray("-3") << M << kNone;
    QTest::newRow("fraction") << QVariant(1.5) << QByteArray("1.5") << M << kNone;
    QTest::newRow("below one") << QVariant(0.5) << QByteArray("0.5") << M << kNone;
    // Whole is judged by value and not by spelling: 1e3 is 1000 and makes a good id.
    QTest::newRow("exponent") << QVariant(1e3) << QByteArray("1e3") << M << qint64(1000);
    QTest::newRow("at the limit") << QVariant(9007199254740992.0) << QByteArray("9007199254740992") << M << M;
    // The limit is 2^53, and above it doubles are two apart. 9007199254740993 would round back to
    // the limit, so the first double past it ends in 994.
    QTest::newRow("past the limit") << QVariant(9007199254740994.0) << QByteArray("9007199254740994") << M << kNone;
    QTest::newRow("huge") << QVariant(1e300) << QByteArray("1e300") << M << kNone;
    QTest::newRow("NaN") << QVariant(kNaN) << QByteArray() << M << kNone;
    QTest::newRow("infinity") << QVariant(kInf) << QByteArray() << M << kNone;
    // The caller's max is inclusive: 65535 passes a bound of 65535, and 65536 in the next row does
    // not.
    QTest::newRow("own bound kept") << QVariant(65535) << QByteArray("65535") << qint64(65535) << qint64(65535);
    QTest::newRow("own bound passed") << QVariant(65536) << QByteArray("65536") << qint64(65535) << kNone;
    QTest::newRow("text of digits") << QVariant(QStringLiteral("12")) << QByteArray("\"12\"") << M << qint64(12);
    QTest::newRow("text") << QVariant(QStringLiteral("abc")) << QByteArray("\"abc\"") << M << kNone;
    // A variant holding nullptr is still valid, so this row does reach the QML branch of the test,
    // unlike the default QVariant() used in the rows below.
    QTest::newRow("null") << QVariant::fromValue(nullptr) << QByteArray("null") << M << kNone;
    QTest::newRow("absent") << QVariant() << QByteArray() << M << kNone;
    QTest::newRow("bool") << QVariant() << QByteArray("true") << M << kNone;
    QTest::newRow("object") << QVariant() << QByteArray("{\"id\":1}") << M << kNone;
  }

  void id() {
    QFETCH(QVariant, qml);
    QFETCH(QByteArray, json);
    QFETCH(qint64, max);
    QFETCH(qint64, id);
    const QByteArray tag = QTest::currentDataTag();
    // An invalid QVariant normally means the row has no QML side. The "absent" row is let through
    // by its tag because there the invalid variant is itself the input.
    if (qml.isValid() || tag == "absent") {
      // JSON keeps a text a text; only QML reads digits in one as a number.
      QCOMPARE(orNone(json::asId(qml, max)), id);
      // The plain double overload must agree with the variant one, so rows whose variant holds a
      // double are asked twice.
      if (qml.typeId() == QMetaType::Double) QCOMPARE(orNone(json::asId(qml.toDouble(), max)), id);
    }
    if (!json.isEmpty()) {
      const qint64 expected = tag == "text of digits" ? kNone : id;
      QCOMPARE(orNone(json::asId(fromJson(json), max)), expected);
    }
  }

  // Whole numbers: cut towards zero, then kept within the bounds.
  void wholeNumber_data() {
    QTest::addColumn<QVariant>("qml");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<qint64>("min");
    QTest::addColumn<qint64>("max");
    QTest::addColumn<qint64>("whole");
    const qint64 M = json::kMaxWhole;
    QTest::newRow("whole") << QVariant(17.0) << QByteArray("17") << -M << M << qint64(17);
    QTest::newRow("fraction cut") << QVariant(17.9) << QByteArray("17.9") << -M << M << qint64(17);
    // Cutting towards zero makes -2.7 into -2, where rounding down would give -3.
    QTest::newRow("negative fraction towards zero")
        << QVariant(-2.7) << QByteArray("-2.7") << -M << M << qint64(-2);
    QTest::newRow("zero") << QVariant(0.0) << QByteArray("0") << -M << M << qint64(0);
    // Zero is a valid whole number here, so -0.5 gives 0, whereas the id table refuses both zero
    // and fractions.
    QTest::newRow("small negative to zero") << QVariant(-0.5) << QByteArray("-0.5") << -M << M << qint64(0);
    QTest::newRow("at the limit") << QVariant(-9007199254740992.0) << QByteArray("-9007199254740992") << -M << M << -M;
    QTest::newRow("past the limit") << QVariant(9007199254740994.0) << QByteArray("9007199254740994") << -M << M << kNone;
    QTest::newRow("huge") << QVariant(-1e300) << QByteArray("-1e300") << -M << M << kNone;
    QTest::newRow("NaN") << QVariant(kNaN) << QByteArray() << -M << M << kNone;
    QTest::newRow("infinity") << QVariant(-kInf) << QByteArray() << -M << M << kNone;
    // An int's range, as for a media line's index.
    QTest::newRow("int top") << QVariant(2147483647.9) << QByteArray("2147483647.9") << qint64(INT_MIN)
                             << qint64(INT_MAX) << qint64(INT_MAX);
    // INT_MAX is 2147483647. The row above stays in range because 2147483647.9 is cut before it is
    // compared; this value is one past the bound even after cutting.
    QTest::newRow("past int") << QVariant(2147483648.0) << QByteArray("2147483648") << qint64(INT_MIN)
                              << qint64(INT_MAX) << kNone;
    QTest::newRow("positive only, cut to zero")
        << QVariant(0.5) << QByteArray("0.5") << qint64(1) << M << kNone;
    // 1.5 is cut to 1, which meets the inclusive minimum of 1; 0.5 in the row above is cut to 0
    // and falls below it.
    QTest::newRow("positive only, cut to one") << QVariant(1.5) << QByteArray("1.5") << qint64(1) << M << qint64(1);
    QTest::newRow("text of digits") << QVariant(QStringLiteral("-8.5")) << QByteArray("\"-8.5\"") << -M << M
                                    << qint64(-8);
    QTest::newRow("null") << QVariant::fromValue(nullptr) << QByteArray("null") << -M << M << kNone;
    QTest::newRow("absent") << QVariant() << QByteArray() << -M << M << kNone;
    QTest::newRow("bool") << QVariant() << QByteArray("false") << -M << M << kNone;
    QTest::newRow("array") << QVariant() << QByteArray("[1]") << -M << M << kNone;
  }

  void wholeNumber() {
    QFETCH(QVariant, qml);
    QFETCH(QByteArray, json);
    QFETCH(qint64, min);
    QFETCH(qint64, max);
    QFETCH(qint64, whole);
    const QByteArray tag = QTest::currentDataTag();
    if (qml.isValid() || tag == "absent") {
      QCOMPARE(orNone(json::asWholeNumber(qml, min, max)), whole);
      if (qml.typeId() == QMetaType::Double) QCOMPARE(orNone(json::asWholeNumber(qml.toDouble(), min, max)), whole);
    }
    if (!json.isEmpty()) {
      // The digits row expects -8 from the QML text "-8.5" but nothing from the same JSON string,
      // since a JSON string is not read as a number.
      const qint64 expected = tag == "text of digits" ? kNone : whole;
      QCOMPARE(orNone(json::asWholeNumber(fromJson(json), min, max)), expected);
    }
  }

  // The default bounds are the id limit both ways.
  void wholeNumberDefaultBounds() {
    QCOMPARE(json::kMaxWhole, qint64(1) << 53);  // every whole number a double holds
    QCOMPARE(orNone(json::asWholeNumber(9007199254740992.0)), json::kMaxWhole);
    QCOMPARE(orNone(json::asWholeNumber(-9007199254740992.0)), -json::kMaxWhole);
    QCOMPARE(orNone(json::asWholeNumber(9007199254740994.0)), kNone);
    // Undefined is what a lookup of a missing key returns, so an absent field gives no value
    // rather than zero.
    QCOMPARE(orNone(json::asWholeNumber(QJsonValue(QJsonValue::Undefined))), kNone);
  }
};

// The class is declared in a .cpp file, so the moc output has to be included after it for Q_OBJECT
// to link.
QTEST_GUILESS_MAIN(TestModelsNumbers)
#include "tst_models_numbers.moc"
