#pragma once

#include <QColor>
#include <QList>
#include <QMetaType>
#include <QVariant>

namespace zelvo {

// Where the theme mode comes from: the OS setting, or fixed light or dark.
enum class ThemeMode { System, Light, Dark };

// "system", "light", "dark"; anything else reads as system.
ThemeMode themeModeFromName(const QString& name);
QString themeModeName(ThemeMode mode);

// The client's own colour set, carried by each theme.
struct AppColors {
  Q_GADGET
  Q_PROPERTY(QColor chatBackground MEMBER chatBackground)
  Q_PROPERTY(QColor bubbleIn MEMBER bubbleIn)
  Q_PROPERTY(QColor bubbleInText MEMBER bubbleInText)
  Q_PROPERTY(QColor bubbleOut MEMBER bubbleOut)
  Q_PROPERTY(QColor bubbleOutText MEMBER bubbleOutText)
  Q_PROPERTY(QColor textSecondary MEMBER textSecondary)
  Q_PROPERTY(QColor divider MEMBER divider)
  Q_PROPERTY(QColor inputFill MEMBER inputFill)
  Q_PROPERTY(QColor accent MEMBER accent)
  Q_PROPERTY(QColor selectedTile MEMBER selectedTile)
  Q_PROPERTY(QColor hover MEMBER hover)
 public:
  QColor chatBackground;
  QColor bubbleIn;
  QColor bubbleInText;
  QColor bubbleOut;
  QColor bubbleOutText;
  QColor textSecondary;
  QColor divider;
  QColor inputFill;
  QColor accent;
  QColor selectedTile;
  QColor hover;

  static AppColors light();
  static AppColors dark();

  // Each colour blended linearly towards other's at t.
  AppColors lerp(const AppColors& other, double t) const;
  // The same, for an extension of unknown type: anything but an AppColors
  // leaves this set as it is.
  AppColors lerp(const QVariant& other, double t) const;

  bool operator==(const AppColors&) const = default;
};

// One box shadow as the cards draw it (blur is the blur radius, not sigma).
struct ShadowStyle {
  QColor color;
  qreal dx = 0;
  qreal dy = 0;
  qreal blur = 0;
  qreal spread = 0;
  bool operator==(const ShadowStyle&) const = default;
};

// A whole theme: the colour scheme, the colour set and everything derived
// from them that the views draw with. Built by one operation from six inputs.
struct AppTheme {
  bool isDark = false;
  AppColors colors;

  // Colour scheme (the overridden tones and the few others the views use).
  QColor primary;
  QColor onPrimary;
  QColor background;  // page (scaffold)
  QColor surface;
  QColor onSurface;  // the text colour
  QColor onSurfaceVariant;
  QColor surfaceContainerHighest;
  QColor outline;
  QColor error;
  QColor onError;

  // Derived.
  QColor iconColor;
  QColor hoverOverlay;
  QColor highlight;
  QColor splash;
  QColor inputOutline;
  QColor scrollThumb;
  QColor dragHandle;
  QColor dialogShadow;
  QColor menuShadow;
  QColor modalBarrier;
  QColor sheetBarrier;
  QColor cardBorder;     // transparent when the card has none
  QColor popoverBorder;
  QColor emptyStateIcon;
  QColor snackBackground;
  QColor snackText;
  QColor disabledFill;
  QColor disabledText;
  QList<ShadowStyle> cardShadows;
  QList<ShadowStyle> popoverShadows;

  static AppTheme light();
  static AppTheme dark();
  static AppTheme forDark(bool isDark) { return isDark ? dark() : light(); }

  // Every colour blended at t; flags switch half way.
  static AppTheme lerp(const AppTheme& a, const AppTheme& b, double t);

  bool operator==(const AppTheme&) const = default;

 private:
  struct Inputs {
    QColor primary;
    QColor scaffold;
    bool dark;
    AppColors colors;
    QColor text;
    QColor surface;
  };
  static AppTheme _build(const Inputs& in);
};

// a blended linearly towards b; alpha included.
QColor lerpColor(const QColor& a, const QColor& b, double t);
// c with its alpha multiplied by opacity.
QColor withOpacity(const QColor& c, double opacity);

}  // namespace zelvo

Q_DECLARE_METATYPE(zelvo::AppColors)
