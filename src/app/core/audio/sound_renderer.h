#pragma once

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QString>
#include <QThread>
#include <functional>

namespace zelvo {

// The one worker thread that synthesises sounds, so the UI thread never does.
// Only the id goes to the worker and only the bytes come back; the future
// completes on whatever thread awaits it. A render that never ran (the
// renderer went away first) completes with a PlatformError.
class SoundRenderer {
 public:
  using RenderFunction = std::function<QByteArray(const QString& id)>;

  explicit SoundRenderer(RenderFunction render);
  ~SoundRenderer();
  SoundRenderer(const SoundRenderer&) = delete;
  SoundRenderer& operator=(const SoundRenderer&) = delete;

  QFuture<QByteArray> render(const QString& id);

  // The thread renders run on (tests and benchmarks check it is not theirs).
  const QThread* thread() const { return &_thread; }

 private:
  RenderFunction _render;
  QThread _thread;
  QObject* _worker;  // lives on _thread
};

}  // namespace zelvo
