#pragma once

#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace zelvo::platform {

// A key-value store encrypted for the current user. Every operation either
// completes or throws PlatformError; none hangs past its bounded wait.
class SecureStorage {
 public:
  static constexpr const char* kServiceId = "zelvo.secure_storage";
  virtual ~SecureStorage() = default;

  virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
  virtual QCoro::Task<void> write(QString key, QString value) = 0;
  virtual QCoro::Task<void> remove(QString key) = 0;
};

}  // namespace zelvo::platform
