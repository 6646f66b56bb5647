#pragma once

#include <memory>
#include <optional>
#include <utility>

namespace zelvo {

// An optional, read-only part of a record, held once on the heap and shared
// by every copy of the record: for large parts most records lack (a contact
// card, a poll, a link preview), so a long list of records stays small and
// copying one costs a reference count. Reads like std::optional.
template <class T>
class SharedOptional {
 public:
  SharedOptional() = default;
  SharedOptional(std::nullopt_t) {}
  SharedOptional(const T& value) : _value(std::make_shared<const T>(value)) {}
  SharedOptional(T&& value) : _value(std::make_shared<const T>(std::move(value))) {}
  SharedOptional(const std::optional<T>& value) {
    if (value) _value = std::make_shared<const T>(*value);
  }
  SharedOptional(std::optional<T>&& value) {
    if (value) _value = std::make_shared<const T>(std::move(*value));
  }

  bool has_value() const { return bool(_value); }
  explicit operator bool() const { return bool(_value); }
  const T& operator*() const { return *_value; }
  const T* operator->() const { return _value.get(); }
  void reset() { _value.reset(); }
  // Both copies of one part (or both absent): equal without looking inside.
  bool sharesWith(const SharedOptional& other) const { return _value == other._value; }

 private:
  std::shared_ptr<const T> _value;
};

}  // namespace zelvo
