#include "core/audio/sound_renderer.h"

#include <QPromise>
#include <exception>
#include <memory>

#include "zelvo/platform/platform_error.h"

namespace zelvo {

namespace {

// Completes the future whatever happens to the job: with the bytes, with the
// render's exception, or with an error when the job is dropped unrun.
struct RenderJob {
  QPromise<QByteArray> promise;
  bool done = false;

  RenderJob() { promise.start(); }
  ~RenderJob() {
    if (!done) {
      promise.setException(std::make_exception_ptr(platform::PlatformError("the sound renderer stopped")));
      promise.finish();
    }
  }
  void run(const SoundRenderer::RenderFunction& render, const QString& id) {
    try {
      promise.addResult(render(id));
    } catch (...) {
      promise.setException(std::current_exception());
    }
    promise.finish();
    done = true;
  }
};

}  // namespace

SoundRenderer::SoundRenderer(RenderFunction render) : _render(std::move(render)), _worker(new QObject) {
  _thread.setObjectName(QStringLiteral("zelvo-sound"));
  _worker->moveToThread(&_thread);
  _thread.start();
}

SoundRenderer::~SoundRenderer() {
  _thread.quit();
  _thread.wait();
  // Jobs still queued are dropped with the worker and fail their futures.
  delete _worker;
}

QFuture<QByteArray> SoundRenderer::render(const QString& id) {
  auto job = std::make_shared<RenderJob>();
  QFuture<QByteArray> future = job->promise.future();
  RenderFunction render = _render;
  QMetaObject::invokeMethod(
      _worker, [job, render, id] { job->run(render, id); }, Qt::QueuedConnection);
  return future;
}

}  // namespace zelvo
