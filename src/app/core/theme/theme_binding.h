#pragma once

class QQuickWindow;

namespace zelvo {

class ProviderContainer;

// Makes the theme follow themeModeProvider for the rest of the run. Changes
// that arrive before the window is first shown (the stored mode being
// restored) apply at once; later ones blend.
void bindThemeMode(ProviderContainer& container, QQuickWindow* window);

// Clears the window in the saved theme's background from now on, before any
// view is in it: its first frame is the theme's, never black.
void clearWindowInTheme(ProviderContainer& container, QQuickWindow* window);

}  // namespace zelvo
