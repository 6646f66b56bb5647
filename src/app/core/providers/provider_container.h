#pragma once

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace zelvo {

class ProviderContainer;

// How long a provider's value lives: the whole run, or the signed-in session
// (dropped whole when the session ends, so nothing of one user reaches the next).
enum class ProviderScope { App, Session };

template <class T>
struct Provider {
  const char* name;
  ProviderScope scope;
  std::function<std::shared_ptr<T>(ProviderContainer&)> create;
};

// A provider per key (a conversation id, a query text…).
template <class T, class Key>
struct ProviderFamily {
  const char* name;
  ProviderScope scope;
  std::function<std::shared_ptr<T>(ProviderContainer&, const Key&)> create;
};

// Named providers, created lazily on first read and cached; overridable in
// tests. The container lives as long as the application.
class ProviderContainer {
 public:
  ProviderContainer() = default;
  ~ProviderContainer() {
    // Handles go null first: a request its values abort on their way out
    // resumes callers that must find no container, not a half-cleared one.
    _lifetime.reset();
    clear();
  }
  ProviderContainer(const ProviderContainer&) = delete;
  ProviderContainer& operator=(const ProviderContainer&) = delete;

  template <class T>
  T& read(const Provider<T>& provider) {
    return *readShared(provider);
  }

  template <class T>
  std::shared_ptr<T> readShared(const Provider<T>& provider) {
    const QString key = QString::fromLatin1(provider.name);
    if (auto* entry = find(key)) return std::static_pointer_cast<T>(entry->value);
    std::shared_ptr<T> value;
    auto o = _overrides.find(key);
    if (o != _overrides.end()) value = std::static_pointer_cast<T>(o->second(*this));
    else value = provider.create(*this);
    store(key, provider.scope, value);
    return value;
  }

  template <class T, class Key>
  T& read(const ProviderFamily<T, Key>& family, const Key& arg) {
    return *readShared(family, arg);
  }

  template <class T, class Key>
  std::shared_ptr<T> readShared(const ProviderFamily<T, Key>& family, const Key& arg) {
    const QString key = QString::fromLatin1(family.name) + QLatin1Char('#') + keyText(arg);
    if (auto* entry = find(key)) return std::static_pointer_cast<T>(entry->value);
    std::shared_ptr<T> value = family.create(*this, arg);
    store(key, family.scope, value);
    return value;
  }

  template <class T>
  bool exists(const Provider<T>& provider) const {
    return findConst(QString::fromLatin1(provider.name)) != nullptr;
  }

  // Replaces what a provider creates (tests); applies to the next creation.
  template <class T>
  void overrideWith(const Provider<T>& provider, std::function<std::shared_ptr<T>(ProviderContainer&)> create) {
    _overrides[QString::fromLatin1(provider.name)] = [create](ProviderContainer& c) {
      return std::static_pointer_cast<void>(create(c));
    };
  }

  template <class T>
  void overrideValue(const Provider<T>& provider, std::shared_ptr<T> value) {
    overrideWith<T>(provider, [value](ProviderContainer&) { return value; });
  }

  // Drops one cached value; the next read creates it again.
  template <class T>
  void invalidate(const Provider<T>& provider) {
    release(QString::fromLatin1(provider.name));
  }
  template <class T, class Key>
  void invalidate(const ProviderFamily<T, Key>& family, const Key& arg) {
    release(QString::fromLatin1(family.name) + QLatin1Char('#') + keyText(arg));
  }

  // Drops every session-scoped value, newest first.
  void dropSession() {
    for (auto it = _entries.rbegin(); it != _entries.rend();) {
      if (it->scope == ProviderScope::Session) {
        auto keep = it->value;  // destroy outside the vector's bookkeeping
        it = decltype(it)(_entries.erase(std::next(it).base()));
        keep.reset();
      } else {
        ++it;
      }
    }
  }

  // The container as a callback holds it: a request still under way can keep
  // the value it settles for (and that value's callbacks) beyond the
  // container, so the callback asks for it and finds null once it has gone.
  class Ref {
   public:
    ProviderContainer* get() const { return _alive.expired() ? nullptr : _container; }

   private:
    friend class ProviderContainer;
    Ref(ProviderContainer* container, std::weak_ptr<const void> alive)
        : _container(container), _alive(std::move(alive)) {}
    ProviderContainer* _container;
    std::weak_ptr<const void> _alive;
  };
  Ref ref() { return Ref(this, _lifetime); }

  void clear() {
    while (!_entries.empty()) {
      auto keep = _entries.back().value;
      _entries.pop_back();
      keep.reset();
    }
  }

 private:
  std::shared_ptr<const void> _lifetime = std::make_shared<char>(0);

  struct Entry {
    QString key;
    ProviderScope scope;
    std::shared_ptr<void> value;
  };

  static QString keyText(const QString& k) { return k; }
  template <class K>
  static QString keyText(const K& k) {
    return QString::number(k);
  }

  Entry* find(const QString& key) {
    for (auto& e : _entries)
      if (e.key == key) return &e;
    return nullptr;
  }
  const Entry* findConst(const QString& key) const {
    for (const auto& e : _entries)
      if (e.key == key) return &e;
    return nullptr;
  }
  void store(const QString& key, ProviderScope scope, std::shared_ptr<void> value) {
    _entries.push_back(Entry{key, scope, std::move(value)});
  }
  void release(const QString& key) {
    for (auto it = _entries.begin(); it != _entries.end(); ++it) {
      if (it->key == key) {
        auto keep = it->value;
        _entries.erase(it);
        return;
      }
    }
  }

  // Creation order is kept so that teardown runs newest first.
  std::vector<Entry> _entries;
  std::map<QString, std::function<std::shared_ptr<void>(ProviderContainer&)>> _overrides;
};

}  // namespace zelvo
