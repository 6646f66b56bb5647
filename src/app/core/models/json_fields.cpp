#include "core/models/json_fields.h"

#include <QDate>
#include <QTime>
#include <cmath>
#include <limits>

namespace zelvo::json {

namespace {

bool digits(QStringView s, qsizetype at, qsizetype count, int& out) {
  int v = 0;
  for (qsizetype i = at; i < at + count; ++i) {
    const char16_t c = s[i].unicode();
    if (c < u'0' || c > u'9') return false;
    v = v * 10 + (c - u'0');
  }
  out = v;
  return true;
}

// The form the service sends, "2025-03-14T09:26:53.000Z", read by hand:
// QDateTime::fromString costs several times more and most times are this.
// Returns false to hand anything unusual to Qt's own ISO reader.
bool parseCommonForm(QStringView s, std::optional<QDateTime>& out) {
  if (s.size() < 19 || s[4] != u'-' || s[7] != u'-' || s[13] != u':' || s[16] != u':')
    return false;
  const char16_t sep = s[10].unicode();
  if (sep != u'T' && sep != u't' && sep != u' ') return false;
  int y, mo, d, h, mi, sec;
  if (!digits(s, 0, 4, y) || !digits(s, 5, 2, mo) || !digits(s, 8, 2, d) ||
      !digits(s, 11, 2, h) || !digits(s, 14, 2, mi) || !digits(s, 17, 2, sec))
    return false;
  if (h > 23 || mi > 59 || sec > 59) return false;
  const QDate date(y, mo, d);
  if (!date.isValid()) return false;

  qsizetype i = 19;
  qint64 ms = 0;
  if (i < s.size() && (s[i] == u'.' || s[i] == u',')) {
    ++i;
    const qsizetype start = i;
    qint64 nanos = 0;
    while (i < s.size() && s[i] >= u'0' && s[i] <= u'9' && i - start < 9) {
      nanos = nanos * 10 + (s[i].unicode() - u'0');
      ++i;
    }
    const qsizetype n = i - start;
    if (n == 0 || (i < s.size() && s[i] >= u'0' && s[i] <= u'9')) return false;
    for (qsizetype k = n; k < 9; ++k) nanos *= 10;
    ms = (nanos + 500000) / 1000000;  // rounded, as Qt's reader does
  }

  const qint64 days = date.toJulianDay() - QDate(1970, 1, 1).toJulianDay();
  const qint64 wall = days * 86400000 + (h * 3600 + mi * 60 + sec) * qint64(1000) + ms;

  if (i == s.size()) {
    // No zone: local wall-clock time.
    const QDateTime utcWall = QDateTime::fromMSecsSinceEpoch(wall, Qt::UTC);
    out = QDateTime(utcWall.date(), utcWall.time(), Qt::LocalTime);
    if (!out->isValid()) out.reset();
    return true;
  }
  qint64 offsetMs = 0;
  const char16_t z = s[i].unicode();
  if (z == u'Z' || z == u'z') {
    if (i + 1 != s.size()) return false;
  } else if (z == u'+' || z == u'-') {
    // ±hh, ±hhmm or ±hh:mm
    int oh = 0, om = 0;
    const qsizetype rest = s.size() - i - 1;
    if (rest == 2) {
      if (!digits(s, i + 1, 2, oh)) return false;
    } else if (rest == 4) {
      if (!digits(s, i + 1, 2, oh) || !digits(s, i + 3, 2, om)) return false;
    } else if (rest == 5 && s[i + 3] == u':') {
      if (!digits(s, i + 1, 2, oh) || !digits(s, i + 4, 2, om)) return false;
    } else {
      return false;
    }
    if (oh > 23 || om > 59) return false;
    offsetMs = (oh * 60 + om) * qint64(60000);
    if (z == u'-') offsetMs = -offsetMs;
  } else {
    return false;
  }
  out = QDateTime::fromMSecsSinceEpoch(wall - offsetMs, Qt::UTC);
  return true;
}

}  // namespace

std::optional<QDateTime> parseIsoTime(QStringView text) {
  std::optional<QDateTime> out;
  if (parseCommonForm(text, out)) return out;
  QDateTime t = QDateTime::fromString(text.toString(), Qt::ISODateWithMs);
  if (!t.isValid()) return std::nullopt;
  if (t.timeSpec() == Qt::OffsetFromUTC) t = t.toUTC();
  return t;
}

std::optional<qint64> asInt(const QJsonValue& v) {
  if (!v.isDouble()) return std::nullopt;
  // toInteger answers its fallback for fractions and out-of-range values;
  // two different fallbacks tell that apart from a real value.
  const qint64 a = v.toInteger(0);
  if (a == 0 && v.toInteger(1) == 1) return std::nullopt;
  return a;
}

std::optional<qint64> asTruncatedNumber(const QJsonValue& v) {
  if (!v.isDouble()) return std::nullopt;
  if (std::optional<qint64> i = asInt(v)) return i;
  const double d = std::trunc(v.toDouble());
  if (std::isnan(d)) return std::nullopt;
  // 2^63 is exact as a double; anything at or past it is clamped.
  constexpr double limit = 9223372036854775808.0;
  if (d >= limit) return std::numeric_limits<qint64>::max();
  if (d < -limit) return std::numeric_limits<qint64>::min();
  return qint64(d);
}

QJsonValue FieldReader::get(Key key) const {
  if (!_ok) return QJsonValue(QJsonValue::Undefined);
  return _object.value(key.text);
}

qint64 FieldReader::requiredInt(Key key) {
  const std::optional<qint64> i = asInt(get(key));
  if (!i) {
    fail();
    return 0;
  }
  return *i;
}

QString FieldReader::requiredString(Key key) {
  const QJsonValue v = get(key);
  if (!v.isString()) {
    fail();
    return {};
  }
  return v.toString();
}

QDateTime FieldReader::requiredTime(Key key) {
  const QJsonValue v = get(key);
  if (!v.isString()) {
    fail();
    return {};
  }
  std::optional<QDateTime> t = parseIsoTime(v.toString());
  if (!t) {
    fail();
    return {};
  }
  return std::move(*t);
}

std::optional<qint64> FieldReader::optionalInt(Key key) {
  const QJsonValue v = get(key);
  if (v.isUndefined() || v.isNull()) return std::nullopt;
  std::optional<qint64> i = asInt(v);
  if (!i) fail();
  return i;
}

qint64 FieldReader::intOr(Key key, qint64 fallback) {
  return optionalInt(key).value_or(fallback);
}

std::optional<bool> FieldReader::optionalBool(Key key) {
  const QJsonValue v = get(key);
  if (v.isUndefined() || v.isNull()) return std::nullopt;
  if (!v.isBool()) {
    fail();
    return std::nullopt;
  }
  return v.toBool();
}

bool FieldReader::boolOr(Key key, bool fallback) {
  return optionalBool(key).value_or(fallback);
}

std::optional<QString> FieldReader::optionalString(Key key) {
  const QJsonValue v = get(key);
  if (v.isUndefined() || v.isNull()) return std::nullopt;
  if (!v.isString()) {
    fail();
    return std::nullopt;
  }
  return v.toString();
}

QString FieldReader::stringOr(Key key, const QString& fallback) {
  std::optional<QString> s = optionalString(key);
  return s ? std::move(*s) : fallback;
}

std::optional<QDateTime> FieldReader::lenientTime(Key key) {
  const std::optional<QString> s = optionalString(key);
  if (!s) return std::nullopt;
  return parseIsoTime(*s);
}

std::optional<QJsonObject> FieldReader::optionalObject(Key key) {
  const QJsonValue v = get(key);
  if (v.isUndefined() || v.isNull()) return std::nullopt;
  if (!v.isObject()) {
    fail();
    return std::nullopt;
  }
  return v.toObject();
}

QList<qint64> FieldReader::intList(Key key) {
  const QJsonValue v = get(key);
  if (v.isUndefined() || v.isNull()) return {};
  if (!v.isArray()) {
    fail();
    return {};
  }
  const QJsonArray array = v.toArray();
  QList<qint64> out;
  out.reserve(array.size());
  for (qsizetype i = 0, n = array.size(); i < n; ++i) {
    const std::optional<qint64> e = asInt(array.at(i));
    if (!e) {
      fail();
      return {};
    }
    out.append(*e);
  }
  return out;
}

}  // namespace zelvo::json
