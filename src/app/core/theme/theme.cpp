/*
 * Defines the light and dark themes and the arithmetic that blends them. light() and dark() each
 * pass six inputs to _build(), which derives the remaining colours and shadows, so the two themes
 * differ only in those inputs and in the branches on the dark flag. AppTheme::lerp() mixes two
 * finished themes field by field through lerpColor(). All of it is plain value code without shared
 * mutable state.
 */
#include "core/theme/theme.h"

#include <algorithm>

namespace zelvo {

namespace {

// The top byte is the alpha. fromRgba() keeps it, whereas the QColor constructor taking a QRgb
// would ignore it and make the translucent constants below opaque.
QColor argb(quint32 v) { return QColor::fromRgba(v); }

const QColor kShadowBase = argb(0xFF10232F);

}  // namespace

// The match is exact and case-sensitive, so "Dark" reads as System.
ThemeMode themeModeFromName(const QString& name) {
  if (name == QLatin1String("light")) return ThemeMode::Light;
  if (name == QLatin1String("dark")) return ThemeMode::Dark;
  return ThemeMode::System;
}

QString themeModeName(ThemeMode mode) {
  switch (mode) {
    case ThemeMode::Light: return QStringLiteral("light");
    case ThemeMode::Dark: return QStringLiteral("dark");
    // System leaves the switch and shares the final return, which also gives a value outside the
    // enum a name that themeModeFromName() can read back.
    case ThemeMode::System: break;
  }
  return QStringLiteral("system");
}

QColor lerpColor(const QColor& a, const QColor& b, double t) {
  // At and beyond the ends the inputs are returned untouched, so a finished blend equals its
  // target exactly, with no float rounding.
  if (t <= 0) return a;
  if (t >= 1) return b;
  // For a red of 216 going to 14, t = 0.25 gives 216 - 202 * 0.25 = 165.5, worked on the 0 to 1
  // scale.
  auto mix = [t](float x, float y) { return x + (y - x) * float(t); };
  return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                          mix(a.alphaF(), b.alphaF()));
}

QColor withOpacity(const QColor& c, double opacity) {
  QColor out = c;
  // Multiplies the existing alpha instead of replacing it: an alpha of 0.5 with opacity 0.4
  // becomes 0.2. The clamp keeps an opacity outside 0 to 1 from giving an alpha out of range.
  out.setAlphaF(float(std::clamp(c.alphaF() * opacity, 0.0, 1.0)));
  return out;
}

AppColors AppColors::light() {
  // The values are positional and follow the member order of AppColors, from chatBackground to
  // hover. Since all are QColor, a swapped pair would still compile.
  return AppColors{argb(0xFFDBE2EB), argb(0xFFFFFFFF), argb(0xFF18222D), argb(0xFFEFFDDE),
                   argb(0xFF18222D), argb(0xFF6C7883), argb(0xFFCCD4DE), argb(0xFFEEF2F7),
                   argb(0xFF3390EC), argb(0xFFD6E6F6), argb(0xFFE6EBF2)};
}

AppColors AppColors::dark() {
  return AppColors{argb(0xFF0E1621), argb(0xFF182533), argb(0xFFF5F5F5), argb(0xFF2B5278),
                   argb(0xFFF5F5F5), argb(0xFF708499), argb(0xFF0B121A), argb(0xFF1C2734),
                   argb(0xFF5288C1), argb(0xFF2B5278), argb(0xFF202B36)};
}

AppColors AppColors::lerp(const AppColors& o, double t) const {
  // Also positional: each line must keep the member order of AppColors, and a new member needs an
  // entry here.
  return AppColors{lerpColor(chatBackground, o.chatBackground, t), lerpColor(bubbleIn, o.bubbleIn, t),
                   lerpColor(bubbleInText, o.bubbleInText, t),     lerpColor(bubbleOut, o.bubbleOut, t),
                   lerpColor(bubbleOutText, o.bubbleOutText, t),   lerpColor(textSecondary, o.textSecondary, t),
                   lerpColor(divider, o.divider, t),               lerpColor(inputFill, o.inputFill, t),
                   lerpColor(accent, o.accent, t),                 lerpColor(selectedTile, o.selectedTile, t),
                   lerpColor(hover, o.hover, t)};
}

AppColors AppColors::lerp(const QVariant& other, double t) const {
  // The type is compared before value() is called, because value() on an unrelated type would
  // yield a default set of invalid colours.
  if (other.metaType() != QMetaType::fromType<AppColors>()) return *this;
  return lerp(other.value<AppColors>(), t);
}

AppTheme AppTheme::light() {
  // Order of the inputs: primary, scaffold, dark flag, colour set, text, surface.
  return _build({argb(0xFF3390EC), argb(0xFFD8DFE8), false, AppColors::light(), argb(0xFF18222D), argb(0xFFFFFFFF)});
}

AppTheme AppTheme::dark() {
  return _build({argb(0xFF5288C1), argb(0xFF0E1621), true, AppColors::dark(), argb(0xFFF5F5F5), argb(0xFF17212B)});
}

// Starts from a default theme and fills in each member. A member added to AppTheme has to be set
// here and blended in lerp(), or it keeps its default in one of them.
AppTheme AppTheme::_build(const Inputs& in) {
  AppTheme t;
  t.isDark = in.dark;
  t.colors = in.colors;

  // The tonal scheme of a blue seed, with the four tones the client sets itself.
  t.primary = in.primary;
  t.onPrimary = argb(0xFFFFFFFF);
  t.background = in.scaffold;
  t.surface = in.surface;
  t.onSurface = in.text;
  t.surfaceContainerHighest = in.colors.inputFill;
  // These tones are no inputs; the dark flag picks between two fixed values.
  t.onSurfaceVariant = in.dark ? argb(0xFFC2C7CF) : argb(0xFF42474E);
  t.outline = in.dark ? argb(0xFF8C9199) : argb(0xFF72777F);
  t.error = in.dark ? argb(0xFFFFB4AB) : argb(0xFFBA1A1A);
  t.onError = in.dark ? argb(0xFF690005) : argb(0xFFFFFFFF);

  t.iconColor = in.text;
  // The overlays reuse the set's own colours at reduced alpha, so whatever lies beneath shows
  // through. An opaque hover at 0.8 ends with an alpha of 204 out of 255.
  t.hoverOverlay = withOpacity(in.colors.hover, 0.8);
  t.highlight = withOpacity(in.colors.hover, 0.55);
  t.splash = withOpacity(in.colors.textSecondary, 0.1);
  t.inputOutline = withOpacity(in.colors.divider, 0.7);
  t.scrollThumb = withOpacity(in.colors.textSecondary, 0.45);
  t.dragHandle = withOpacity(in.colors.textSecondary, 0.4);
  t.dialogShadow = withOpacity(kShadowBase, 0.32);
  t.menuShadow = withOpacity(kShadowBase, 0.25);
  // Both barriers carry their alpha in the constant: 0x73 is 115 of 255, about 45 %, and 0x8A is
  // 138 of 255, about 54 %. They are the same in both themes.
  t.modalBarrier = argb(0x730E1420);
  t.sheetBarrier = argb(0x8A000000);
  // Light keeps a white border at alpha 0 instead of an invalid colour, so blending to dark fades
  // it in: halfway the alpha is 0.05.
  t.cardBorder = withOpacity(Qt::white, in.dark ? 0.10 : 0.0);
  t.popoverBorder = in.dark ? withOpacity(Qt::white, 0.12) : withOpacity(in.colors.divider, 0.6);
  t.emptyStateIcon = withOpacity(in.colors.textSecondary, 0.6);
  // The snack bar is inverted: light on the dark theme, dark on the light one.
  t.snackBackground = in.dark ? argb(0xFFE2E6EC) : argb(0xFF2B3440);
  t.snackText = in.dark ? argb(0xFF18222D) : argb(0xFFF5F5F5);
  t.disabledFill = withOpacity(in.text, 0.12);
  t.disabledText = withOpacity(in.text, 0.38);

  // Each shadow is colour, dx, dy, blur, spread. The negative spread shrinks the shadow's box
  // before it is blurred.
  t.cardShadows = {{argb(0x5210232F), 0, 28, 70, -16}, {argb(0x2E10232F), 0, 10, 28, -10}};
  t.popoverShadows = {{argb(0x4D10232F), 0, 12, 34, -10}, {argb(0x2610232F), 0, 4, 12, -4}};
  // The dark cards glow faintly in the primary colour; the light ones keep a
  // transparent third shadow so the two sets blend shadow by shadow.
  t.cardShadows.append({withOpacity(in.primary, in.dark ? 0.14 : 0.0), 0, 0, 60, -8});
  t.popoverShadows.append({withOpacity(in.primary, in.dark ? 0.16 : 0.0), 0, 0, 44, -6});
  return t;
}

// Callers get exact copies of a or b at the ends; in between a new theme is built.
AppTheme AppTheme::lerp(const AppTheme& a, const AppTheme& b, double t) {
  if (t <= 0) return a;
  if (t >= 1) return b;
  auto c = [t](const QColor& x, const QColor& y) { return lerpColor(x, y, t); };
  auto shadows = [t](const QList<ShadowStyle>& x, const QList<ShadowStyle>& y) {
    QList<ShadowStyle> out;
    // Shadows are paired by index and the surplus of a longer list would be dropped. Themes from
    // _build() have three in each list, so none is lost.
    const qsizetype n = std::min(x.size(), y.size());
    for (qsizetype i = 0; i < n; ++i) {
      out.append({lerpColor(x[i].color, y[i].color, t), x[i].dx + (y[i].dx - x[i].dx) * t,
                  x[i].dy + (y[i].dy - x[i].dy) * t, x[i].blur + (y[i].blur - x[i].blur) * t,
                  x[i].spread + (y[i].spread - x[i].spread) * t});
    }
    return out;
  };
  // Members are listed one by one; one left out would hold its default value while a blend runs
  // and jump into place at the end.
  AppTheme r;
  // A flag can't be mixed: at 0.49 it is still a's, from 0.5 on it is b's.
  r.isDark = t < 0.5 ? a.isDark : b.isDark;
  r.colors = a.colors.lerp(b.colors, t);
  r.primary = c(a.primary, b.primary);
  r.onPrimary = c(a.onPrimary, b.onPrimary);
  r.background = c(a.background, b.background);
  r.surface = c(a.surface, b.surface);
  r.onSurface = c(a.onSurface, b.onSurface);
  r.onSurfaceVariant = c(a.onSurfaceVariant, b.onSurfaceVariant);
  r.surfaceContainerHighest = c(a.surfaceContainerHighest, b.surfaceContainerHighest);
  r.outline = c(a.outline, b.outline);
  r.error = c(a.error, b.error);
  r.onError = c(a.onError, b.onError);
  r.iconColor = c(a.iconColor, b.iconColor);
  r.hoverOverlay = c(a.hoverOverlay, b.hoverOverlay);
  r.highlight = c(a.highlight, b.highlight);
  r.splash = c(a.splash, b.splash);
  r.inputOutline = c(a.inputOutline, b.inputOutline);
  r.scrollThumb = c(a.scrollThumb, b.scrollThumb);
  r.dragHandle = c(a.dragHandle, b.dragHandle);
  r.dialogShadow = c(a.dialogShadow, b.dialogShadow);
  r.menuShadow = c(a.menuShadow, b.menuShadow);
  r.modalBarrier = c(a.modalBarrier, b.modalBarrier);
  r.sheetBarrier = c(a.sheetBarrier, b.sheetBarrier);
  r.cardBorder = c(a.cardBorder, b.cardBorder);
  r.popoverBorder = c(a.popoverBorder, b.popoverBorder);
  r.emptyStateIcon = c(a.emptyStateIcon, b.emptyStateIcon);
  r.snackBackground = c(a.snackBackground, b.snackBackground);
  r.snackText = c(a.snackText, b.snackText);
  r.disabledFill = c(a.disabledFill, b.disabledFill);
  r.disabledText = c(a.disabledText, b.disabledText);
  r.cardShadows = shadows(a.cardShadows, b.cardShadows);
  r.popoverShadows = shadows(a.popoverShadows, b.popoverShadows);
  return r;
}

}  // namespace zelvo
