/*
 * Keeps the theme on display and moves it towards the one that the mode and the OS setting call
 * for. setMode() and setSystemDark() store their input and call retarget(), which compares the
 * wanted theme with the current target and either jumps or runs an animation from _from to _to.
 * Each animation step writes _current and emits changed(), from which the properties are read
 * again. The palette of the stock controls goes to the target at once, at the start of a change.
 */
#include "core/theme/theme_controller.h"

#include <QGuiApplication>
#include <QPalette>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantAnimation>
#include <QVariantMap>

#include "core/theme/system_color_scheme.h"

namespace zelvo {

namespace {

// Turns null by itself when the application destroys the controller, so no dangling pointer is
// left behind.
QPointer<ThemeController> g_theme;

QVariantList shadowList(const QList<ShadowStyle>& shadows) {
  QVariantList out;
  for (const auto& s : shadows) {
    // QML reads the shadows by these key names, so renaming one breaks the views that use it.
    out.append(QVariantMap{{QStringLiteral("color"), s.color},
                           {QStringLiteral("dx"), s.dx},
                           {QStringLiteral("dy"), s.dy},
                           {QStringLiteral("blur"), s.blur},
                           {QStringLiteral("spread"), s.spread}});
  }
  return out;
}

}  // namespace

ThemeController* ThemeController::instance() {
  // The application object becomes the parent and so the owner; it should exist before the first
  // call.
  if (!g_theme) g_theme = new ThemeController(QCoreApplication::instance());
  return g_theme;
}

ThemeController* ThemeController::create(QQmlEngine*, QJSEngine*) {
  ThemeController* theme = instance();
  // The QML engine would otherwise take ownership of the singleton and delete an object that C++
  // code still uses.
  QQmlEngine::setObjectOwnership(theme, QQmlEngine::CppOwnership);
  return theme;
}

ThemeController::ThemeController(QObject* parent) : QObject(parent) {
  _targetDark = resolveDark(_mode, _systemDark);
  // All three start equal, so the first switch has a complete theme to blend from.
  _current = _from = _to = AppTheme::forDark(_targetDark);
  applyPalette(_current);
}

bool ThemeController::resolveDark(ThemeMode mode, std::optional<bool> systemDark) {
  switch (mode) {
    case ThemeMode::Light: return false;
    case ThemeMode::Dark: return true;
    case ThemeMode::System: break;
  }
  return systemDark.value_or(false);
}

void ThemeController::setMode(ThemeMode mode, bool animate) {
  if (mode == _mode) {
    // Asking for the same mode without animation still means "show it now", so a running blend is
    // cut short.
    if (!animate) finishBlend();
    return;
  }
  _mode = mode;
  emit modeChanged();
  // The mode may change while the theme doesn't: from System on a dark OS to Dark, modeChanged()
  // is emitted but retarget() finds the same target.
  retarget(animate);
}

void ThemeController::startSystemWatch() {
  if (_system) return;
  _system = new SystemColorScheme(this);
  // Connected before start(), which may find the answer and emit changed() within the call itself.
  connect(_system, &SystemColorScheme::changed, this, [this] { setSystemDark(_system->prefersDark()); });
  _system->start();
}

void ThemeController::setSystemDark(std::optional<bool> dark) {
  if (dark == _systemDark) return;
  // The first answer only tells what the OS has been saying all along; it is
  // not a change the user made, so it is not animated.
  const bool firstAnswer = !_systemDark.has_value();
  _systemDark = dark;
  // From unknown to dark the theme jumps; from light to dark it blends.
  retarget(!firstAnswer);
}

bool ThemeController::blending() const { return _blend && _blend->state() == QAbstractAnimation::Running; }

void ThemeController::finishBlend() {
  if (!blending()) return;
  // stop() does not emit finished(), so the last step and both signals are carried out by hand
  // here.
  _blend->stop();
  _current = _to;
  emit changed();
  emit blendingChanged();
}

void ThemeController::retarget(bool animate) {
  const bool dark = resolveDark(_mode, _systemDark);
  // A blend already heading for this theme is left to run, unless the caller wants the result at
  // once.
  if (dark == _targetDark) {
    if (!animate) finishBlend();
    return;
  }
  _targetDark = dark;
  _from = _current;  // a switch mid-blend goes on from the colours shown now
  _to = AppTheme::forDark(dark);
  applyPalette(_to);
  if (!animate) {
    if (_blend) _blend->stop();
    _current = _to;
    emit changed();
    emit blendingChanged();
    return;
  }
  if (!_blend) {
    // Created on the first animated change and reused. The lambdas read _from and _to at each
    // step, so new end points need no new connection.
    _blend = new QVariantAnimation(this);
    _blend->setStartValue(0.0);
    _blend->setEndValue(1.0);
    _blend->setDuration(kBlendMs);
    connect(_blend, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      _current = AppTheme::lerp(_from, _to, v.toDouble());
      emit changed();
    });
    connect(_blend, &QAbstractAnimation::finished, this, [this] {
      // The exact target replaces the last interpolated theme.
      _current = _to;
      emit changed();
      emit blendingChanged();
    });
  }
  // start() does nothing on a running animation, so it is stopped first and counts from 0 again.
  // Switching back halfway thus takes the full 200 ms, starting from the mixed colours.
  _blend->stop();
  _blend->start();
  emit blendingChanged();
}

void ThemeController::attachWindow(QQuickWindow* window) {
  if (!window) return;
  // A window attached twice is kept once. Entries of destroyed windows read as null and are
  // skipped when the palette is applied.
  for (const auto& w : _windows)
    if (w == window) return;
  _windows.append(window);
  // Uses the target, not the blended theme, because the palette isn't updated again when a blend
  // ends.
  applyPalette(_to);
}

void ThemeController::applyPalette(const AppTheme& t) {
  // The stock controls (tooltips, menus, scroll bars) follow the theme
  // through the palette; set once per change, not on every blended frame.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
  QPalette p;
  p.setColor(QPalette::Window, t.background);
  p.setColor(QPalette::WindowText, t.onSurface);
  p.setColor(QPalette::Base, t.colors.inputFill);
  p.setColor(QPalette::AlternateBase, t.colors.hover);
  p.setColor(QPalette::Text, t.onSurface);
  p.setColor(QPalette::PlaceholderText, t.colors.textSecondary);
  p.setColor(QPalette::Button, t.surface);
  p.setColor(QPalette::ButtonText, t.onSurface);
  p.setColor(QPalette::BrightText, Qt::white);
  p.setColor(QPalette::Highlight, t.primary);
  p.setColor(QPalette::HighlightedText, t.onPrimary);
  p.setColor(QPalette::Link, t.primary);
  p.setColor(QPalette::ToolTipBase, t.snackBackground);
  p.setColor(QPalette::ToolTipText, t.snackText);
  p.setColor(QPalette::Light, t.surface);
  p.setColor(QPalette::Midlight, t.colors.hover);
  p.setColor(QPalette::Mid, t.colors.divider);
  p.setColor(QPalette::Dark, t.colors.divider);
  p.setColor(QPalette::Shadow, t.menuShadow);
  // Disabled colours are set after the general ones, which cover all colour groups and would
  // overwrite them.
  p.setColor(QPalette::Disabled, QPalette::Text, t.disabledText);
  p.setColor(QPalette::Disabled, QPalette::ButtonText, t.disabledText);
  p.setColor(QPalette::Disabled, QPalette::WindowText, t.disabledText);
  QGuiApplication::setPalette(p);
  // Qt Quick windows keep a palette of their own, which the controls inherit.
  for (const auto& window : std::as_const(_windows)) {
    // The palette is reached as a QObject through the property system; a destroyed window or a
    // missing palette gives null.
    QObject* palette = window ? window->property("palette").value<QObject*>() : nullptr;
    if (!palette) continue;
    static const char* const roles[] = {"window", "windowText", "base", "alternateBase", "text", "placeholderText",
                                        "button", "buttonText", "brightText", "highlight", "highlightedText",
                                        "link", "toolTipBase", "toolTipText", "light", "midlight", "mid", "dark",
                                        "shadow"};
    // Paired by index with roles above: a role added to one list needs its partner at the same
    // position in the other.
    static const QPalette::ColorRole values[] = {
        QPalette::Window,     QPalette::WindowText, QPalette::Base,            QPalette::AlternateBase,
        QPalette::Text,       QPalette::PlaceholderText, QPalette::Button,     QPalette::ButtonText,
        QPalette::BrightText, QPalette::Highlight,  QPalette::HighlightedText, QPalette::Link,
        QPalette::ToolTipBase, QPalette::ToolTipText, QPalette::Light,         QPalette::Midlight,
        QPalette::Mid,        QPalette::Dark,       QPalette::Shadow};
    for (size_t i = 0; i < std::size(roles); ++i) palette->setProperty(roles[i], p.color(values[i]));
  }
}

QVariantList ThemeController::cardShadows() const { return shadowList(_current.cardShadows); }
QVariantList ThemeController::popoverShadows() const { return shadowList(_current.popoverShadows); }

}  // namespace zelvo
