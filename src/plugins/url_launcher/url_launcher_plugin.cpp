/*
 * Opens links with the desktop's default handlers, after checking the scheme against a fixed list.
 */
#include "url_launcher/url_launcher_plugin.h"

#include <QDesktopServices>

#include "zelvo/engine/engine.h"
#include "zelvo/platform/url_launcher.h"

namespace {

class QtUrlLauncher final : public zelvo::platform::UrlLauncher {
 public:
  bool launch(const QUrl& url) override {
    // Links come from content; only these schemes may reach the system's handlers.
    static const QStringList allowed = {"http", "https", "mailto", "tel", "sms"};
    // A link without a scheme has an empty one and is refused, as is a file: link; false therefore
    // means refused or not opened.
    if (!url.isValid() || !allowed.contains(url.scheme().toLower())) return false;
    return QDesktopServices::openUrl(url);
  }
};

}  // namespace

void UrlLauncherPluginRegisterWithRegistrar(zelvo::engine::PluginRegistrar* registrar) {
  registrar->services().publish<zelvo::platform::UrlLauncher>(std::make_shared<QtUrlLauncher>());
}
