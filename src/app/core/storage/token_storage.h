#pragma once

#include <QMutex>
#include <QObject>
#include <QString>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/providers/provider_container.h"
#include "zelvo/platform/secure_storage.h"

namespace zelvo {

// The token as this run last read, wrote or cleared it. Safe to read from any
// thread (the QML image loader reads it off the UI thread).
class CachedToken {
 public:
  std::optional<QString> value() const {
    QMutexLocker lock(&_mutex);
    return _value;
  }
  // Changes on every write and clear (not on reads), so holders of per-user
  // caches can tell that the session changed.
  quint64 generation() const { return _generation.load(); }

 private:
  friend class TokenStorage;
  void set(std::optional<QString> value, bool bump) {
    QMutexLocker lock(&_mutex);
    _value = std::move(value);
    if (bump) ++_generation;
  }

  mutable QMutex _mutex;
  std::optional<QString> _value;
  std::atomic<quint64> _generation{0};
};

// The bearer token in the secure store, with a copy in memory so requests do
// not go to the store each time. Every store operation has a bounded wait: a
// store that never answers counts as a failed one.
class TokenStorage : public QObject {
  Q_OBJECT
 public:
  static constexpr const char* kKey = "sanctum_token";

  explicit TokenStorage(std::shared_ptr<platform::SecureStorage> store, QObject* parent = nullptr);

  // The cached token, else the stored one; nothing when none is stored or the
  // store failed (the failure is not reported).
  QCoro::Task<std::optional<QString>> read();
  // Throws PlatformError when the store fails; the token is then not kept in
  // memory either.
  QCoro::Task<void> write(QString token);
  // Writes the token as write() does, except that a store that fails or does
  // not answer leaves the token in memory for this run: false then, and the
  // next start finds none. Never throws.
  QCoro::Task<bool> keep(QString token);
  // Forgets the token at once, then deletes it; throws PlatformError when the
  // store fails.
  QCoro::Task<void> clear();

  std::optional<QString> cachedToken() const { return _cached->value(); }
  std::shared_ptr<const CachedToken> cache() const { return _cached; }

  void setStoreTimeout(std::chrono::milliseconds timeout) { _storeTimeout = timeout; }

 signals:
  // The cached token changed (written, cleared, or found by a read).
  void tokenChanged();

 private:
  void setCached(std::optional<QString> token, bool bump);

  std::shared_ptr<platform::SecureStorage> _store;
  std::shared_ptr<CachedToken> _cached = std::make_shared<CachedToken>();
  std::chrono::milliseconds _storeTimeout{12000};
};

extern const Provider<TokenStorage> tokenStorageProvider;

}  // namespace zelvo
