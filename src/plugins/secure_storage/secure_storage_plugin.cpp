#include "secure_storage/secure_storage_plugin.h"

#include "zelvo/engine/engine.h"
#include "zelvo/platform/platform_error.h"
#include "zelvo/platform/secure_storage.h"

namespace {

// Placeholder until the keychain back end lands: every operation reports that
// the store is unavailable rather than pretending to keep a secret.
class UnavailableSecureStorage final : public zelvo::platform::SecureStorage {
 public:
  QCoro::Task<std::optional<QString>> read(QString) override {
    throw zelvo::platform::PlatformError("secure storage is not available");
    co_return std::nullopt;
  }
  QCoro::Task<void> write(QString, QString) override {
    throw zelvo::platform::PlatformError("secure storage is not available");
    co_return;
  }
  QCoro::Task<void> remove(QString) override {
    throw zelvo::platform::PlatformError("secure storage is not available");
    co_return;
  }
};

}  // namespace

void SecureStoragePluginRegisterWithRegistrar(zelvo::engine::PluginRegistrar* registrar) {
  registrar->services().publish<zelvo::platform::SecureStorage>(std::make_shared<UnavailableSecureStorage>());
}
