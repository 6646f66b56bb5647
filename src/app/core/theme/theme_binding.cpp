/*
 * Connects the stored theme mode to the ThemeController and keeps a window's clear colour equal to
 * the theme background. Both functions first apply the current mode without a blend, then connect
 * to a signal for later changes.
 */
#include "core/theme/theme_binding.h"

#include <QPointer>
#include <QQuickWindow>

#include "core/settings/settings_notifiers.h"
#include "core/theme/theme_controller.h"

namespace zelvo {

void bindThemeMode(ProviderContainer& container, QQuickWindow* window) {
  ThemeController* theme = ThemeController::instance();
  std::shared_ptr<ThemeModeNotifier> mode = container.readShared(themeModeProvider);
  theme->setMode(mode->state(), false);
  QPointer<QQuickWindow> shown(window);
  // The raw notifier pointer is the sender itself, so the connection ends with it. A destroyed
  // window turns shown null, and the mode then applies without a blend.
  QObject::connect(mode.get(), &ThemeModeNotifier::changed, theme, [theme, notifier = mode.get(), shown] {
    theme->setMode(notifier->state(), shown && shown->isVisible());
  });
}

void clearWindowInTheme(ProviderContainer& container, QQuickWindow* window) {
  if (!window) return;
  ThemeController* theme = ThemeController::instance();
  theme->setMode(container.readShared(themeModeProvider)->state(), false);
  window->setColor(theme->background());
  // With the window as context, the connection goes away when the window is destroyed.
  QObject::connect(theme, &ThemeController::changed, window, [theme, window] { window->setColor(theme->background()); });
}

}  // namespace zelvo
