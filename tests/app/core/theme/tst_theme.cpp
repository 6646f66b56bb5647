/*
 * Covers the light and dark colour sets, the blend between them and the reading of the system's
 * dark preference. ThemeController is one shared instance, so its state carries over from test to
 * test and init() brings it back to light first. Tests of the sets read AppTheme and AppColors
 * directly, while tests of switching let the event loop run and watch blending() and the changed
 * signal. The parsing tests feed SystemColorScheme numbers and settings text, where an empty
 * optional means that no preference was stated.
 */
#include <QSignalSpy>
#include <QTest>
#include <cmath>

#include "core/theme/system_color_scheme.h"
#include "core/theme/theme.h"
#include "core/theme/theme_controller.h"

using namespace zelvo;

// Lets QTest carry these types in data columns and hand them back through QFETCH. The macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(zelvo::ThemeMode)
Q_DECLARE_METATYPE(std::optional<bool>)

namespace {

// Compares channel by channel with both ends included and in either order. A colour equal to an
// end counts as between, so callers that need a true mixture check for inequality as well.
bool between(const QColor& c, const QColor& a, const QColor& b) {
  auto inside = [](int v, int x, int y) { return v >= std::min(x, y) && v <= std::max(x, y); };
  return inside(c.red(), a.red(), b.red()) && inside(c.green(), a.green(), b.green()) &&
         inside(c.blue(), a.blue(), b.blue());
}

// WCAG's contrast ratio of two opaque colours.
double contrast(const QColor& a, const QColor& b) {
  auto luminance = [](const QColor& c) {
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  const double la = luminance(a), lb = luminance(b);
  // Taking the lighter one on top makes the order of the arguments irrelevant. White on black
  // gives 1.05 / 0.05 = 21, two equal colours give 1.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

class ThemeTest : public QObject {
  Q_OBJECT

 private slots:
  // Passing false switches without a blend, so a test starts from settled light colours. The
  // system preference is not reset here; a test that depends on it sets its own start.
  void init() { ThemeController::instance()->setMode(ThemeMode::Light, false); }

  // Each named colour changes with the mode, and the controller (Theme in
  // QML) shows the current mode's value under the same name.
  void colourSets_data() {
    QTest::addColumn<QByteArray>("name");
    // Each name has to exist twice, as a property of the AppColors gadget and as one of
    // ThemeController.
    for (const char* name : {"chatBackground", "bubbleIn", "bubbleInText", "bubbleOut", "bubbleOutText",
                             "textSecondary", "divider", "inputFill", "accent", "selectedTile", "hover"})
      QTest::newRow(name) << QByteArray(name);
  }

  void colourSets() {
    QFETCH(QByteArray, name);
    const QMetaObject& meta = AppColors::staticMetaObject;
    const QMetaProperty property = meta.property(meta.indexOfProperty(name.constData()));
    // For an unknown name indexOfProperty gives -1 and the property is invalid, so a misspelt or
    // renamed colour stops here.
    QVERIFY(property.isValid());
    // Named copies, because readOnGadget needs the address of a living object.
    const AppColors l = AppTheme::light().colors, d = AppTheme::dark().colors;
    const QColor light = property.readOnGadget(&l).value<QColor>();
    const QColor dark = property.readOnGadget(&d).value<QColor>();
    QVERIFY(light.isValid() && dark.isValid());
    QVERIFY(light != dark);
    ThemeController::instance()->setMode(ThemeMode::Light, false);
    // Reads by name as a QML binding would. A property missing from the controller gives an
    // invalid colour, which differs from the valid one expected.
    QCOMPARE(ThemeController::instance()->property(name.constData()).value<QColor>(), light);
    ThemeController::instance()->setMode(ThemeMode::Dark, false);
    QCOMPARE(ThemeController::instance()->property(name.constData()).value<QColor>(), dark);
  }

  // Text stays readable on what it is drawn on, in both modes (WCAG's 4.5:1
  // for body text).
  void textContrast_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
  }

  void textContrast() {
    QFETCH(bool, dark);
    const AppTheme t = dark ? AppTheme::dark() : AppTheme::light();
    // contrast() leaves alpha out, so the ratio only means something while these colours are
    // opaque.
    QVERIFY(contrast(t.colors.bubbleInText, t.colors.bubbleIn) >= 4.5);
    QVERIFY(contrast(t.colors.bubbleOutText, t.colors.bubbleOut) >= 4.5);
    QVERIFY(contrast(t.onSurface, t.surface) >= 4.5);
  }

  void themeInputs() {
    const AppTheme l = AppTheme::light(), d = AppTheme::dark();
    // The theme's own colours are those of its set.
    QCOMPARE(l.primary, l.colors.accent);
    QCOMPARE(d.primary, d.colors.accent);
    QCOMPARE(l.onSurface, l.colors.bubbleInText);
    QCOMPARE(d.onSurface, d.colors.bubbleInText);
    QVERIFY(l.background != d.background);
    QVERIFY(l.surface != d.surface);
    QCOMPARE(l.surfaceContainerHighest, l.colors.inputFill);
    QVERIFY(!l.isDark);
    QVERIFY(d.isDark);
    // The outgoing dark bubble and the selected tile share one colour.
    QCOMPARE(d.colors.bubbleOut, d.colors.selectedTile);
  }

  void lerpBlendsEveryColour() {
    const AppColors a = AppColors::light(), b = AppColors::dark();
    QCOMPARE(a.lerp(b, 0.0), a);
    QCOMPARE(a.lerp(b, 1.0), b);
    const AppColors mid = a.lerp(b, 0.5);
    // The comparison is exact, so the blend has to average the RGB channels; a mixture made in
    // another colour model would land elsewhere.
    QCOMPARE(mid.accent, QColor::fromRgbF((a.accent.redF() + b.accent.redF()) / 2,
                                          (a.accent.greenF() + b.accent.greenF()) / 2,
                                          (a.accent.blueF() + b.accent.blueF()) / 2));
    QVERIFY(between(mid.chatBackground, a.chatBackground, b.chatBackground));
    // between() accepts the ends, so this rules out a lerp that merely picks one of the two sets.
    QVERIFY(mid.chatBackground != a.chatBackground && mid.chatBackground != b.chatBackground);
  }

  // The overload taking a QVariant blends only when the variant holds AppColors. Another type or
  // an empty variant gives back the set it was called on, whatever the progress.
  void lerpWithAnotherExtensionKeepsTheSet() {
    const AppColors a = AppColors::light();
    QCOMPARE(a.lerp(QVariant::fromValue(AppColors::dark()), 1.0), AppColors::dark());
    QCOMPARE(a.lerp(QVariant(QStringLiteral("not colours")), 0.5), a);
    QCOMPARE(a.lerp(QVariant(), 0.5), a);
  }

  void resolveDark_data() {
    QTest::addColumn<ThemeMode>("mode");
    QTest::addColumn<std::optional<bool>>("system");
    QTest::addColumn<bool>("dark");
    // The two fixed modes are paired with the opposite system answer, so following the system by
    // mistake would fail.
    QTest::newRow("light") << ThemeMode::Light << std::optional<bool>(true) << false;
    QTest::newRow("dark") << ThemeMode::Dark << std::optional<bool>(false) << true;
    QTest::newRow("system dark") << ThemeMode::System << std::optional<bool>(true) << true;
    QTest::newRow("system light") << ThemeMode::System << std::optional<bool>(false) << false;
    // Without an answer from the system, System mode falls back to light.
    QTest::newRow("system unknown") << ThemeMode::System << std::optional<bool>() << false;
  }

  void resolveDark() {
    QFETCH(ThemeMode, mode);
    QFETCH(std::optional<bool>, system);
    QFETCH(bool, dark);
    QCOMPARE(ThemeController::resolveDark(mode, system), dark);
  }

  void switchingBlendsOverTwoHundredMilliseconds() {
    ThemeController* theme = ThemeController::instance();
    const AppTheme light = AppTheme::light(), dark = AppTheme::dark();
    QCOMPARE(theme->current(), light);
    QSignalSpy frames(theme, &ThemeController::changed);
    // Leaving out the second argument asks for the blend, unlike the calls with false elsewhere.
    theme->setMode(ThemeMode::Dark);
    QVERIFY(theme->blending());
    // 90 ms lies well inside the 200 ms blend, leaving room for a late wake-up before the checks
    // below.
    QTest::qWait(90);
    // Every colour lies between the two sets mid-way, for every reader.
    QVERIFY(theme->blending());
    QVERIFY(between(theme->appColors().chatBackground, light.colors.chatBackground, dark.colors.chatBackground));
    QVERIFY(theme->appColors().chatBackground != light.colors.chatBackground);
    QVERIFY(theme->appColors().chatBackground != dark.colors.chatBackground);
    // The surface is read through its own getter, so it must come from the same running blend as
    // appColors().
    QVERIFY(between(theme->surface(), light.surface, dark.surface));
    QTRY_VERIFY_WITH_TIMEOUT(!theme->blending(), 1000);
    QCOMPARE(theme->current(), dark);
    // Several signals show that the colours moved in steps; the bound is low so that a slow
    // machine with few frames still passes.
    QVERIFY(frames.count() >= 3);
    // Done: nothing runs any more.
    frames.clear();
    // Long enough for a timer left running to show itself by another signal.
    QTest::qWait(60);
    QCOMPARE(frames.count(), 0);
  }

  void switchingBackMidBlendGoesOnFromTheColoursShown() {
    ThemeController* theme = ThemeController::instance();
    theme->setMode(ThemeMode::Dark);
    QTest::qWait(100);
    // The way back has to start from this half-blended colour. A blend restarted from the full
    // dark set would soon after still lie outside the range from here to light.
    const QColor shown = theme->surface();
    theme->setMode(ThemeMode::Light);
    QTest::qWait(20);
    // Still between the colour shown at the switch and the light one: no jump.
    QVERIFY(between(theme->surface(), shown, AppTheme::light().surface));
    QTRY_VERIFY_WITH_TIMEOUT(!theme->blending(), 1000);
    QCOMPARE(theme->current(), AppTheme::light());
  }

  void systemModeFollowsTheOs() {
    ThemeController* theme = ThemeController::instance();
    // Puts the shared controller back to not knowing, so that the next setSystemDark counts as a
    // first answer even if an earlier test gave one.
    theme->setSystemDark(std::nullopt);
    theme->setMode(ThemeMode::System, false);
    QVERIFY(!theme->isDark());
    // The first answer is what the OS said all along: no blend.
    theme->setSystemDark(true);
    QVERIFY(!theme->blending());
    QVERIFY(theme->isDark());
    // A later change of the OS setting blends.
    theme->setSystemDark(false);
    QVERIFY(theme->blending());
    // Both conditions are needed: the blend must end, and it must end on light.
    QTRY_VERIFY_WITH_TIMEOUT(!theme->isDark() && !theme->blending(), 1000);
    // A fixed mode ignores the OS.
    theme->setMode(ThemeMode::Dark, false);
    theme->setSystemDark(false);
    QVERIFY(theme->isDark());
  }

  void portalValue_data() {
    QTest::addColumn<uint>("value");
    QTest::addColumn<std::optional<bool>>("dark");
    QTest::newRow("no preference") << 0u << std::optional<bool>();
    QTest::newRow("dark") << 1u << std::optional<bool>(true);
    QTest::newRow("light") << 2u << std::optional<bool>(false);
    // A number outside the known ones gives no preference rather than light, so System mode
    // decides on its own fallback.
    QTest::newRow("unknown") << 7u << std::optional<bool>();
  }

  void portalValue() {
    QFETCH(uint, value);
    QFETCH(std::optional<bool>, dark);
    QCOMPARE(SystemColorScheme::fromPortalValue(value), dark);
  }

  void gtkSettings_data() {
    QTest::addColumn<QString>("ini");
    QTest::addColumn<std::optional<bool>>("dark");
    QTest::newRow("prefer dark") << "[Settings]\ngtk-application-prefer-dark-theme=1\n" << std::optional<bool>(true);
    // Spaces around the equals sign and the word true are accepted as well as 1.
    QTest::newRow("prefer dark, true") << "[Settings]\ngtk-application-prefer-dark-theme = true\n"
                                       << std::optional<bool>(true);
    // With no prefer-dark key present, the theme name decides: Adwaita-dark counts as dark, plain
    // Adwaita as light.
    QTest::newRow("dark theme name") << "[Settings]\ngtk-theme-name=Adwaita-dark\n" << std::optional<bool>(true);
    QTest::newRow("light theme name") << "[Settings]\ngtk-theme-name=Adwaita\n" << std::optional<bool>(false);
    // An explicit 0 is an answer, light, and must not be mixed up with the key being absent.
    QTest::newRow("prefer light") << "[Settings]\ngtk-application-prefer-dark-theme=0\n"
                                  << std::optional<bool>(false);
    // Neither key is there, so the result stays empty instead of defaulting to light.
    QTest::newRow("nothing said") << "[Settings]\ngtk-font-name=Cantarell 11\n" << std::optional<bool>();
  }

  void gtkSettings() {
    QFETCH(QString, ini);
    QFETCH(std::optional<bool>, dark);
    QCOMPARE(SystemColorScheme::fromGtkSettings(ini), dark);
  }
};

QTEST_MAIN(ThemeTest)
#include "tst_theme.moc"
