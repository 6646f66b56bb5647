#include "core/desktop/qt_window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <cmath>

#include "zelvo/platform/physical_pixels.h"
#include "zelvo/platform/window_manager.h"

namespace zelvo::desktop {

namespace {

PxRect fromQRect(const QRect& r) { return PxRect::fromSize(r.x(), r.y(), r.width(), r.height()); }

QRect physicalOn(const QScreen* screen, const QRect& logical) {
  return platform::toPhysical(logical, screen->geometry().topLeft(), screen->devicePixelRatio());
}

QRect physicalGeometry(const QScreen* screen) { return physicalOn(screen, screen->geometry()); }

bool overlaps(const QRect& a, const PxRect& b) {
  return std::min(a.x() + a.width(), b.right) > std::max(a.x(), b.left) &&
         std::min(a.y() + a.height(), b.bottom) > std::max(a.y(), b.top);
}

// The screen a physical rectangle belongs to: the one holding its top-left
// corner, else one it overlaps, else the primary one.
QScreen* screenFor(const PxRect& rect) {
  const QList<QScreen*> screens = QGuiApplication::screens();
  for (QScreen* s : screens)
    if (physicalGeometry(s).contains(rect.left, rect.top)) return s;
  for (QScreen* s : screens)
    if (overlaps(physicalGeometry(s), rect)) return s;
  return QGuiApplication::primaryScreen();
}

}  // namespace

QtWindowPlacement::QtWindowPlacement(std::shared_ptr<platform::WindowManager> window) : _manager(std::move(window)) {}

QWindow* QtWindowPlacement::windowFor(quintptr handle) const {
  if (handle == 0) return nullptr;
  // Only windows that have a native window already: asking others for their
  // id would create one.
  for (QWindow* w : QGuiApplication::topLevelWindows())
    if (w->handle() && quintptr(w->winId()) == handle) return w;
  return nullptr;
}

quintptr QtWindowPlacement::findWindow() {
  const quintptr handle = _manager ? _manager->nativeHandle() : 0;
  return windowFor(handle) ? handle : 0;
}

std::optional<PxRect> QtWindowPlacement::windowRect(quintptr handle) {
  QWindow* w = windowFor(handle);
  if (!w) return std::nullopt;
  QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
  if (!screen) return std::nullopt;
  return fromQRect(physicalOn(screen, w->frameGeometry()));
}

std::optional<PxRect> QtWindowPlacement::normalWindowRect(quintptr handle) {
  QWindow* w = windowFor(handle);
  if (!w) return std::nullopt;
  if (!(w->windowStates() & (Qt::WindowMaximized | Qt::WindowFullScreen)) || !_manager) return windowRect(handle);
  QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
  if (!screen) return std::nullopt;
  return fromQRect(physicalOn(screen, _manager->bounds().marginsAdded(w->frameMargins())));
}

bool QtWindowPlacement::overlapsMonitor(const PxRect& rect) {
  for (const QScreen* s : QGuiApplication::screens())
    if (overlaps(physicalGeometry(s), rect)) return true;
  return false;
}

std::optional<PxRect> QtWindowPlacement::primaryWorkArea() {
  const QScreen* s = QGuiApplication::primaryScreen();
  if (!s) return std::nullopt;
  return fromQRect(physicalOn(s, s->availableGeometry()));
}

std::vector<PxRect> QtWindowPlacement::workAreas() {
  std::vector<PxRect> out;
  for (const QScreen* s : QGuiApplication::screens()) out.push_back(fromQRect(physicalOn(s, s->availableGeometry())));
  return out;
}

void QtWindowPlacement::setWindowPos(quintptr handle, const PxRect& rect, bool moveOnly) {
  QWindow* w = windowFor(handle);
  QScreen* screen = screenFor(rect);
  if (!w || !screen) return;
  const QPoint origin = screen->geometry().topLeft();
  const double ratio = screen->devicePixelRatio();
  w->setFramePosition(platform::toLogical(QPoint(rect.left, rect.top), origin, ratio));
  if (moveOnly) return;
  const QMargins frame = w->frameMargins();
  w->resize(int(std::lround(rect.width() / ratio)) - frame.left() - frame.right(),
            int(std::lround(rect.height() / ratio)) - frame.top() - frame.bottom());
}

}  // namespace zelvo::desktop
