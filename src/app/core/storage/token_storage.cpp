/*
 * Keeps one token in memory and in the secure store, and settles which copy counts when operations
 * overlap. Changes go to memory first and then to the store, with each store call limited by
 * boundedWait(). The token may change during such a wait, so read() and write() check the cache's
 * generation before they touch it again.
 */
#include "core/storage/token_storage.h"

#include <QPointer>

#include "core/providers/platform_providers.h"
#include "core/storage/bounded_wait.h"
#include "zelvo/platform/platform_error.h"

namespace zelvo {

const Provider<TokenStorage> tokenStorageProvider{
    "tokenStorageProvider", ProviderScope::App,
    [](ProviderContainer& c) { return std::make_shared<TokenStorage>(c.readShared(secureStorageProvider)); }};

TokenStorage::TokenStorage(std::shared_ptr<platform::SecureStorage> store, QObject* parent)
    : QObject(parent), _store(std::move(store)) {}

// The comparison needs the old value, so it precedes set(). The signal comes after set() has
// released its mutex, so a slot can read the new token without deadlock.
void TokenStorage::setCached(std::optional<QString> token, bool bump) {
  const bool changed = token != _cached->value();
  _cached->set(std::move(token), bump);
  if (changed) emit tokenChanged();
}

QCoro::Task<std::optional<QString>> TokenStorage::read() {
  if (auto token = _cached->value()) co_return token;
  if (!_store) co_return std::nullopt;
  QPointer<TokenStorage> self(this);
  const quint64 generation = _cached->generation();
  const auto limit = _storeTimeout;
  auto store = _store;  // kept alive across the wait
  std::optional<QString> found;
  bool ok = false;
  try {
    auto result = co_await detail::boundedWait(store->read(QString::fromLatin1(kKey)), limit);
    if (result) {
      found = std::move(*result);
      ok = true;
    }
  } catch (const std::exception&) {
    // A store that cannot be read counts as one without a token.
  }
  if (!self) co_return found;
  // A write or clear during the read is newer than what the store had.
  if (_cached->generation() != generation) co_return _cached->value();
  if (found && found->isEmpty()) found.reset();
  // No bump, as finding the stored token is not a new session. A failed read caches nothing, so
  // the next read() asks the store again.
  setCached(ok ? found : std::nullopt, false);
  co_return found;
}

QCoro::Task<void> TokenStorage::write(QString token) {
  QPointer<TokenStorage> self(this);
  setCached(token, true);
  // Taken after this call's own bump. If that made it 5 and a second write makes it 6, a failure
  // here leaves the newer token alone.
  const quint64 generation = _cached->generation();
  auto cached = _cached;
  auto store = _store;
  std::exception_ptr failure;
  try {
    if (!store) throw platform::PlatformError("no secure store");
    auto done = co_await detail::boundedWait(store->write(QString::fromLatin1(kKey), token), _storeTimeout);
    if (!done) throw platform::PlatformError("the secure store did not answer");
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  // A token the store does not hold must not be used either.
  if (self && cached->generation() == generation) self->setCached(std::nullopt, true);
  std::rethrow_exception(failure);
}

QCoro::Task<bool> TokenStorage::keep(QString token) {
  // In memory first, and it stays there whatever the store does.
  setCached(token, true);
  // Nothing after the wait touches this object, so no QPointer is needed.
  auto store = _store;
  if (!store) co_return false;
  try {
    auto done = co_await detail::boundedWait(store->write(QString::fromLatin1(kKey), token), _storeTimeout);
    co_return done.has_value();
  } catch (...) {
    co_return false;
  }
}

QCoro::Task<void> TokenStorage::clear() {
  // The bump makes a read() already waiting on the store return the cached value instead of
  // putting the old token back.
  setCached(std::nullopt, true);
  auto store = _store;
  if (!store) co_return;
  auto done = co_await detail::boundedWait(store->remove(QString::fromLatin1(kKey)), _storeTimeout);
  if (!done) throw platform::PlatformError("the secure store did not answer");
}

}  // namespace zelvo
