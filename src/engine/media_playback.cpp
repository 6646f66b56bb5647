/*
 * Default voice-message operations, which fail with PlatformError unless a back end overrides
 * them.
 */
#include "zelvo/platform/audio_player.h"
#include "zelvo/platform/platform_error.h"

namespace zelvo::platform {

namespace {
[[noreturn]] void unsupported() { throw PlatformError("this audio back end cannot play voice messages"); }
}  // namespace

QCoro::Task<void> AudioPlayback::setUrl(QString url, QMap<QString, QString> headers) {
  (void)url;
  (void)headers;
  unsupported();
  // Never reached, but makes this a coroutine: the exception is stored in the task and rethrown at
  // co_await.
  co_return;
}

QCoro::Task<void> AudioPlayback::setFile(QString path) {
  (void)path;
  unsupported();
  co_return;
}

QCoro::Task<void> AudioPlayback::start() {
  unsupported();
  co_return;
}

}  // namespace zelvo::platform
