#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1String>
#include <QList>
#include <QString>
#include <QStringView>
#include <cstddef>
#include <optional>
#include <utility>

// Strict reading of the service's JSON records: a required key that is
// missing, null or of another type, or an optional key present with another
// type, fails the whole record; absent or null optional keys take their
// default. Nothing here throws.
namespace zelvo::json {

// A key literal, compared against the object's keys without converting.
struct Key {
  template <std::size_t N>
  constexpr Key(const char (&s)[N]) noexcept : text(s, qsizetype(N - 1)) {}
  QLatin1String text;
};

// An ISO-8601 time: "Z" or an offset gives an instant (kept in UTC), no zone
// gives local time. Empty when the text is not a valid time.
std::optional<QDateTime> parseIsoTime(QStringView text);

// An integral JSON number within 64 bits; empty for anything else.
std::optional<qint64> asInt(const QJsonValue& v);

// Any JSON number cut towards zero (clamped to 64 bits); empty for non-numbers.
std::optional<qint64> asTruncatedNumber(const QJsonValue& v);

// Reads one record's fields; the first type error turns every later read
// into a no-op, so a fromJson reads straight through and checks ok() once.
class FieldReader {
 public:
  explicit FieldReader(const QJsonObject& object) noexcept : _object(object) {}

  bool ok() const noexcept { return _ok; }
  void fail() noexcept { _ok = false; }

  qint64 requiredInt(Key key);
  QString requiredString(Key key);
  QDateTime requiredTime(Key key);  // strict: invalid text fails

  std::optional<qint64> optionalInt(Key key);
  qint64 intOr(Key key, qint64 fallback);
  bool boolOr(Key key, bool fallback);
  std::optional<bool> optionalBool(Key key);
  std::optional<QString> optionalString(Key key);
  QString stringOr(Key key, const QString& fallback = {});
  std::optional<QDateTime> lenientTime(Key key);  // bad text gives none
  std::optional<QJsonObject> optionalObject(Key key);
  QList<qint64> intList(Key key);

  // The raw value, for fields with rules of their own; Undefined once failed.
  QJsonValue value(Key key) const { return get(key); }

  // Validated and dropped.
  void checkInt(Key key) { (void)requiredInt(key); }
  void checkOptionalInt(Key key) { (void)optionalInt(key); }
  void checkOptionalString(Key key) { (void)optionalString(key); }

  // A nested record: absent or null gives none, anything else must parse.
  template <class T>
  std::optional<T> optionalRecord(Key key) {
    std::optional<QJsonObject> o = optionalObject(key);
    if (!o) return std::nullopt;
    std::optional<T> r = T::fromJson(*o);
    if (!r) fail();
    return r;
  }

  // A list of nested records: absent or null gives an empty list.
  template <class T>
  QList<T> recordList(Key key);

 private:
  QJsonValue get(Key key) const;

  const QJsonObject& _object;
  bool _ok = true;
};

// Every element must be an object that parses; one bad element fails all.
template <class T>
std::optional<QList<T>> recordsFromJson(const QJsonArray& array) {
  QList<T> out;
  out.reserve(array.size());
  for (qsizetype i = 0, n = array.size(); i < n; ++i) {
    const QJsonValue v = array.at(i);
    if (!v.isObject()) return std::nullopt;
    std::optional<T> r = T::fromJson(v.toObject());
    if (!r) return std::nullopt;
    out.append(std::move(*r));
  }
  return out;
}

template <class T>
QList<T> FieldReader::recordList(Key key) {
  const QJsonValue v = get(key);
  if (v.isUndefined() || v.isNull()) return {};
  if (!v.isArray()) {
    fail();
    return {};
  }
  std::optional<QList<T>> list = recordsFromJson<T>(v.toArray());
  if (!list) {
    fail();
    return {};
  }
  return std::move(*list);
}

}  // namespace zelvo::json
