/*
 * Answers each query with a fresh snapshot of the screens Qt knows, in logical and in physical
 * pixels. Nothing is cached, so a caller holding an old list has to ask again after a screen
 * change.
 */
#include "screen_info/screen_info_plugin.h"

#include <QGuiApplication>
#include <QScreen>

#include "zelvo/engine/engine.h"
#include "zelvo/platform/physical_pixels.h"
#include "zelvo/platform/screen_info.h"

namespace {

class QtScreenInfo final : public zelvo::platform::ScreenInfo {
 public:
  QList<zelvo::platform::ScreenDescription> screens() const override {
    QList<zelvo::platform::ScreenDescription> out;
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (const QScreen* s : QGuiApplication::screens()) {
      const QRect geometry = s->geometry();
      const double ratio = s->devicePixelRatio();
      zelvo::platform::ScreenDescription d;
      d.geometry = geometry;
      d.workArea = s->availableGeometry();
      d.scaleFactor = ratio;
      d.primary = s == primary;
      // Both rectangles are converted with the same origin, the screen's own top-left corner, and
      // the same ratio, so the work area keeps its place within the screen.
      d.physicalGeometry = zelvo::platform::toPhysical(geometry, geometry.topLeft(), ratio);
      d.physicalWorkArea = zelvo::platform::toPhysical(d.workArea, geometry.topLeft(), ratio);
      out.append(d);
    }
    return out;
  }
};

}  // namespace

void ScreenInfoPluginRegisterWithRegistrar(zelvo::engine::PluginRegistrar* registrar) {
  registrar->services().publish<zelvo::platform::ScreenInfo>(std::make_shared<QtScreenInfo>());
}
