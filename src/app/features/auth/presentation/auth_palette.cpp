/*
 * Picks the error container colours for dark or light by asking the shared theme controller on
 * each read, and passes on its change signal so that QML bindings read them again.
 */
#include "features/auth/presentation/auth_palette.h"

#include <QQmlEngine>

#include "core/theme/theme_controller.h"

namespace zelvo {

AuthPalette::AuthPalette(QObject* parent) : QObject(parent) {
  connect(ThemeController::instance(), &ThemeController::changed, this, &AuthPalette::changed);
}

AuthPalette* AuthPalette::create(QQmlEngine* engine, QJSEngine*) {
  // One per engine, owned by it.
  return new AuthPalette(engine);
}

QColor AuthPalette::errorContainerFor(bool dark) { return dark ? QColor(0x93, 0x00, 0x0A) : QColor(0xFF, 0xDA, 0xD6); }

// In dark this is the light theme's container tone, so the text stands out on the dark red.
QColor AuthPalette::onErrorContainerFor(bool dark) {
  return dark ? QColor(0xFF, 0xDA, 0xD6) : QColor(0x41, 0x00, 0x02);
}

QColor AuthPalette::errorContainer() const { return errorContainerFor(ThemeController::instance()->isDark()); }
QColor AuthPalette::onErrorContainer() const { return onErrorContainerFor(ThemeController::instance()->isDark()); }

}  // namespace zelvo
