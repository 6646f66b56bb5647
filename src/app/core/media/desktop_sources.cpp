#include "core/media/desktop_sources.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include "core/providers/platform_providers.h"
#include "zelvo/platform/platform_error.h"

#if defined(ZELVO_HAVE_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif
#ifdef _WIN32
#include <windows.h>
#endif

namespace zelvo {

using platform::DesktopSource;
using platform::DesktopSourceKind;

QByteArray thumbnailBytes(const QImage& picture, QSize size) {
  if (picture.isNull() || size.isEmpty()) return {};
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  picture.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation).save(&buffer, "PNG");
  return bytes;
}

namespace {

QSize boundedThumbnail(QSize size) {
  return size.isValid() && !size.isEmpty() ? size.boundedTo(QSize(1920, 1080)) : QSize(320, 180);
}

QByteArray grabThumbnail(QScreen* screen, WId window, QRect area, QSize size) {
  if (!screen) return {};
  const QPixmap shot = screen->grabWindow(window, area.x(), area.y(), area.width(), area.height());
  return shot.isNull() ? QByteArray() : thumbnailBytes(shot.toImage(), size);
}

QList<DesktopSource> qtScreens(QSize size) {
  QList<DesktopSource> out;
  const auto screens = QGuiApplication::screens();
  for (int i = 0; i < screens.size(); ++i) {
    QScreen* s = screens[i];
    const QRect area(s->geometry().topLeft() - s->virtualGeometry().topLeft(), s->geometry().size());
    out << DesktopSource{QStringLiteral("screen:%1").arg(i), s->name(), DesktopSourceKind::Screen,
                         grabThumbnail(s, 0, area, size)};
  }
  return out;
}

class PlatformLister final : public DesktopSourceLister {
 public:
  explicit PlatformLister(std::shared_ptr<platform::WebRtc> webRtc) : _webRtc(std::move(webRtc)) {}
  QCoro::Task<QList<DesktopSource>> list(QList<DesktopSourceKind> kinds, QSize size) override {
    if (!_webRtc) throw platform::PlatformError("no media stack");
    auto webRtc = _webRtc;
    co_return co_await webRtc->getDesktopSources(std::move(kinds), size);
  }

 private:
  std::shared_ptr<platform::WebRtc> _webRtc;
};

#if defined(ZELVO_HAVE_X11)
// Top-level windows as the window manager lists them, with their titles.
class X11Lister final : public DesktopSourceLister {
 public:
  QCoro::Task<QList<DesktopSource>> list(QList<DesktopSourceKind> kinds, QSize thumbnailSize) override {
    const QSize size = boundedThumbnail(thumbnailSize);
    QList<DesktopSource> out;
    for (DesktopSourceKind kind : kinds) {
      if (kind == DesktopSourceKind::Screen) out << qtScreens(size);
      else out << windows(size);
    }
    co_return out;
  }

 private:
  static QList<DesktopSource> windows(QSize size) {
    QList<DesktopSource> out;
    Display* display = XOpenDisplay(nullptr);
    if (!display) throw platform::PlatformError("no X display");
    const Atom clientList = XInternAtom(display, "_NET_CLIENT_LIST", True);
    const Atom wmName = XInternAtom(display, "_NET_WM_NAME", True);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", True);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (clientList != None &&
        XGetWindowProperty(display, DefaultRootWindow(display), clientList, 0, 1024, False, XA_WINDOW, &type, &format,
                           &count, &after, &data) == Success &&
        data && format == 32) {
      const auto* ids = reinterpret_cast<const Window*>(data);
      // Bounded: a busy desktop must not stall the picker.
      for (unsigned long i = 0; i < count && out.size() < 64; ++i) {
        const QString title = titleOf(display, ids[i], wmName, utf8);
        if (title.trimmed().isEmpty()) continue;
        out << DesktopSource{QStringLiteral("window:%1").arg(quint64(ids[i])), title.left(200), DesktopSourceKind::Window,
                             grabThumbnail(QGuiApplication::primaryScreen(), WId(ids[i]), QRect(0, 0, -1, -1), size)};
      }
    }
    if (data) XFree(data);
    XCloseDisplay(display);
    return out;
  }

  static QString titleOf(Display* display, Window window, Atom wmName, Atom utf8) {
    QString title;
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* name = nullptr;
    if (wmName != None && utf8 != None &&
        XGetWindowProperty(display, window, wmName, 0, 256, False, utf8, &type, &format, &n, &after, &name) == Success &&
        name) {
      if (format == 8) title = QString::fromUtf8(reinterpret_cast<const char*>(name), int(n));
      XFree(name);
    }
    if (title.isEmpty()) {
      char* legacy = nullptr;
      if (XFetchName(display, window, &legacy) && legacy) {
        title = QString::fromLocal8Bit(legacy);
        XFree(legacy);
      }
    }
    return title;
  }
};
#endif

class PortalLister final : public DesktopSourceLister {
 public:
  QCoro::Task<QList<DesktopSource>> list(QList<DesktopSourceKind> kinds, QSize) override {
    QList<DesktopSource> out;
    if (kinds.contains(DesktopSourceKind::Screen))
      out << DesktopSource{QStringLiteral("portal:0"), QStringLiteral("Экран"), DesktopSourceKind::Screen, {}};
    co_return out;
  }
};

#ifdef _WIN32
class WindowsLister final : public DesktopSourceLister {
 public:
  QCoro::Task<QList<DesktopSource>> list(QList<DesktopSourceKind> kinds, QSize thumbnailSize) override {
    const QSize size = boundedThumbnail(thumbnailSize);
    QList<DesktopSource> out;
    for (DesktopSourceKind kind : kinds) {
      if (kind == DesktopSourceKind::Screen) out << qtScreens(size);
      else out << windows(size);
    }
    co_return out;
  }

 private:
  struct Found {
    QList<HWND> windows;
  };
  static BOOL CALLBACK collect(HWND hwnd, LPARAM param) {
    auto* found = reinterpret_cast<Found*>(param);
    if (!IsWindowVisible(hwnd) || GetWindow(hwnd, GW_OWNER) || IsIconic(hwnd)) return TRUE;
    if (GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) return TRUE;
    if (GetWindowTextLengthW(hwnd) <= 0) return TRUE;
    found->windows << hwnd;
    return found->windows.size() < 64;
  }
  static QList<DesktopSource> windows(QSize size) {
    Found found;
    EnumWindows(&WindowsLister::collect, reinterpret_cast<LPARAM>(&found));
    QList<DesktopSource> out;
    for (HWND hwnd : found.windows) {
      wchar_t title[256] = {};
      const int n = GetWindowTextW(hwnd, title, 256);
      out << DesktopSource{QStringLiteral("window:%1").arg(quint64(reinterpret_cast<quintptr>(hwnd))),
                           QString::fromWCharArray(title, n), DesktopSourceKind::Window,
                           grabThumbnail(QGuiApplication::primaryScreen(), WId(hwnd), QRect(0, 0, -1, -1), size)};
    }
    return out;
  }
};
#endif

bool onWayland() {
  return QGuiApplication::platformName().startsWith(QLatin1String("wayland")) ||
         qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland");
}

}  // namespace

std::shared_ptr<DesktopSourceLister> platformDesktopSources(std::shared_ptr<platform::WebRtc> webRtc) {
  return std::make_shared<PlatformLister>(std::move(webRtc));
}

std::shared_ptr<DesktopSourceLister> x11DesktopSources() {
#if defined(ZELVO_HAVE_X11)
  if (QGuiApplication::platformName() == QLatin1String("xcb")) return std::make_shared<X11Lister>();
#endif
  return nullptr;
}

std::shared_ptr<DesktopSourceLister> portalDesktopSources() { return std::make_shared<PortalLister>(); }

#ifdef _WIN32
std::shared_ptr<DesktopSourceLister> windowsDesktopSources() { return std::make_shared<WindowsLister>(); }
#endif

const Provider<DesktopSourceLister> desktopSourceListerProvider{
    "desktopSourceListerProvider", ProviderScope::App,
    [](ProviderContainer& c) -> std::shared_ptr<DesktopSourceLister> {
      auto webRtc = c.readShared(webRtcProvider);
      // Test sources only capture their own pattern: their ids must come from the stack.
      if (webRtc && webRtc->settings().testSources) return platformDesktopSources(webRtc);
      if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return platformDesktopSources(webRtc);
#ifdef _WIN32
      return windowsDesktopSources();
#else
      if (auto x11 = x11DesktopSources()) return x11;
      if (onWayland()) return portalDesktopSources();
      return platformDesktopSources(webRtc);
#endif
    }};

}  // namespace zelvo
