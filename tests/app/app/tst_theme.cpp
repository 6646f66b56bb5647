/*
 * Checks the two colour sets, how they blend, and how the theme controller picks and switches
 * between them. The colour tests read AppColors and AppTheme as plain values; the switching tests
 * drive the one ThemeController instance and watch its colours while the event loop runs the
 * blend. Passing false as setMode's second argument applies a mode at once, which the tests use
 * wherever the blend is not the subject. The last tables check how desktop settings become an
 * optional: dark, light, or empty when nothing is known.
 */
#include <QSignalSpy>
#include <QTest>

#include "app/system_color_scheme.h"
#include "app/theme.h"
#include "app/theme_controller.h"

using namespace zelvo;

// Both types are columns in the data tables below, so the meta-type system has to know them.
Q_DECLARE_METATYPE(zelvo::ThemeMode)
Q_DECLARE_METATYPE(std::optional<bool>)

namespace {

// Compares channel by channel, ends included, and takes the two ends in either order, as a channel
// may rise or fall on the way. For chatBackground, red falls from 219 in the light set to 14 in
// the dark one, so 100 passes and 220 does not. Alpha is not looked at.
bool between(const QColor& c, const QColor& a, const QColor& b) {
  auto inside = [](int v, int x, int y) { return v >= std::min(x, y) && v <= std::max(x, y); };
  return inside(c.red(), a.red(), b.red()) && inside(c.green(), a.green(), b.green()) &&
         inside(c.blue(), a.blue(), b.blue());
}

}  // namespace

class ThemeTest : public QObject {
  Q_OBJECT

 private slots:
  // The controller is shared by all the tests, so each one starts from light, without a blend; a
  // mode left by the test before would otherwise leak in.
  void init() { ThemeController::instance()->setMode(ThemeMode::Light, false); }

  void colourSets_data() {
    QTest::addColumn<QByteArray>("name");
    // Colours are written as 0xAARRGGBB, the layout QColor::rgba() returns.
    QTest::addColumn<quint32>("light");
    QTest::addColumn<quint32>("dark");
    QTest::newRow("chatBackground") << QByteArray("chatBackground") << 0xFFDBE2EBu << 0xFF0E1621u;
    QTest::newRow("bubbleIn") << QByteArray("bubbleIn") << 0xFFFFFFFFu << 0xFF182533u;
    QTest::newRow("bubbleInText") << QByteArray("bubbleInText") << 0xFF18222Du << 0xFFF5F5F5u;
    QTest::newRow("bubbleOut") << QByteArray("bubbleOut") << 0xFFEFFDDEu << 0xFF2B5278u;
    QTest::newRow("bubbleOutText") << QByteArray("bubbleOutText") << 0xFF18222Du << 0xFFF5F5F5u;
    QTest::newRow("textSecondary") << QByteArray("textSecondary") << 0xFF6C7883u << 0xFF708499u;
    QTest::newRow("divider") << QByteArray("divider") << 0xFFCCD4DEu << 0xFF0B121Au;
    QTest::newRow("inputFill") << QByteArray("inputFill") << 0xFFEEF2F7u << 0xFF1C2734u;
    QTest::newRow("accent") << QByteArray("accent") << 0xFF3390ECu << 0xFF5288C1u;
    QTest::newRow("selectedTile") << QByteArray("selectedTile") << 0xFFD6E6F6u << 0xFF2B5278u;
    QTest::newRow("hover") << QByteArray("hover") << 0xFFE6EBF2u << 0xFF202B36u;
  }

  void colourSets() {
    QFETCH(QByteArray, name);
    QFETCH(quint32, light);
    QFETCH(quint32, dark);
    const QMetaObject& meta = AppColors::staticMetaObject;
    // A name AppColors does not have gives index -1 and an invalid property, which the next check
    // reports before anything is read through it.
    const QMetaProperty property = meta.property(meta.indexOfProperty(name.constData()));
    QVERIFY(property.isValid());
    const AppColors l = AppTheme::light().colors, d = AppTheme::dark().colors;
    QCOMPARE(property.readOnGadget(&l).value<QColor>().rgba(), light);
    QCOMPARE(property.readOnGadget(&d).value<QColor>().rgba(), dark);
    // The controller exposes the same colour under the same name.
    ThemeController::instance()->setMode(ThemeMode::Dark, false);
    // Read right after the switch, which works only because the mode was set without a blend.
    QCOMPARE(ThemeController::instance()->property(name.constData()).value<QColor>().rgba(), dark);
  }

  void themeInputs() {
    const AppTheme l = AppTheme::light(), d = AppTheme::dark();
    QCOMPARE(l.primary.rgba(), 0xFF3390ECu);
    QCOMPARE(d.primary.rgba(), 0xFF5288C1u);
    QCOMPARE(l.background.rgba(), 0xFFD8DFE8u);
    QCOMPARE(d.background.rgba(), 0xFF0E1621u);
    QCOMPARE(l.surface.rgba(), 0xFFFFFFFFu);
    QCOMPARE(d.surface.rgba(), 0xFF17212Bu);
    QCOMPARE(l.onSurface.rgba(), 0xFF18222Du);
    QCOMPARE(d.onSurface.rgba(), 0xFFF5F5F5u);
    QCOMPARE(l.surfaceContainerHighest, l.colors.inputFill);
    QVERIFY(!l.isDark);
    QVERIFY(d.isDark);
    // The outgoing dark bubble and the selected tile share one colour.
    QCOMPARE(d.colors.bubbleOut, d.colors.selectedTile);
    QCOMPARE(d.colors.bubbleOut.rgba(), 0xFF2B5278u);
  }

  void lerpBlendsEveryColour() {
    const AppColors a = AppColors::light(), b = AppColors::dark();
    QCOMPARE(a.lerp(b, 0.0), a);
    QCOMPARE(a.lerp(b, 1.0), b);
    const AppColors mid = a.lerp(b, 0.5);
    // The average is taken on the float channels because eight bits could not hold it: accent's
    // red goes from 51 to 82, so its middle is 66.5.
    QCOMPARE(mid.accent, QColor::fromRgbF((a.accent.redF() + b.accent.redF()) / 2,
                                          (a.accent.greenF() + b.accent.greenF()) / 2,
                                          (a.accent.blueF() + b.accent.blueF()) / 2));
    QVERIFY(between(mid.chatBackground, a.chatBackground, b.chatBackground));
    // between accepts the ends too, so this is what shows that the colour has really moved.
    QVERIFY(mid.chatBackground != a.chatBackground && mid.chatBackground != b.chatBackground);
  }

  void lerpWithAnotherExtensionKeepsTheSet() {
    const AppColors a = AppColors::light();
    QCOMPARE(a.lerp(QVariant::fromValue(AppColors::dark()), 1.0), AppColors::dark());
    // A variant that holds something other than AppColors, or nothing at all, leaves the set as it
    // was, whatever the fraction.
    QCOMPARE(a.lerp(QVariant(QStringLiteral("not colours")), 0.5), a);
    QCOMPARE(a.lerp(QVariant(), 0.5), a);
  }

  void resolveDark_data() {
    QTest::addColumn<ThemeMode>("mode");
    QTest::addColumn<std::optional<bool>>("system");
    QTest::addColumn<bool>("dark");
    // The fixed modes are paired with the opposite system setting, so a row fails if the system is
    // consulted.
    QTest::newRow("light") << ThemeMode::Light << std::optional<bool>(true) << false;
    QTest::newRow("dark") << ThemeMode::Dark << std::optional<bool>(false) << true;
    QTest::newRow("system dark") << ThemeMode::System << std::optional<bool>(true) << true;
    QTest::newRow("system light") << ThemeMode::System << std::optional<bool>(false) << false;
    // With no answer from the system the result is light.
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
    theme->setMode(ThemeMode::Dark);
    QVERIFY(theme->blending());
    // Well inside the 200 milliseconds, so the blend is under way but not over when the colours
    // are read.
    QTest::qWait(90);
    // Every colour lies between the two sets mid-way, for every reader.
    QVERIFY(theme->blending());
    QVERIFY(between(theme->appColors().chatBackground, light.colors.chatBackground, dark.colors.chatBackground));
    QVERIFY(theme->appColors().chatBackground != light.colors.chatBackground);
    QVERIFY(theme->appColors().chatBackground != dark.colors.chatBackground);
    QVERIFY(between(theme->surface(), light.surface, dark.surface));
    QTRY_VERIFY_WITH_TIMEOUT(!theme->blending(), 1000);
    QCOMPARE(theme->current(), dark);
    // Several signals show that the colours went through steps in between; a single jump would not
    // give three.
    QVERIFY(frames.count() >= 3);
    // Done: nothing runs any more.
    frames.clear();
    QTest::qWait(60);
    QCOMPARE(frames.count(), 0);
  }

  void switchingBackMidBlendGoesOnFromTheColoursShown() {
    ThemeController* theme = ThemeController::instance();
    theme->setMode(ThemeMode::Dark);
    QTest::qWait(100);
    // Taken before the mode changes, since this colour, not the full dark one, is where the way
    // back has to start.
    const QColor shown = theme->surface();
    theme->setMode(ThemeMode::Light);
    QTest::qWait(20);
    // Still between the colour shown at the switch and the light one: no jump.
    QVERIFY(between(theme->surface(), shown, AppTheme::light().surface));
    QTRY_VERIFY_WITH_TIMEOUT(!theme->blending(), 1000);
    QCOMPARE(theme->current(), AppTheme::light());
  }

  void systemModeFollowsTheOs() {
    // init resets the mode but not the system setting, so this test clears that itself to get the
    // "first answer" case.
    ThemeController* theme = ThemeController::instance();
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
    // Waits for both, as the dark flag and the end of the blend need not change at the same
    // moment.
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
    // A value outside 0 to 2 counts as no preference and is not forced to dark or light.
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
    // Spaces around the equals sign and the word true have to be read like the plain 1 above.
    QTest::newRow("prefer dark, true") << "[Settings]\ngtk-application-prefer-dark-theme = true\n"
                                       << std::optional<bool>(true);
    // Without the prefer-dark key the theme's name decides.
    QTest::newRow("dark theme name") << "[Settings]\ngtk-theme-name=Adwaita-dark\n" << std::optional<bool>(true);
    QTest::newRow("light theme name") << "[Settings]\ngtk-theme-name=Adwaita\n" << std::optional<bool>(false);
    // An explicit 0 is an answer, light, unlike the next row, where neither key is present and the
    // result stays empty.
    QTest::newRow("prefer light") << "[Settings]\ngtk-application-prefer-dark-theme=0\n"
                                  << std::optional<bool>(false);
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
