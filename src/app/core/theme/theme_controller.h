/*
 * Declares the one object through which C++ and QML read the theme on display. Its inputs are the
 * chosen mode and the OS answer; resolveDark() turns them into light or dark, and retarget() moves
 * _current there, at once or through the animation. The colour getters read _current, so they
 * return mixed values during a blend, and their properties share the changed() signal. The
 * measures are compile-time constants and have no signal. QML gets the object from create(), C++
 * from instance(), and both return the same one.
 */
#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "core/theme/theme.h"

class QJSEngine;
class QQmlEngine;
class QQuickWindow;
class QVariantAnimation;

namespace zelvo {

// Held by pointer only, so the class is not needed in full here.
class SystemColorScheme;

// The theme in force, as the QML singleton "Theme": the light or the dark
// theme chosen by the mode (system follows the OS), blended over 200 ms when
// it changes. Every colour property is the blended value, so every open view
// re-themes at once. One per process.
class ThemeController : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(Theme)
  QML_SINGLETON

  Q_PROPERTY(QString mode READ modeName NOTIFY modeChanged)
  Q_PROPERTY(bool isDark READ isDark NOTIFY changed)
  Q_PROPERTY(bool blending READ blending NOTIFY blendingChanged)
  Q_PROPERTY(zelvo::AppColors colors READ colors NOTIFY changed)

  // AppColors
  Q_PROPERTY(QColor chatBackground READ chatBackground NOTIFY changed)
  Q_PROPERTY(QColor bubbleIn READ bubbleIn NOTIFY changed)
  Q_PROPERTY(QColor bubbleInText READ bubbleInText NOTIFY changed)
  Q_PROPERTY(QColor bubbleOut READ bubbleOut NOTIFY changed)
  Q_PROPERTY(QColor bubbleOutText READ bubbleOutText NOTIFY changed)
  Q_PROPERTY(QColor textSecondary READ textSecondary NOTIFY changed)
  Q_PROPERTY(QColor divider READ divider NOTIFY changed)
  Q_PROPERTY(QColor inputFill READ inputFill NOTIFY changed)
  Q_PROPERTY(QColor accent READ accent NOTIFY changed)
  Q_PROPERTY(QColor selectedTile READ selectedTile NOTIFY changed)
  Q_PROPERTY(QColor hover READ hover NOTIFY changed)

  // Colour scheme
  Q_PROPERTY(QColor primary READ primary NOTIFY changed)
  Q_PROPERTY(QColor onPrimary READ onPrimary NOTIFY changed)
  Q_PROPERTY(QColor background READ background NOTIFY changed)
  Q_PROPERTY(QColor surface READ surface NOTIFY changed)
  Q_PROPERTY(QColor onSurface READ onSurface NOTIFY changed)
  Q_PROPERTY(QColor text READ onSurface NOTIFY changed)
  Q_PROPERTY(QColor onSurfaceVariant READ onSurfaceVariant NOTIFY changed)
  Q_PROPERTY(QColor surfaceContainerHighest READ surfaceContainerHighest NOTIFY changed)
  Q_PROPERTY(QColor outline READ outline NOTIFY changed)
  Q_PROPERTY(QColor error READ error NOTIFY changed)
  Q_PROPERTY(QColor onError READ onError NOTIFY changed)

  // Derived
  Q_PROPERTY(QColor iconColor READ iconColor NOTIFY changed)
  Q_PROPERTY(QColor hoverOverlay READ hoverOverlay NOTIFY changed)
  Q_PROPERTY(QColor highlight READ highlight NOTIFY changed)
  Q_PROPERTY(QColor splash READ splash NOTIFY changed)
  Q_PROPERTY(QColor inputOutline READ inputOutline NOTIFY changed)
  Q_PROPERTY(QColor scrollThumb READ scrollThumb NOTIFY changed)
  Q_PROPERTY(QColor dragHandle READ dragHandle NOTIFY changed)
  Q_PROPERTY(QColor dialogShadow READ dialogShadow NOTIFY changed)
  Q_PROPERTY(QColor menuShadow READ menuShadow NOTIFY changed)
  Q_PROPERTY(QColor modalBarrier READ modalBarrier NOTIFY changed)
  Q_PROPERTY(QColor sheetBarrier READ sheetBarrier NOTIFY changed)
  Q_PROPERTY(QColor cardBorder READ cardBorder NOTIFY changed)
  Q_PROPERTY(QColor popoverBorder READ popoverBorder NOTIFY changed)
  Q_PROPERTY(QColor emptyStateIcon READ emptyStateIcon NOTIFY changed)
  Q_PROPERTY(QColor snackBackground READ snackBackground NOTIFY changed)
  Q_PROPERTY(QColor snackText READ snackText NOTIFY changed)
  Q_PROPERTY(QColor disabledFill READ disabledFill NOTIFY changed)
  Q_PROPERTY(QColor disabledText READ disabledText NOTIFY changed)
  Q_PROPERTY(QVariantList cardShadows READ cardShadows NOTIFY changed)
  Q_PROPERTY(QVariantList popoverShadows READ popoverShadows NOTIFY changed)

  // Measures of the component styles.
  Q_PROPERTY(int bodyFontSize READ bodyFontSize CONSTANT)
  Q_PROPERTY(int titleBarHeight READ titleBarHeight CONSTANT)
  Q_PROPERTY(int titleFontSize READ titleFontSize CONSTANT)
  Q_PROPERTY(qreal dividerThickness READ dividerThickness CONSTANT)
  Q_PROPERTY(int inputRadius READ inputRadius CONSTANT)
  Q_PROPERTY(int inputHeight READ inputHeight CONSTANT)
  Q_PROPERTY(qreal inputFocusedOutlineWidth READ inputFocusedOutlineWidth CONSTANT)
  Q_PROPERTY(int buttonHeight READ buttonHeight CONSTANT)
  Q_PROPERTY(int buttonRadius READ buttonRadius CONSTANT)
  Q_PROPERTY(int buttonFontSize READ buttonFontSize CONSTANT)
  Q_PROPERTY(int snackRadius READ snackRadius CONSTANT)
  Q_PROPERTY(int sheetRadius READ sheetRadius CONSTANT)
  Q_PROPERTY(int dialogRadius READ dialogRadius CONSTANT)
  Q_PROPERTY(int menuRadius READ menuRadius CONSTANT)
  Q_PROPERTY(int menuFontSize READ menuFontSize CONSTANT)
  Q_PROPERTY(int chipFontSize READ chipFontSize CONSTANT)
  Q_PROPERTY(int scrollBarThickness READ scrollBarThickness CONSTANT)
  Q_PROPERTY(int scrollBarRadius READ scrollBarRadius CONSTANT)

 public:
  // Length of a full blend in milliseconds. The interpolation is linear, so isDark flips after
  // about 100 ms.
  static constexpr int kBlendMs = 200;

  // Creates the controller on first use, as a child of the application object.
  static ThemeController* instance();
  // Factory the QML engine calls for a singleton type; it hands out instance() and keeps its
  // ownership with C++.
  static ThemeController* create(QQmlEngine*, QJSEngine*);

  // The mode from the settings; system until they say otherwise.
  void setMode(ThemeMode mode, bool animate = true);
  // The chosen mode, not the theme it leads to: System stays System whether the OS is light or
  // dark. Use isDark() for what is shown.
  ThemeMode mode() const { return _mode; }
  // Gives the names setModeName() accepts, so a name read here can be passed back unchanged.
  QString modeName() const { return themeModeName(_mode); }
  // For tools and the kit gallery; the product sets the mode through the settings.
  Q_INVOKABLE void setModeName(const QString& name) { setMode(themeModeFromName(name)); }

  // The stock controls of a window (tooltips, menus, scroll bars) take the
  // theme through the window's palette from now on.
  Q_INVOKABLE void attachWindow(QQuickWindow* window);

  // Starts following the OS light/dark setting (asynchronous, once).
  void startSystemWatch();
  // What the OS says, as the system mode sees it (tests and the watcher).
  void setSystemDark(std::optional<bool> dark);

  // Which theme a mode shows: system follows the OS, light when it is unknown.
  static bool resolveDark(ThemeMode mode, std::optional<bool> systemDark);

  // A reference to the live theme, whose contents change with each step of a blend. Copy it if the
  // values have to stay together for longer.
  const AppTheme& current() const { return _current; }
  // The reference variant for C++ callers; colors() below returns a copy, as the QML property of a
  // value type needs.
  const AppColors& appColors() const { return _current.colors; }
  AppColors colors() const { return _current.colors; }
  // Switches once, halfway through a blend, while the colours move gradually.
  bool isDark() const { return _current.isDark; }
  // True only while the animation runs. A change applied without animation never makes it true,
  // though blendingChanged() is emitted then too.
  bool blending() const;
  // Ends a running blend at its target (tools that render one frame).
  void finishBlend();

  // From here on each getter returns a member of the blended theme. A new colour needs the member
  // in theme.h, its value in _build() and lerp(), a getter here and a property that notifies
  // through changed().
  QColor chatBackground() const { return _current.colors.chatBackground; }
  QColor bubbleIn() const { return _current.colors.bubbleIn; }
  QColor bubbleInText() const { return _current.colors.bubbleInText; }
  QColor bubbleOut() const { return _current.colors.bubbleOut; }
  QColor bubbleOutText() const { return _current.colors.bubbleOutText; }
  QColor textSecondary() const { return _current.colors.textSecondary; }
  QColor divider() const { return _current.colors.divider; }
  QColor inputFill() const { return _current.colors.inputFill; }
  QColor accent() const { return _current.colors.accent; }
  QColor selectedTile() const { return _current.colors.selectedTile; }
  QColor hover() const { return _current.colors.hover; }
  // The scheme colours sit directly in the theme, not in its AppColors set.
  QColor primary() const { return _current.primary; }
  QColor onPrimary() const { return _current.onPrimary; }
  // Also the colour the window is cleared with, so it should stay opaque.
  QColor background() const { return _current.background; }
  QColor surface() const { return _current.surface; }
  // Served to QML under two names, onSurface and text.
  QColor onSurface() const { return _current.onSurface; }
  QColor onSurfaceVariant() const { return _current.onSurfaceVariant; }
  QColor surfaceContainerHighest() const { return _current.surfaceContainerHighest; }
  QColor outline() const { return _current.outline; }
  QColor error() const { return _current.error; }
  QColor onError() const { return _current.onError; }
  // The derived colours follow; several are translucent and depend on what is painted beneath
  // them.
  QColor iconColor() const { return _current.iconColor; }
  QColor hoverOverlay() const { return _current.hoverOverlay; }
  QColor highlight() const { return _current.highlight; }
  QColor splash() const { return _current.splash; }
  QColor inputOutline() const { return _current.inputOutline; }
  QColor scrollThumb() const { return _current.scrollThumb; }
  QColor dragHandle() const { return _current.dragHandle; }
  QColor dialogShadow() const { return _current.dialogShadow; }
  QColor menuShadow() const { return _current.menuShadow; }
  QColor modalBarrier() const { return _current.modalBarrier; }
  QColor sheetBarrier() const { return _current.sheetBarrier; }
  // Fully transparent in the light theme, so a view can draw the border without asking which theme
  // is on.
  QColor cardBorder() const { return _current.cardBorder; }
  QColor popoverBorder() const { return _current.popoverBorder; }
  QColor emptyStateIcon() const { return _current.emptyStateIcon; }
  QColor snackBackground() const { return _current.snackBackground; }
  QColor snackText() const { return _current.snackText; }
  QColor disabledFill() const { return _current.disabledFill; }
  QColor disabledText() const { return _current.disabledText; }
  // Builds a new list of maps with the keys color, dx, dy, blur and spread on each call; a view
  // that needs it repeatedly does better to bind it once.
  QVariantList cardShadows() const;
  // The measures are exposed as CONSTANT properties: QML bindings read them without watching for
  // changes, so they must not come to depend on the theme or a setting without a notify signal.
  int bodyFontSize() const { return kBodyFontSize; }
  int titleBarHeight() const { return kTitleBarHeight; }
  int titleFontSize() const { return kTitleFontSize; }
  qreal dividerThickness() const { return kDividerThickness; }
  int inputRadius() const { return kInputRadius; }
  int inputHeight() const { return kInputHeight; }
  qreal inputFocusedOutlineWidth() const { return kInputFocusedOutline; }
  int buttonHeight() const { return kButtonHeight; }
  int buttonRadius() const { return kButtonRadius; }
  int buttonFontSize() const { return kButtonFontSize; }
  int snackRadius() const { return kSnackRadius; }
  int sheetRadius() const { return kSheetRadius; }
  int dialogRadius() const { return kDialogRadius; }
  int menuRadius() const { return kMenuRadius; }
  int menuFontSize() const { return kMenuFontSize; }
  int chipFontSize() const { return kChipFontSize; }
  int scrollBarThickness() const { return kScrollBarThickness; }
  int scrollBarRadius() const { return kScrollBarRadius; }
  // Has the same form as cardShadows(), with the smaller offsets and blurs of popovers.
  QVariantList popoverShadows() const;

 signals:
  // One signal for all colours, emitted on each step of a blend and at its end, so slots connected
  // to it should be cheap.
  void changed();
  // Emitted when the choice changes, before the theme follows. A slot that reads colours here
  // still sees the old ones.
  void modeChanged();
  // Emitted when a blend starts or ends, and also when a change is applied at once.
  void blendingChanged();

 private:
  // Private, so outside code has to go through instance(), and the QML engine through create().
  explicit ThemeController(QObject* parent = nullptr);
  // Call after _mode or _systemDark has changed. It does its own comparison, so calling it without
  // a real change is harmless apart from ending a blend when animate is false.
  void retarget(bool animate);
  // Takes the target theme, not the blended one, and updates both the application palette and the
  // attached windows.
  void applyPalette(const AppTheme& theme);

  // Measures behind the CONSTANT properties above.
  static constexpr int kBodyFontSize = 14;
  static constexpr int kTitleBarHeight = 64;
  static constexpr int kTitleFontSize = 18;
  // Below one unit, hence a qreal: an int would cut it to 0.
  static constexpr qreal kDividerThickness = 0.5;
  static constexpr int kInputRadius = 10;
  static constexpr int kInputHeight = 48;
  // Fractional for the same reason; as an int it would become 1.
  static constexpr qreal kInputFocusedOutline = 1.5;
  static constexpr int kButtonHeight = 52;
  static constexpr int kButtonRadius = 14;
  static constexpr int kButtonFontSize = 16;
  static constexpr int kSnackRadius = 12;
  static constexpr int kSheetRadius = 18;
  static constexpr int kDialogRadius = 18;
  static constexpr int kMenuRadius = 14;
  static constexpr int kMenuFontSize = 14;
  static constexpr int kChipFontSize = 13;
  static constexpr int kScrollBarThickness = 6;
  // Half of the thickness of 6, which gives the bar fully rounded ends. Change the two together.
  static constexpr int kScrollBarRadius = 3;

  // System until setMode() is called; with no OS answer yet that shows the light theme.
  ThemeMode _mode = ThemeMode::System;
  // Empty until the OS has answered. Empty also marks the next answer as the first one, which is
  // applied without a blend.
  std::optional<bool> _systemDark;
  // The theme being headed for, already the new one while a blend is running. retarget() compares
  // against it to tell a real switch from a repeated request.
  bool _targetDark = false;
  // Guarded pointers that own nothing: a window may be destroyed at any time and its entry then
  // reads as null.
  QList<QPointer<QQuickWindow>> _windows;
  // The colours shown when the latest switch began, possibly a mixture if an earlier blend was
  // interrupted.
  AppTheme _from;
  // The pure light or dark theme at the end of the blend; outside a blend it equals _current.
  AppTheme _to;
  // What the getters return. During a blend it is the mix of _from and _to, recomputed at each
  // step.
  AppTheme _current;
  // Null until the first animated switch, so test it before use. Owned as a child object.
  QVariantAnimation* _blend = nullptr;
  // Null until startSystemWatch() is called; being set is what makes a second call do nothing.
  // Owned as a child object.
  SystemColorScheme* _system = nullptr;
};

}  // namespace zelvo
