// Linked into every test program of a build under AddressSanitizer.
//
// Qt Quick's software scene graph (Qt 6.4) frees the texture it made for an
// image only at the sync of a frame after that image's texture factory goes.
// The last window's destructor purges the pixmap cache after the scene graph
// is invalidated, so the textures of pictures still cached then wait for a
// frame that never comes, and the render context is deleted at exit with
// them. At exit, while the GUI still works and before the scene graph's own
// clean-up, one more window purges the cache and a second draws one frame,
// which frees them. Textures whose images are still held then stay reported.
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QQuickWindow>

namespace {

void freeQueuedTextures() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
  delete new QQuickWindow;  // its destructor purges the pixmap cache
  QQuickWindow frame;
  frame.resize(1, 1);
  (void)frame.grabWindow();  // a frame's sync frees what the purge queued
}

// Post routines run in reverse order of their registration: this one has to
// come after the scene graph's, which registers when the first window does.
class AfterFirstWindow : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!done && qobject_cast<QQuickWindow*>(watched)) {
      done = true;
      qAddPostRoutine(freeQueuedTextures);
      QCoreApplication::instance()->removeEventFilter(this);
    }
    return QObject::eventFilter(watched, event);
  }
  bool done = false;
};

void watchForTheFirstWindow() {
  auto* watcher = new AfterFirstWindow;
  watcher->setParent(QCoreApplication::instance());
  QCoreApplication::instance()->installEventFilter(watcher);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(watchForTheFirstWindow)
