#include "core/models/json_fields.h"

#include <QCborMap>
#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

namespace zelvo::json {

namespace {

bool digits(const char16_t* s, qsizetype at, qsizetype count, int& out) {
  int v = 0;
  for (qsizetype i = at; i < at + count; ++i) {
    const char16_t c = s[i];
    if (c < u'0' || c > u'9') return false;
    v = v * 10 + (c - u'0');
  }
  out = v;
  return true;
}

bool isLeapYear(int y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar, as
// QDate counts them for the years 1 to 9999.
qint64 daysSinceEpoch(int y, int m, int d) {
  y -= m <= 2;
  const int era = y / 400;  // y >= 0 here
  const int yearOfEra = y - era * 400;
  const int dayOfYear = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return qint64(era) * 146097 + dayOfEra - 719468;
}

// The form the service sends, "2025-03-14T09:26:53.000Z", read by hand:
// QDateTime::fromString costs several times more and most times are this.
// Returns false to hand anything unusual to Qt's own ISO reader.
bool parseCommonForm(QStringView text, std::optional<QDateTime>& out) {
  const qsizetype size = text.size();
  const char16_t* s = text.utf16();
  if (size < 19 || s[4] != u'-' || s[7] != u'-' || s[13] != u':' || s[16] != u':') return false;
  const char16_t sep = s[10];
  if (sep != u'T' && sep != u't' && sep != u' ') return false;
  int y, mo, d, h, mi, sec;
  if (!digits(s, 0, 4, y) || !digits(s, 5, 2, mo) || !digits(s, 8, 2, d) || !digits(s, 11, 2, h) ||
      !digits(s, 14, 2, mi) || !digits(s, 17, 2, sec))
    return false;
  if (h > 23 || mi > 59 || sec > 59) return false;
  // Year 0 does not exist for QDate; Qt's reader decides about it.
  static constexpr int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y < 1 || mo < 1 || mo > 12 || d < 1 ||
      d > kMonthDays[mo - 1] + (mo == 2 && isLeapYear(y) ? 1 : 0))
    return false;

  qsizetype i = 19;
  qint64 ms = 0;
  if (i < size && (s[i] == u'.' || s[i] == u',')) {
    ++i;
    const qsizetype start = i;
    qint64 nanos = 0;
    while (i < size && s[i] >= u'0' && s[i] <= u'9' && i - start < 9) {
      nanos = nanos * 10 + (s[i] - u'0');
      ++i;
    }
    const qsizetype n = i - start;
    if (n == 0 || (i < size && s[i] >= u'0' && s[i] <= u'9')) return false;
    for (qsizetype k = n; k < 9; ++k) nanos *= 10;
    ms = (nanos + 500000) / 1000000;  // rounded, as Qt's reader does
  }

  const qint64 wall =
      daysSinceEpoch(y, mo, d) * 86400000 + (h * 3600 + mi * 60 + sec) * qint64(1000) + ms;

  if (i == size) {
    // No zone: local wall-clock time.
    const QDateTime utcWall = QDateTime::fromMSecsSinceEpoch(wall, Qt::UTC);
    out = QDateTime(utcWall.date(), utcWall.time(), Qt::LocalTime);
    if (!out->isValid()) out.reset();
    return true;
  }
  qint64 offsetMs = 0;
  const char16_t z = s[i];
  if (z == u'Z' || z == u'z') {
    if (i + 1 != size) return false;
  } else if (z == u'+' || z == u'-') {
    // ±hh, ±hhmm or ±hh:mm
    int oh = 0, om = 0;
    const qsizetype rest = size - i - 1;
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

// toInteger answers its fallback for fractions and out-of-range values;
// two different fallbacks tell that apart from a real value.
template <class V>
std::optional<qint64> integral(const V& v) {
  if (!v.isDouble()) return std::nullopt;
  const qint64 a = v.toInteger(0);
  if (a == 0 && v.toInteger(1) == 1) return std::nullopt;
  return a;
}

}  // namespace

KeyTable::KeyTable(std::initializer_list<Key> keys) {
  Q_ASSERT(qsizetype(keys.size()) <= kMaxKeys);
  for (const Key& k : keys) {
    if (_size == kMaxKeys) break;
    _names[_size++] = k.text;
  }
  // Objects from QJsonDocument keep their keys sorted; walking the table in
  // that order matches most keys at the first try.
  std::array<qsizetype, kMaxKeys> order{};
  for (qsizetype i = 0; i < _size; ++i) order[i] = i;
  const auto text = [this](qsizetype i) {
    return std::string_view(_names[i].data(), std::size_t(_names[i].size()));
  };
  std::sort(order.begin(), order.begin() + _size,
            [&text](qsizetype a, qsizetype b) { return text(a) < text(b); });
  for (qsizetype i = 0; i < _size; ++i) {
    _sorted[i] = QCborValue(_names[order[i]]);
    _slotOfSorted[i] = order[i];
  }
}

qsizetype KeyTable::slotOf(QLatin1String key, qsizetype hint) const noexcept {
  for (qsizetype step = 0; step < _size; ++step) {
    qsizetype i = hint + step;
    if (i >= _size) i -= _size;
    if (_names[i] == key) return i;
  }
  return -1;
}

FieldReader::FieldReader(const QJsonObject& object, const KeyTable& keys)
    : _object(object), _keys(&keys) {
  const qsizetype n = keys._size;
  std::fill_n(_at.begin(), n, -1);
  // The CBOR view shares the object's data, entry for entry; its keys
  // compare by length first and then bytewise, without decoding.
  const QCborMap map = QCborMap::fromJsonObject(object);
  if (map.size() != object.size()) {
    _keys = nullptr;  // not the same entries after all: look every key up
    return;
  }
  qsizetype next = 0;     // where in the sorted table the next key usually is
  qsizetype skipped = 0;  // nulls passed since the last match, usually table keys as well
  qsizetype found = 0;
  qsizetype entry = 0;
  for (auto it = map.constBegin(), end = map.constEnd(); it != end && found < n; ++it, ++entry) {
    // A null reads as an absent key everywhere, so its key needs no matching.
    if (it.value().isNull()) {
      ++skipped;
      continue;
    }
    const QCborValue key = it.key();
    const qsizetype guess = (next + skipped) % n;
    skipped = 0;
    qsizetype match = -1;
    if (key == keys._sorted[guess]) {
      match = guess;
    } else {
      for (qsizetype step = 0; step < n; ++step) {
        qsizetype i = next + step;
        if (i >= n) i -= n;
        if (i != guess && key == keys._sorted[i]) {
          match = i;
          break;
        }
      }
    }
    if (match < 0) continue;  // a key the record does not read
    qsizetype& at = _at[keys._slotOfSorted[match]];
    if (at < 0) {
      at = entry;
      ++found;
    }
    next = match + 1 == n ? 0 : match + 1;
  }
}

std::optional<QDateTime> parseIsoTime(QStringView text) {
  std::optional<QDateTime> out;
  if (parseCommonForm(text, out)) return out;
  QDateTime t = QDateTime::fromString(text.toString(), Qt::ISODateWithMs);
  if (!t.isValid()) return std::nullopt;
  if (t.timeSpec() == Qt::OffsetFromUTC) t = t.toUTC();
  return t;
}

std::optional<qint64> asInt(const QJsonValue& v) { return integral(v); }
std::optional<qint64> asInt(QJsonValueConstRef v) { return integral(v); }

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

namespace {

// A QML value as a number: a number, or anything Qt reads as one (a text of
// digits); none for undefined and null.
std::optional<double> qmlNumber(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return std::nullopt;
  bool ok = false;
  const double d = v.toDouble(&ok);
  if (!ok) return std::nullopt;
  return d;
}

}  // namespace

std::optional<qint64> asId(double number, qint64 max) {
  // NaN fails every comparison, so the first test keeps it out.
  if (!(number >= 1) || number > double(max) || number != std::trunc(number)) return std::nullopt;
  return qint64(number);
}

std::optional<qint64> asId(const QJsonValue& v, qint64 max) {
  if (!v.isDouble()) return std::nullopt;
  return asId(v.toDouble(), max);
}

std::optional<qint64> asId(const QVariant& v, qint64 max) {
  const std::optional<double> d = qmlNumber(v);
  return d ? asId(*d, max) : std::nullopt;
}

std::optional<qint64> asWholeNumber(double number, qint64 min, qint64 max) {
  if (!std::isfinite(number)) return std::nullopt;
  const double whole = std::trunc(number);
  if (whole < double(min) || whole > double(max)) return std::nullopt;
  return qint64(whole);
}

std::optional<qint64> asWholeNumber(const QJsonValue& v, qint64 min, qint64 max) {
  if (!v.isDouble()) return std::nullopt;
  return asWholeNumber(v.toDouble(), min, max);
}

std::optional<qint64> asWholeNumber(const QVariant& v, qint64 min, qint64 max) {
  const std::optional<double> d = qmlNumber(v);
  return d ? asWholeNumber(*d, min, max) : std::nullopt;
}

std::optional<QJsonValueConstRef> FieldReader::getSlow(Key key) const {
  if (_keys) {
    const qsizetype slot = _keys->slotOf(key.text, _cursor);
    if (slot >= 0) return atSlot(slot);
  }
  const QJsonObject::const_iterator it = _object.constFind(key.text);
  if (it == _object.constEnd() || it->isNull()) return std::nullopt;
  return *it;
}

QJsonValue FieldReader::value(Key key) const {
  const std::optional<QJsonValueConstRef> v = get(key);
  if (!v) return QJsonValue(QJsonValue::Undefined);
  return QJsonValue(*v);
}

qint64 FieldReader::requiredInt(Key key) {
  const std::optional<QJsonValueConstRef> v = get(key);
  const std::optional<qint64> i = v ? asInt(*v) : std::nullopt;
  if (!i) {
    fail();
    return 0;
  }
  return *i;
}

QString FieldReader::requiredString(Key key, qsizetype maxUnits) {
  const std::optional<QJsonValueConstRef> v = get(key);
  if (!v || !v->isString()) {
    fail();
    return {};
  }
  return boundedText(v->toString(), maxUnits);
}

std::optional<qint64> FieldReader::optionalInt(Key key) {
  const std::optional<QJsonValueConstRef> v = get(key);
  if (!v) return std::nullopt;
  return asInt(*v);
}

qint64 FieldReader::intOr(Key key, qint64 fallback) { return optionalInt(key).value_or(fallback); }

std::optional<qint64> FieldReader::optionalCount(Key key) {
  const std::optional<QJsonValueConstRef> v = get(key);
  if (!v || !v->isDouble()) return std::nullopt;
  const double d = v->toDouble();
  // NaN fails the comparison; infinities and 1e300 are clamped.
  if (!(d > -1)) return std::nullopt;
  if (d >= double(kMaxCount)) return kMaxCount;
  return qint64(d);  // cut towards zero: -0.5 gives 0
}

qint64 FieldReader::countOr(Key key, qint64 fallback) { return optionalCount(key).value_or(fallback); }

std::optional<double> FieldReader::optionalNumber(Key key) {
  const std::optional<QJsonValueConstRef> v = get(key);
  if (!v || !v->isDouble()) return std::nullopt;
  const double d = v->toDouble();
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

std::optional<qint64> FieldReader::optionalWhole(Key key) {
  const std::optional<QJsonValueConstRef> v = get(key);
  if (!v) return std::nullopt;
  return asWholeNumber(QJsonValue(*v), 0, kMaxWhole);
}

std::optional<qint64> FieldReader::optionalId(Key key) {
  const std::optional<QJsonValueConstRef> v = get(key);
  if (!v) return std::nullopt;
  return asId(QJsonValue(*v));
}

std::optional<bool> FieldReader::optionalBool(Key key) {
  const std::optional<QJsonValueConstRef> v = get(key);
  if (!v || v->type() != QJsonValue::Bool) return std::nullopt;
  return v->toBool();
}

bool FieldReader::boolOr(Key key, bool fallback) { return optionalBool(key).value_or(fallback); }

std::optional<QString> FieldReader::optionalString(Key key, qsizetype maxUnits) {
  const std::optional<QJsonValueConstRef> v = get(key);
  if (!v || v->type() != QJsonValue::String) return std::nullopt;
  return boundedText(v->toString(), maxUnits);
}

QString FieldReader::stringOr(Key key, const QString& fallback, qsizetype maxUnits) {
  std::optional<QString> s = optionalString(key, maxUnits);
  return s ? std::move(*s) : fallback;
}

std::optional<QDateTime> FieldReader::lenientTime(Key key) {
  const std::optional<QJsonValueConstRef> v = get(key);
  if (!v || v->type() != QJsonValue::String) return std::nullopt;
  // No valid time is longer than this; a huge text is not worth parsing.
  const QString text = v->toString();
  if (text.size() > 64) return std::nullopt;
  return parseIsoTime(text);
}

std::optional<QJsonObject> FieldReader::optionalObject(Key key) {
  const std::optional<QJsonValueConstRef> v = get(key);
  if (!v || v->type() != QJsonValue::Object) return std::nullopt;
  return v->toObject();
}

std::optional<QJsonArray> FieldReader::optionalArray(Key key) {
  const std::optional<QJsonValueConstRef> v = get(key);
  if (!v || v->type() != QJsonValue::Array) return std::nullopt;
  return v->toArray();
}

QList<qint64> FieldReader::intList(Key key) {
  const std::optional<QJsonArray> array = optionalArray(key);
  if (!array) return {};
  QList<qint64> out;
  out.reserve(array->size());
  for (const QJsonValueConstRef v : *array)
    if (const std::optional<qint64> e = asInt(v)) out.append(*e);
  return out;
}

QString boundedText(QString text, qsizetype maxUnits) {
  if (maxUnits < 0 || text.size() <= maxUnits) return text;
  qsizetype cut = maxUnits;
  if (cut > 0 && text.at(cut - 1).isHighSurrogate() && text.at(cut).isLowSurrogate()) --cut;
  text.truncate(cut);
  return text;
}

}  // namespace zelvo::json
