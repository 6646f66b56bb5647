/*
 * Keeps secrets in a hash that tests can fill and inspect directly.
 */
#pragma once

#include <QHash>
#include <QString>

#include "zelvo/platform/platform_error.h"
#include "zelvo/platform/secure_storage.h"

namespace zelvo::test {

// An in-memory secure store; failures and silence can be switched on.
class FakeSecureStorage final : public platform::SecureStorage {
 public:
  QHash<QString, QString> values;
  bool failReads = false;
  bool failWrites = false;
  int writes = 0;

  QCoro::Task<std::optional<QString>> read(QString key) override {
    // Thrown inside a coroutine, so the error reaches the caller when it awaits the task, not at
    // the call itself.
    if (failReads) throw platform::PlatformError("read failed");
    auto it = values.constFind(key);
    // A missing key gives no value, which differs from a stored empty string.
    if (it == values.constEnd()) co_return std::nullopt;
    co_return *it;
  }
  QCoro::Task<void> write(QString key, QString value) override {
    // Counts attempts, refused ones included; removals are not counted, though failWrites refuses
    // them too.
    ++writes;
    if (failWrites) throw platform::PlatformError("write failed");
    values.insert(key, value);
    co_return;
  }
  QCoro::Task<void> remove(QString key) override {
    if (failWrites) throw platform::PlatformError("remove failed");
    values.remove(key);
    co_return;
  }
};

}  // namespace zelvo::test
