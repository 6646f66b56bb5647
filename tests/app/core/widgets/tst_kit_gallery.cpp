/*
 * Builds the whole widget gallery in a window and drives it as a user would. The tests go through
 * process-wide singletons, the theme controller and the overlays, so each sets the mode it depends
 * on or closes what it opened. Buttons are pressed by invoking their clicked signal, which needs
 * no pointer position.
 */
#include <QRegularExpression>
#include <QTest>

#include "app/app_context.h"
#include "core/theme/theme_controller.h"
#include "core/widgets/kit/app_avatar.h"
#include "core/widgets/kit/icon_set.h"
#include "core/widgets/overlays/overlays.h"
#include "kit_window.h"

using namespace zelvo;
using zelvo::test::KitWindow;

// The gallery builds without a single QML warning, in both themes, and its
// buttons reach the kit.
class KitGalleryTest : public QObject {
  Q_OBJECT

 private slots:
  // Set before every test function and data row, because QTest drops the setting when a function
  // ends.
  void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

  // Runs once before the tests; the context stays installed for all of them.
  void initTestCase() {
    _context = std::make_unique<AppContext>(&_container);
    AppContext::setInstance(_context.get());
  }

  void buildsInBothThemes_data() {
    QTest::addColumn<QString>("mode");
    QTest::newRow("light") << "light";
    QTest::newRow("dark") << "dark";
  }

  void buildsInBothThemes() {
    QFETCH(QString, mode);
    ThemeController::instance()->setMode(themeModeFromName(mode), false);
    KitWindow w({1100, 760}, "KitGallery { anchors.fill: parent }");
    QVERIFY(w.find("kitGallery"));
    for (int i = 0; i < 8; ++i) QVERIFY(w.find(qPrintable(QStringLiteral("avatar%1").arg(i))));
    // Polled, as the failed picture may be reported only after the window is built.
    QTRY_COMPARE(int(w.find<AppAvatar>("avatarBroken")->status()), int(AppAvatar::Error));
    QVERIFY(IconSet::available().size() >= 80);
  }

  void themeToggleSwitchesEverything() {
    ThemeController::instance()->setMode(ThemeMode::Light, false);
    KitWindow w({1100, 760}, "KitGallery { anchors.fill: parent }");
    QQuickItem* toggle = w.find("themeToggle");
    QVERIFY(toggle);
    QMetaObject::invokeMethod(toggle, "clicked");
    // Checked without waiting: the blend must have begun by the time clicked returns.
    QVERIFY(ThemeController::instance()->blending());
    QTRY_VERIFY(ThemeController::instance()->isDark() && !ThemeController::instance()->blending());
  }

  void openButtonsOpenTheirOverlay_data() {
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<QByteArray>("shown");
    QTest::newRow("modal") << QByteArray("open_modal") << QByteArray("modalCard");
    QTest::newRow("sheet") << QByteArray("open_sheet") << QByteArray("demoSheet");
    QTest::newRow("popover") << QByteArray("popoverButton") << QByteArray("popoverCard");
    QTest::newRow("snack") << QByteArray("open_snack") << QByteArray("snackText");
  }

  void openButtonsOpenTheirOverlay() {
    QFETCH(QByteArray, button);
    QFETCH(QByteArray, shown);
    KitWindow w({1100, 760}, "KitGallery { anchors.fill: parent }");
    QMetaObject::invokeMethod(w.find(button.constData()), "clicked");
    QTRY_VERIFY(w.find(shown.constData()) && w.find(shown.constData())->isVisible());
    // Overlays is shared, so the next row must start with none open.
    Overlays::instance()->dismissAll();
    QTRY_COMPARE(Overlays::instance()->count(), 0);
  }

 private:
  // Declared before _context so that it is destroyed after it; the context holds its address.
  ProviderContainer _container;
  std::unique_ptr<AppContext> _context;
};

QTEST_MAIN(KitGalleryTest)
#include "tst_kit_gallery.moc"
