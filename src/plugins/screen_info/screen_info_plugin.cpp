#include "screen_info/screen_info_plugin.h"

#include <QGuiApplication>
#include <QScreen>

#include "zelvo/engine/engine.h"
#include "zelvo/platform/screen_info.h"

namespace {

class QtScreenInfo final : public zelvo::platform::ScreenInfo {
 public:
  QList<zelvo::platform::ScreenDescription> screens() const override {
    QList<zelvo::platform::ScreenDescription> out;
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (const QScreen* s : QGuiApplication::screens()) {
      out.append({s->geometry(), s->availableGeometry(), s->devicePixelRatio(), s == primary});
    }
    return out;
  }
};

}  // namespace

void ScreenInfoPluginRegisterWithRegistrar(zelvo::engine::PluginRegistrar* registrar) {
  registrar->services().publish<zelvo::platform::ScreenInfo>(std::make_shared<QtScreenInfo>());
}
