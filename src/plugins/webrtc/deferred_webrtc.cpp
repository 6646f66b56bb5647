/*
 * Stands in for the real WebRTC implementation, which lives in a separate library loaded on first
 * use. Calls go through media(), which loads the library once and remembers the outcome, or
 * through required(), which turns a missing library into a PlatformError. Queries and settings
 * tolerate its absence; creating connections, streams, renderers or captures does not.
 */
#include "webrtc/deferred_webrtc.h"

#include <QFileInfo>
#include <QLibrary>
#include <mutex>

#if defined(__linux__) || defined(__APPLE__)
#include <dlfcn.h>
#endif

#include "webrtc/media_library.h"
#include "zelvo/platform/platform_error.h"

namespace zelvo::webrtc {

using namespace platform;

namespace {

#if defined(_WIN32)
constexpr auto kMediaLibraryFile = "zelvo_webrtc_media.dll";
#else
constexpr auto kMediaLibraryFile = "libzelvo_webrtc_media.so";
#endif

// One lock for all instances, so two threads cannot both run the first load.
std::mutex g_openLock;

}  // namespace

QString DeferredWebRtc::defaultLibraryPath() {
#if defined(__linux__) || defined(__APPLE__)
  // Beside this plug-in, wherever the program or a test loaded it from.
  Dl_info info{};
  // Looks up the module that contains this very function. If that is /opt/app/plugins/a.so, the
  // result is /opt/app/plugins/libzelvo_webrtc_media.so.
  if (dladdr(reinterpret_cast<void*>(&DeferredWebRtc::defaultLibraryPath), &info) && info.dli_fname)
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath() + QLatin1Char('/') +
           QLatin1String(kMediaLibraryFile);
#endif
  // A bare file name leaves the search to the system's library loader.
  return QLatin1String(kMediaLibraryFile);
}

DeferredWebRtc::DeferredWebRtc(QString libraryPath)
    : _libraryPath(libraryPath.isEmpty() ? defaultLibraryPath() : std::move(libraryPath)) {}

WebRtc* DeferredWebRtc::media() const {
  std::lock_guard lock(g_openLock);
  if (_tried) return _media.get();
  // Set before the attempt, so that a failure is final for this object: later calls get null at
  // once and _error keeps the reason.
  _tried = true;
  // Never unloaded: the stack's objects and GStreamer's threads outlive any
  // one use of it.
  QLibrary library(_libraryPath);
  if (!library.load()) {
    _error = library.errorString();
    return nullptr;
  }
  // The cast is unchecked: the library's entry point must really have this signature.
  auto create = reinterpret_cast<ZelvoWebRtcMediaCreateFn>(library.resolve(ZELVO_WEBRTC_MEDIA_ENTRY));
  if (!create) {
    _error = QStringLiteral("%1 has no entry point %2").arg(_libraryPath, QLatin1String(ZELVO_WEBRTC_MEDIA_ENTRY));
    return nullptr;
  }
  _media.reset(create());
  return _media.get();
}

WebRtc& DeferredWebRtc::required() const {
  if (WebRtc* m = media()) return *m;
  throw PlatformError("the media stack is not available: " + _error.toStdString());
}

// Even this question triggers the load when it is the first call.
bool DeferredWebRtc::isAvailable() const {
  WebRtc* m = media();
  return m && m->isAvailable();
}

QString DeferredWebRtc::backendDescription() const {
  if (WebRtc* m = media()) return m->backendDescription();
  return QStringLiteral("no media library (%1)").arg(_error);
}

WebRtcSettings DeferredWebRtc::settings() const {
  if (WebRtc* m = media()) return m->settings();
  return {};
}

// Without the library the settings are dropped, and settings() goes on returning default values.
void DeferredWebRtc::setSettings(WebRtcSettings settings) {
  if (WebRtc* m = media()) m->setSettings(std::move(settings));
}

// Being a coroutine, it delivers the error from required() when awaited; createLocalStream and
// createRenderer throw it directly at the call.
QCoro::Task<std::shared_ptr<PeerConnection>> DeferredWebRtc::createPeerConnection(RtcConfiguration configuration) {
  WebRtc& m = required();
  co_return co_await m.createPeerConnection(std::move(configuration));
}

StreamPtr DeferredWebRtc::createLocalStream(QString label) { return required().createLocalStream(std::move(label)); }

QCoro::Task<StreamPtr> DeferredWebRtc::getUserMedia(MediaConstraints constraints) {
  WebRtc& m = required();
  co_return co_await m.getUserMedia(std::move(constraints));
}

QCoro::Task<StreamPtr> DeferredWebRtc::getDisplayMedia(MediaConstraints constraints) {
  WebRtc& m = required();
  co_return co_await m.getDisplayMedia(std::move(constraints));
}

QCoro::Task<QList<DesktopSource>> DeferredWebRtc::getDesktopSources(QList<DesktopSourceKind> kinds, QSize thumbnailSize) {
  WebRtc& m = required();
  co_return co_await m.getDesktopSources(std::move(kinds), thumbnailSize);
}

RendererPtr DeferredWebRtc::createRenderer() { return required().createRenderer(); }

}  // namespace zelvo::webrtc
