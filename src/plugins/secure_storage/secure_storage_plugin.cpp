/*
 * Stores secrets in the system keychain, one asynchronous job per read, write or removal. Each
 * operation configures a job, lets finishes() wait for it for a limited time, and then looks at
 * the job's error. Ownership of the job depends on that wait: a finished job belongs to the
 * operation, a late one cleans up after itself.
 */
#include "secure_storage/secure_storage_plugin.h"

#include <qt6keychain/keychain.h>

#include <qcoro/qcorosignal.h>

#include "zelvo/engine/engine.h"
#include "zelvo/platform/platform_error.h"
#include "zelvo/platform/secure_storage.h"

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kOperationWait{10000};

// Starts a job and waits for it at most `wait`. A job that outlives its wait
// is left to finish and delete itself; the caller gets an error at once.
QCoro::Task<bool> finishes(QKeychain::Job* job, milliseconds wait) {
  // With auto-delete on, the job would schedule its own deletion on finishing, while the callers
  // still have to read its error and text from it.
  job->setAutoDelete(false);
  job->start();
  // An empty result means the time ran out before the signal came.
  const auto done = co_await qCoro(job, &QKeychain::Job::finished, wait);
  if (!done) {
    QObject::connect(job, &QKeychain::Job::finished, job, &QObject::deleteLater);
    co_return false;
  }
  co_return true;
}

std::string failureText(const char* what, QKeychain::Job* job) {
  return std::string(what) + ": " + job->errorString().toStdString();
}

class KeychainSecureStorage final : public zelvo::platform::SecureStorage {
 public:
  KeychainSecureStorage(QString service, milliseconds wait) : _service(std::move(service)), _wait(wait) {}

  QCoro::Task<std::optional<QString>> read(QString key) override {
    auto* job = new QKeychain::ReadPasswordJob(_service);
    job->setKey(key);
    // Without a usable keychain the job must fail rather than fall back to plain-text storage.
    job->setInsecureFallback(false);
    if (!co_await finishes(job, _wait)) throw zelvo::platform::PlatformError("the keychain did not answer");
    // Taken over only after the wait succeeded: on a timeout finishes() has already arranged the
    // deletion, and an owner here would delete a job still running.
    std::unique_ptr<QKeychain::ReadPasswordJob, Later> owner(job);
    // A key that was never stored is an ordinary answer, not an error.
    if (job->error() == QKeychain::EntryNotFound) co_return std::nullopt;
    if (job->error() != QKeychain::NoError) throw zelvo::platform::PlatformError(failureText("keychain read failed", job));
    co_return job->textData();
  }

  QCoro::Task<void> write(QString key, QString value) override {
    auto* job = new QKeychain::WritePasswordJob(_service);
    job->setKey(key);
    job->setInsecureFallback(false);
    job->setTextData(value);
    // A timeout does not prove that nothing was stored: the job goes on and may still write the
    // value.
    if (!co_await finishes(job, _wait)) throw zelvo::platform::PlatformError("the keychain did not answer");
    std::unique_ptr<QKeychain::WritePasswordJob, Later> owner(job);
    if (job->error() != QKeychain::NoError) throw zelvo::platform::PlatformError(failureText("keychain write failed", job));
  }

  QCoro::Task<void> remove(QString key) override {
    auto* job = new QKeychain::DeletePasswordJob(_service);
    job->setKey(key);
    job->setInsecureFallback(false);
    if (!co_await finishes(job, _wait)) throw zelvo::platform::PlatformError("the keychain did not answer");
    std::unique_ptr<QKeychain::DeletePasswordJob, Later> owner(job);
    // Nothing stored is what removing asks for.
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
      throw zelvo::platform::PlatformError(failureText("keychain delete failed", job));
  }

 private:
  // The coroutine can resume from inside the job's finished signal, so the job must outlive that
  // emission.
  struct Later {
    void operator()(QObject* o) const { o->deleteLater(); }
  };

  QString _service;
  milliseconds _wait;
};

}  // namespace

std::shared_ptr<zelvo::platform::SecureStorage> CreateKeychainSecureStorage(const QString& service,
                                                                            std::chrono::milliseconds wait) {
  return std::make_shared<KeychainSecureStorage>(service, wait);
}

void SecureStoragePluginRegisterWithRegistrar(zelvo::engine::PluginRegistrar* registrar) {
  registrar->services().publish<zelvo::platform::SecureStorage>(
      CreateKeychainSecureStorage(QStringLiteral("zelvo"), kOperationWait));
}
