#pragma once

#include <QCborValue>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1String>
#include <QList>
#include <QString>
#include <QStringView>
#include <QVariant>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <utility>

// Reading the service's JSON records. A record stands on its id alone: a
// required key (an id) that is missing, null or of another type fails the
// record; every other key that is absent, null, of another type or out of
// range takes its default, and a text longer than its bound is cut. A list
// skips the elements it cannot read and keeps the rest. Nothing here throws.
namespace zelvo::json {

// A key literal, compared against the object's keys without converting.
struct Key {
  template <std::size_t N>
  constexpr Key(const char (&s)[N]) noexcept : text(s, qsizetype(N - 1)) {}
  QLatin1String text;
};

// The keys one record reads. A FieldReader given the table finds all of them
// in one walk over the object: QJsonObject's own look-up decodes the stored
// keys character by character at every step of its search, which made the
// look-ups most of the cost of reading a record. Keys are plain ASCII.
class KeyTable {
 public:
  static constexpr qsizetype kMaxKeys = 32;  // later keys are looked up one by one

  KeyTable(std::initializer_list<Key> keys);
  KeyTable(const KeyTable&) = delete;
  KeyTable& operator=(const KeyTable&) = delete;

  qsizetype size() const noexcept { return _size; }

 private:
  friend class FieldReader;

  // The key's place in the table, searched from the hint on; -1 if absent.
  qsizetype slotOf(QLatin1String key, qsizetype hint) const noexcept;

  std::array<QLatin1String, kMaxKeys> _names{};  // in the order they are read
  // The same keys sorted as objects keep theirs, as CBOR texts to compare
  // with the objects' keys, each with its place in _names.
  std::array<QCborValue, kMaxKeys> _sorted{};
  std::array<qsizetype, kMaxKeys> _slotOfSorted{};
  qsizetype _size = 0;
};

// An ISO-8601 time: "Z" or an offset gives an instant (kept in UTC), no zone
// gives local time. Empty when the text is not a valid time.
std::optional<QDateTime> parseIsoTime(QStringView text);

// An integral JSON number within 64 bits; empty for anything else.
std::optional<qint64> asInt(const QJsonValue& v);
std::optional<qint64> asInt(QJsonValueConstRef v);

// Any JSON number cut towards zero (clamped to 64 bits); empty for non-numbers.
std::optional<qint64> asTruncatedNumber(const QJsonValue& v);

// Ids and counts as JSON and QML numbers carry them. Both are doubles, which
// hold every whole number only up to 2^53; nothing past that is taken as one.
inline constexpr qint64 kMaxWhole = 9'007'199'254'740'992;

// Counts (unread messages, votes, views, reactions) are kept within what a
// 32-bit integer holds, which is what QML's int carries; sums of them stay
// far from 64-bit overflow.
inline constexpr qint64 kMaxCount = 2'147'483'647;

// Bounds of texts read from records, in UTF-16 units: a one-line text (a
// name, a title, a link) and a long one (a message body, a description).
// Views cut what they show much shorter; these keep a record's memory sane.
inline constexpr qsizetype kMaxLineUnits = 8192;
inline constexpr qsizetype kMaxTextUnits = 1 << 20;

// The text cut to at most maxUnits, never inside a surrogate pair.
QString boundedText(QString text, qsizetype maxUnits);

// An id (or any count that must be positive): a whole number from 1 to max.
// A fraction, zero, a negative, anything larger and anything not a number
// give none. From QML a text that reads as such a number counts as well.
// Bounds lie within ±kMaxWhole.
std::optional<qint64> asId(double number, qint64 max = kMaxWhole);
std::optional<qint64> asId(const QJsonValue& v, qint64 max = kMaxWhole);
std::optional<qint64> asId(const QVariant& v, qint64 max = kMaxWhole);

// A number taken as a whole number: a fraction is cut towards zero, and the
// result is kept when it lies within min and max. Infinities, NaN and
// anything not a number give none; from QML, as with ids, so does null.
std::optional<qint64> asWholeNumber(double number, qint64 min = -kMaxWhole, qint64 max = kMaxWhole);
std::optional<qint64> asWholeNumber(const QJsonValue& v, qint64 min = -kMaxWhole, qint64 max = kMaxWhole);
std::optional<qint64> asWholeNumber(const QVariant& v, qint64 min = -kMaxWhole, qint64 max = kMaxWhole);

// Reads one record's fields. Only a required read can fail the record; the
// first failure turns every later read into a no-op, so a fromJson reads
// straight through and checks ok() once. Optional reads never fail it.
class FieldReader {
 public:
  // Each read looks its key up in the object.
  explicit FieldReader(const QJsonObject& object) noexcept : _object(object) {}
  // Finds the table's keys in one walk first; keys outside it are looked up.
  FieldReader(const QJsonObject& object, const KeyTable& keys);

  bool ok() const noexcept { return _ok; }
  void fail() noexcept { _ok = false; }

  qint64 requiredInt(Key key);
  QString requiredString(Key key, qsizetype maxUnits = kMaxLineUnits);

  // Absent, null, another type or out of range: none (or the fallback).
  std::optional<qint64> optionalInt(Key key);  // an integral number within 64 bits
  qint64 intOr(Key key, qint64 fallback);
  // A count: a number from 0 on, a fraction cut, clamped to kMaxCount;
  // negative or not a number: none (or the fallback).
  std::optional<qint64> optionalCount(Key key);
  qint64 countOr(Key key, qint64 fallback = 0);
  // A finite number; none for anything else (1e300 is finite: bound it).
  std::optional<double> optionalNumber(Key key);
  // A size or amount from 0 to kMaxWhole, a fraction cut; none otherwise.
  std::optional<qint64> optionalWhole(Key key);
  // An id as asId() reads one.
  std::optional<qint64> optionalId(Key key);
  bool boolOr(Key key, bool fallback);
  std::optional<bool> optionalBool(Key key);
  // Cut to maxUnits.
  std::optional<QString> optionalString(Key key, qsizetype maxUnits = kMaxLineUnits);
  QString stringOr(Key key, const QString& fallback = {}, qsizetype maxUnits = kMaxLineUnits);
  std::optional<QDateTime> lenientTime(Key key);  // bad text gives none
  std::optional<QJsonObject> optionalObject(Key key);
  QList<qint64> intList(Key key);  // elements that are not integral are skipped

  // The raw value, for fields with rules of their own; Undefined when the key
  // is absent or null, and once failed.
  QJsonValue value(Key key) const;

  // Validated and dropped: fails the record like the required read.
  void checkInt(Key key) { (void)requiredInt(key); }

  // A nested record: none when absent, null, not an object or unreadable.
  template <class T>
  std::optional<T> optionalRecord(Key key) {
    std::optional<QJsonObject> o = optionalObject(key);
    if (!o) return std::nullopt;
    return T::fromJson(*o);
  }

  // A list of nested records: the elements that read; empty when absent,
  // null or not a list.
  template <class T>
  QList<T> recordList(Key key);

 private:
  // The value under the key without copying it; none when the key is absent
  // or null (every field reads the two alike), or the record has failed.
  std::optional<QJsonValueConstRef> get(Key key) const {
    if (!_ok) return std::nullopt;
    // Records read their keys in table order, and with the table's own
    // literals, so the next slot is nearly always the one.
    if (_keys && _cursor < _keys->_size && _keys->_names[_cursor].data() == key.text.data() &&
        _keys->_names[_cursor].size() == key.text.size())
      return atSlot(_cursor);
    return getSlow(key);
  }
  std::optional<QJsonValueConstRef> atSlot(qsizetype slot) const {
    _cursor = slot + 1;
    const qsizetype at = _at[slot];
    if (at < 0) return std::nullopt;
    return *QJsonObject::const_iterator(&_object, at);
  }
  std::optional<QJsonValueConstRef> getSlow(Key key) const;
  std::optional<QJsonArray> optionalArray(Key key);

  const QJsonObject& _object;
  const KeyTable* _keys = nullptr;
  mutable qsizetype _cursor = 0;                  // where the next read's key usually is
  std::array<qsizetype, KeyTable::kMaxKeys> _at;  // entry of each table key, -1 if absent
  bool _ok = true;
};

// The elements that are objects and read; the others are skipped.
template <class T>
QList<T> recordsFromJson(const QJsonArray& array) {
  QList<T> out;
  out.reserve(array.size());
  for (const QJsonValueConstRef v : array) {
    if (!v.isObject()) continue;
    std::optional<T> r = T::fromJson(v.toObject());
    if (r) out.append(std::move(*r));
  }
  return out;
}

template <class T>
QList<T> FieldReader::recordList(Key key) {
  const std::optional<QJsonArray> array = optionalArray(key);
  if (!array) return {};
  return recordsFromJson<T>(*array);
}

}  // namespace zelvo::json
