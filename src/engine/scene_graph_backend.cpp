#include "scene_graph_backend.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>

#if defined(ZELVO_ENGINE_HAVE_XCB)
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#endif

namespace zelvo::engine {

#if defined(ZELVO_ENGINE_HAVE_XCB)
namespace {

// DRI3 or DRI2 (Mesa drivers) or NV-GLX (NVIDIA's own): a GPU behind the
// server. All three are asked at once and answered in one round trip.
bool xServerOffersDirectRendering(xcb_connection_t* connection) {
  static const char* const names[] = {"DRI3", "DRI2", "NV-GLX"};
  xcb_query_extension_cookie_t cookies[3];
  for (int i = 0; i < 3; ++i)
    cookies[i] = xcb_query_extension(connection, uint16_t(std::strlen(names[i])), names[i]);
  bool any = false;
  for (int i = 0; i < 3; ++i) {
    xcb_query_extension_reply_t* reply = xcb_query_extension_reply(connection, cookies[i], nullptr);
    any = any || (reply && reply->present);
    std::free(reply);
  }
  return any;
}

}  // namespace
#endif

void chooseSceneGraphBackend() {
  // Whatever the user or the test set up stands.
  for (const char* name : {"QT_QUICK_BACKEND", "QSG_RHI_BACKEND", "QMLSCENE_DEVICE"})
    if (!qEnvironmentVariableIsEmpty(name)) return;
#if defined(ZELVO_ENGINE_HAVE_XCB)
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  if (!connection || xServerOffersDirectRendering(connection)) return;
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
#endif
}

void fillNativeBackground(QQuickWindow* window) {
#if defined(ZELVO_ENGINE_HAVE_XCB)
  if (!window || QGuiApplication::platformName() != QLatin1String("xcb")) return;
  const QColor colour = window->color();
  if (colour.alpha() != 255) return;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  if (!connection) return;
  // The server fills what it maps or uncovers in this colour before the
  // first frame is drawn: the window is never black while the view starts.
  // A TrueColor visual, with an alpha byte on top where the window has one.
  const uint32_t alpha = window->format().alphaBufferSize() > 0 ? 0xff000000u : 0u;
  const uint32_t pixel = alpha | uint32_t(colour.red()) << 16 | uint32_t(colour.green()) << 8 | uint32_t(colour.blue());
  xcb_change_window_attributes(connection, xcb_window_t(window->winId()), XCB_CW_BACK_PIXEL, &pixel);
  xcb_flush(connection);
#else
  (void)window;
#endif
}

}  // namespace zelvo::engine
