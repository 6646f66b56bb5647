#pragma once

// What the programs that run the client against the in-process local service
// share (benchmarks, render_screen, tests): a secure store in memory and the
// REST client pointed at the service.
#include <QHash>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

#include "core/network/api_client.h"
#include "core/providers/platform_providers.h"
#include "core/providers/provider_container.h"
#include "core/storage/token_storage.h"
#include "local_service/local_service.h"
#include "zelvo/platform/secure_storage.h"

namespace zelvo::local_client {

// The session's store: in memory, gone with the process.
class MemorySecureStorage final : public platform::SecureStorage {
 public:
  QHash<QString, QString> values;

  QCoro::Task<std::optional<QString>> read(QString key) override {
    auto it = values.constFind(key);
    if (it == values.constEnd()) co_return std::nullopt;
    co_return *it;
  }
  QCoro::Task<void> write(QString key, QString value) override {
    values.insert(key, value);
    co_return;
  }
  QCoro::Task<void> remove(QString key) override {
    values.remove(key);
    co_return;
  }
};

// Points the container's REST client at the local service; receive, when
// given, replaces the client's receive time-out.
inline void useLocalService(ProviderContainer& container, const local_service::LocalService& service,
                            std::optional<std::chrono::milliseconds> receive = std::nullopt) {
  const QString base = service.baseUrl();
  container.overrideWith<ApiClient>(apiClientProvider, [base, receive](ProviderContainer& c) {
    auto client = std::make_shared<ApiClient>(c.readShared(tokenStorageProvider), base);
    if (receive) client->setReceiveTimeout(*receive);
    return client;
  });
}

// A store in memory for the container, holding a session of userId when one
// is given (0: nobody signed in), and the REST client on the local service.
inline std::shared_ptr<MemorySecureStorage> useLocalSession(ProviderContainer& container,
                                                            local_service::LocalService& service,
                                                            qint64 userId = 0) {
  auto store = std::make_shared<MemorySecureStorage>();
  if (userId > 0) store->values.insert(TokenStorage::kKey, service.state().issueToken(userId));
  container.overrideValue<platform::SecureStorage>(secureStorageProvider, store);
  useLocalService(container, service);
  return store;
}

}  // namespace zelvo::local_client
