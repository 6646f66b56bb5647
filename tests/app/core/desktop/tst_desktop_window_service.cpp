// The desktop window service against stand-ins of the window manager, the
// tray, the Win32 placement and the bounds store.
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include <qcoro/qcorotimer.h>

#include "core/util/sequence_waits.h"
#include "core/desktop/desktop_window_service.h"
#include "core/desktop/quit_sequence.h"
#include "core/settings/app_settings.h"
#include "desktop_fakes.h"
#include "support/fake_secure_storage.h"
#include "features/calls/application/call_attention.h"
#include "features/calls/application/call_controller.h"

using namespace zelvo;
using namespace zelvo::test;
using namespace std::chrono_literals;

namespace {

// The work area is the monitor less 40 px at the bottom for the task bar. Expected positions below
// are worked out from the 1920x1040 work area, not from the full monitor.
const QRect kMonitor(0, 0, 1920, 1080);
const QRect kWorkArea(0, 0, 1920, 1040);
// The pause between a move and its save. Tests that expect no write wait five times as long, 50
// ms, before they look.
constexpr auto kSaveDelay = 10ms;

// Holds the fakes and the service built on them. A test sets the fakes up, calls start(), sends
// signals from the fakes and then reads what they recorded.
struct Rig {
  std::shared_ptr<FakeWindowManager> window = std::make_shared<FakeWindowManager>();
  std::shared_ptr<FakeTray> tray = std::make_shared<FakeTray>();
  std::shared_ptr<FakePlacement> placement = std::make_shared<FakePlacement>();
  std::shared_ptr<FakeBoundsStore> store = std::make_shared<FakeBoundsStore>();
  // Exit codes land in this list in place of ending the process.
  QList<int> exits;
  // Declared last and so destroyed first, while the fakes and the exit list that its callback uses
  // are still alive.
  std::unique_ptr<DesktopWindowService> service;

  // The default scene is one monitor with a readable 1100x760 window on it, so a test changes only
  // what its case is about.
  Rig() {
    placement->monitors = {px(kMonitor)};
    placement->areas = {px(kWorkArea)};
    placement->rect = px(QRect(100, 100, 1100, 760));
    // The tray writes into the window manager's log, so one list shows the order of steps across
    // both; close() relies on that.
    tray->log = &window->log;
  }

  // The callback captures this rig, so the rig has to stay where it is for as long as the service
  // lives. Calling make() again replaces the service.
  DesktopWindowService& make() {
    DesktopWindowService::Dependencies d;
    d.window = window;
    d.tray = tray;
    d.placement = placement;
    d.bounds = store;
    d.trayIconPath = QStringLiteral("/opt/zelvo/data/assets/tray/app_icon.ico");
    d.timings = DesktopTimings{1ms, kSaveDelay, 20ms};
    d.endProcess = [this](int code) { exits << code; };
    service = std::make_unique<DesktopWindowService>(std::move(d));
    return *service;
  }

  // init() and the placement that follows it.
  bool start() {
    // The spy is attached before init(), since the placement may be reported during that call or
    // only later from the event loop. Both count as success, and a timeout gives false.
    make();
    QSignalSpy placed(service.get(), &DesktopWindowService::windowPlaced);
    service->init();
    return placed.count() == 1 || placed.wait(test::deadline(5000));
  }
};

QList<QRect> rects(std::initializer_list<QRect> list) { return QList<QRect>(list); }

}  // namespace

class DesktopWindowServiceTest : public QObject {
  Q_OBJECT

 private slots:
  void initTakesTheWindowOver() {
    Rig rig;
    // All three states are set, so each has to be undone before the size can take effect.
    rig.window->fullScreen = rig.window->maximized = rig.window->minimized = true;
    QVERIFY(rig.start());
    const FakeWindowManager& w = *rig.window;
    QCOMPARE(w.log.mid(0, 5), QStringList({"fullScreen", "unmaximize", "restore", "minimumSize", "title"}));
    QCOMPARE(w.title, QStringLiteral("Zelvo"));
    QCOMPARE(w.minimumSize, QSize(480, 480));
    QCOMPARE(w.size, QSize(1100, 760));
    QVERIFY(!w.fullScreen && !w.maximized && !w.minimized);
    QVERIFY(w.visible);
    QVERIFY(w.preventClose);
    // The ready step: size, the window manager's centring, show, focus.
    const QStringList ready = {"size", "center", "show", "focus"};
    // Each search begins where the previous step was found, so the four must appear in this order
    // while other entries may lie between them. A missing step gives -1 and ends the test.
    qsizetype at = 0;
    for (const QString& step : ready) {
      at = w.log.indexOf(step, at);
      QVERIFY2(at >= 0, qPrintable(step));
    }
  }

  // Each row gives the saved bounds, the screens and the window's first rectangle, then the calls
  // expected. In those, "M" carries a position alone and "S" a position with a size.
  void restore_data() {
    QTest::addColumn<QRectF>("saved");  // null: nothing saved
    QTest::addColumn<bool>("failRead");
    QTest::addColumn<QList<QRect>>("monitors");
    QTest::addColumn<QList<QRect>>("areas");  // the primary one first
    QTest::addColumn<QRect>("start");         // null: unreadable
    QTest::addColumn<int>("drift");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QRect>("expected");

    const QList<QRect> one = rects({kMonitor});
    const QList<QRect> oneArea = rects({kWorkArea});
    const QRect start(100, 100, 1100, 760);
    // Centred in the work area: (1920 - 1100) / 2 = 410 and (1040 - 760) / 2 = 140.
    const QStringList centred = {"S 410,140 1100x760"};
    const QRect centredRect(410, 140, 1100, 760);

    QTest::newRow("first start: centred at its size")
        << QRectF() << false << one << oneArea << start << 0 << true << centred << centredRect;
    // The bounds given here would be restorable; the failing read alone makes the result that of a
    // first start.
    QTest::newRow("store unreadable: centred")
        << QRectF(300, 200, 800, 600) << true << one << oneArea << start << 0 << true << centred << centredRect;
    // This row and the next pin the limit: a saved width of 199 counts as nothing saved, 200 is
    // used.
    QTest::newRow("width 199 is not restored")
        << QRectF(300, 200, 199, 500) << false << one << oneArea << start << 0 << true << centred << centredRect;
    QTest::newRow("width 200 is restored")
        << QRectF(300, 200, 200, 500) << false << one << oneArea << start << 0 << true
        << QStringList{"M 300,200", "S 300,200 200x500"} << QRect(300, 200, 200, 500);
    // Saved values are fractions and are rounded with halves going outward: -100.5 to -101, 50.5
    // to 51, 800.5 to 801, while 600.4 drops to 600. The second monitor on the left makes the
    // negative position a visible one.
    QTest::newRow("halves away from zero")
        << QRectF(-100.5, 50.5, 800.5, 600.4) << false << rects({kMonitor, QRect(-1920, 0, 1920, 1080)})
        << rects({kWorkArea, QRect(-1920, 0, 1920, 1040)}) << start << 0 << true
        << QStringList{"M -101,51", "S -101,51 801x600"} << QRect(-101, 51, 801, 600);
    // The saved left edge of 2500 lies beyond the single monitor, which ends at 1920, so position
    // and size are both dropped.
    QTest::newRow("monitor no longer there: centred")
        << QRectF(2500, 100, 800, 600) << false << one << oneArea << start << 0 << true << centred << centredRect;
    // From 1915 only 5 px are on the monitor, yet that is enough to restore. The left edge then
    // moves to 1920 - 800 = 1120 and the size stays.
    QTest::newRow("a few pixels on the monitor: restored, moved inside")
        << QRectF(1915, 100, 800, 600) << false << one << oneArea << start << 0 << true
        << QStringList{"M 1120,100", "S 1120,100 800x600"} << QRect(1120, 100, 800, 600);
    // The bottom edge may reach 1040 at most, so the top moves from 1030 to 1040 - 600 = 440.
    QTest::newRow("mostly under the task bar: moved up into the work area")
        << QRectF(300, 1030, 800, 600) << false << one << oneArea << start << 0 << true
        << QStringList{"M 300,440", "S 300,440 800x600"} << QRect(300, 440, 800, 600);
    // The fake gives the first sizing 5 px too many. That is over the tolerance, so the same call
    // is repeated, and the second one lands on 800.
    QTest::newRow("size off by 5 px: sized once more")
        << QRectF(300, 200, 800, 600) << false << one << oneArea << start << 5 << true
        << QStringList{"M 300,200", "S 300,200 800x600", "S 300,200 800x600"} << QRect(300, 200, 800, 600);
    // A difference of 4 px is within the tolerance: no second call, and the window keeps its 804
    // px.
    QTest::newRow("size off by exactly 4 px: accepted")
        << QRectF(300, 200, 800, 600) << false << one << oneArea << start << 4 << true
        << QStringList{"M 300,200", "S 300,200 800x600"} << QRect(300, 200, 804, 600);
    // 80 % of 1920x1040 is 1536x832, and centring that gives (1920 - 1536) / 2 = 192 and (1040 -
    // 832) / 2 = 104.
    QTest::newRow("too big for 80 % of the work area: clamped")
        << QRectF() << false << one << oneArea << QRect(0, 0, 3000, 2000) << 0 << true
        << QStringList{"S 192,104 1536x832"} << QRect(192, 104, 1536, 832);
    // The exact centre would be 410.5 and 140.5; both halves are cut off, not rounded up.
    QTest::newRow("odd remainders drop their half")
        << QRectF() << false << one << rects({QRect(0, 0, 1921, 1041)}) << start << 0 << true
        << QStringList{"S 410,140 1100x760"} << centredRect;
    // 80 % of 500x400 would be 400x320. Both are raised to the minimum of 480, then the height is
    // cut back to the 400 available. The left edge is (500 - 480) / 2 = 10.
    QTest::newRow("work area under 600 px: 480 px, never more than the area")
        << QRectF() << false << rects({QRect(0, 0, 500, 400)}) << rects({QRect(0, 0, 500, 400)}) << start << 0 << true
        << QStringList{"S 10,0 480x400"} << QRect(10, 0, 480, 400);
    // The fallback size is 1100x760, so the outcome equals that of a first start.
    QTest::newRow("rectangle unreadable: the fallback size")
        << QRectF() << false << one << oneArea << QRect() << 0 << true << centred << centredRect;
    QTest::newRow("window not found: nothing placed")
        << QRectF(300, 200, 800, 600) << false << one << oneArea << start << 0 << false << QStringList{} << start;
  }

  void restore() {
    QFETCH(QRectF, saved);
    QFETCH(bool, failRead);
    QFETCH(QList<QRect>, monitors);
    QFETCH(QList<QRect>, areas);
    QFETCH(QRect, start);
    QFETCH(int, drift);
    QFETCH(bool, found);
    QFETCH(QStringList, calls);
    QFETCH(QRect, expected);

    Rig rig;
    // A null rectangle leaves the store empty, which is how a first start looks to the service.
    if (!saved.isNull()) rig.store->value = desktop::SavedBounds{saved.x(), saved.y(), saved.width(), saved.height()};
    rig.store->failRead = failRead;
    rig.placement->monitors.clear();
    for (const QRect& m : monitors) rig.placement->monitors.push_back(px(m));
    rig.placement->areas.clear();
    for (const QRect& a : areas) rig.placement->areas.push_back(px(a));
    // No value here makes the fake's window rectangle unreadable, while the window itself can
    // still be found.
    rig.placement->rect = start.isNull() ? std::nullopt : std::optional(px(start));
    rig.placement->sizeDrift = drift;
    // A handle of 0 means that no native window was found.
    if (!found) rig.placement->handle = 0;

    QVERIFY(rig.start());
    QCOMPARE(rig.placement->calls, calls);
    // Compares where the window ended up, drift included, whereas the line above compares what was
    // asked for.
    if (found) QCOMPARE(qrect(*rig.placement->rect), expected);
    // The window manager's own steps happen whether or not the window was found.
    QVERIFY(rig.window->visible);
    // The window manager is given the default size in every case; a restored size goes through the
    // placement alone.
    QCOMPARE(rig.window->size, QSize(1100, 760));
  }

  // Covers when a move or resize leads to a write and what is written. A null "saved" means that
  // the store must stay empty.
  void save_data() {
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<QRect>("normal");  // null: the same as rect
    QTest::addColumn<int>("events");
    QTest::addColumn<QString>("after");  // "", "minimize" or "hide" right after the events
    QTest::addColumn<bool>("failWrite");
    QTest::addColumn<int>("writes");
    QTest::addColumn<QRectF>("saved");

    const QRect r(300, 200, 800, 600);
    // Both events fall within one delay and lead to a single write.
    QTest::newRow("moved twice: saved once") << r << QRect() << 2 << "" << false << 1 << QRectF(r);
    // The rectangle on screen fills the work area; what gets stored is the normal one, so a later
    // start does not take the maximised size for the chosen one.
    QTest::newRow("maximised: its normal rectangle")
        << QRect(0, 0, 1920, 1040) << r << 1 << "" << false << 1 << QRectF(r);
    // The window changes after the event but before the delay ends. No write may follow, so the
    // state has to be looked at when the delay is over, not when the event arrives.
    QTest::newRow("minimised before the delay: nothing") << r << QRect() << 1 << "minimize" << false << 0 << QRectF();
    QTest::newRow("hidden to the tray: nothing") << r << QRect() << 1 << "hide" << false << 0 << QRectF();
    // Here the limit is 100 px in each direction, unlike the width of 200 that restoring asks for.
    QTest::newRow("99 px wide: nothing") << QRect(300, 200, 99, 600) << QRect() << 1 << "" << false << 0 << QRectF();
    QTest::newRow("99 px high: nothing") << QRect(300, 200, 800, 99) << QRect() << 1 << "" << false << 0 << QRectF();
    QTest::newRow("100 x 100: saved")
        << QRect(300, 200, 100, 100) << QRect() << 1 << "" << false << 1 << QRectF(300, 200, 100, 100);
    QTest::newRow("off every monitor: nothing")
        << QRect(5000, 200, 800, 600) << QRect() << 1 << "" << false << 0 << QRectF();
    // The attempt counts as one write, but no value is kept and the error must not reach the test.
    QTest::newRow("a failed write is swallowed") << r << QRect() << 1 << "" << true << 1 << QRectF();
  }

  void save() {
    QFETCH(QRect, rect);
    QFETCH(QRect, normal);
    QFETCH(int, events);
    QFETCH(QString, after);
    QFETCH(bool, failWrite);
    QFETCH(int, writes);
    QFETCH(QRectF, saved);

    Rig rig;
    QVERIFY(rig.start());
    // Changed only after start(), because the placement at the start sets this rectangle itself.
    rig.placement->rect = px(rect);
    if (!normal.isNull()) rig.placement->normalRect = px(normal);
    rig.store->failWrite = failWrite;
    // Only the value is reset, not the counter, so the expected number also proves that starting
    // up writes nothing.
    rig.store->value.reset();

    // Even turns send moved() and odd ones resized(), so the row with two events has one of each.
    for (int i = 0; i < events; ++i) {
      if (i % 2) emit rig.window->resized();
      else emit rig.window->moved();
    }
    // The event loop has not turned since the events, so the delayed save cannot have run before
    // this change.
    if (after == "minimize") rig.window->minimized = true;
    if (after == "hide") rig.window->visible = false;

    // For 0 writes this comparison would pass at once and prove nothing. The fixed wait below
    // covers that case and also catches a write too many.
    if (writes > 0) QTRY_COMPARE(rig.store->writes, writes);
    QTest::qWait(int(5 * kSaveDelay.count()));
    QCOMPARE(rig.store->writes, writes);
    if (saved.isNull()) {
      QVERIFY(!rig.store->value);
    } else {
      QVERIFY(rig.store->value);
      const auto& v = *rig.store->value;
      QCOMPARE(QRectF(v.left, v.top, v.width, v.height), saved);
    }
  }

  // The stored text is left, top, width and height with commas between them. Fewer than four
  // numbers count as nothing saved.
  void boundsAreTheSetting_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("stored rectangle") << "300.0,200.0,800.0,600.0"
                                      << QStringList{"M 300,200", "S 300,200 800x600"};
    QTest::newRow("three numbers: centred") << "300.0,200.0,800.0" << QStringList{"S 410,140 1100x760"};
  }

  // Runs the service on the real settings store, with a fake only for the storage beneath it, so
  // both reading and writing of the text are covered.
  void boundsAreTheSetting() {
    QFETCH(QString, stored);
    QFETCH(QStringList, calls);
    auto secure = std::make_shared<FakeSecureStorage>();
    secure->values.insert("window_bounds", stored);
    Rig rig;
    rig.store = nullptr;
    rig.make();
    // Built by hand because the rig's own service takes the fake bounds store. The window, tray
    // and placement fakes are still shared with the rig.
    DesktopWindowService::Dependencies d;
    d.window = rig.window;
    d.tray = rig.tray;
    d.placement = rig.placement;
    d.bounds = settingsBoundsStore(std::make_shared<SettingsStorage>(secure));
    d.timings = DesktopTimings{1ms, kSaveDelay, 20ms};
    d.endProcess = [](int) {};
    DesktopWindowService service(std::move(d));
    QSignalSpy placed(&service, &DesktopWindowService::windowPlaced);
    service.init();
    QVERIFY(placed.count() == 1 || placed.wait(test::deadline(5000)));
    QCOMPARE(rig.placement->calls, calls);

    // The new rectangle is in place before the signal, since the signal carries no position and
    // the service has to ask the placement for it.
    rig.placement->rect = px(QRect(310, 210, 800, 600));
    emit rig.window->moved();
    // The write comes after the save delay and uses the same form with one decimal that was read
    // at the start.
    QTRY_COMPARE(secure->values.value("window_bounds"), QStringLiteral("310.0,210.0,800.0,600.0"));
  }

  void close_data() {
    QTest::addColumn<bool>("trayAvailable");
    QTest::addColumn<bool>("trayFails");
    QTest::addColumn<bool>("quits");
    QTest::newRow("with a tray: hidden, still running") << true << false << false;
    // Whether the desktop has a tray decides between hiding and quitting; an icon that could not
    // be set does not.
    QTest::newRow("tray icon failed: hidden all the same") << true << true << false;
    QTest::newRow("no tray on this desktop: quits") << false << false << true;
  }

  void close() {
    QFETCH(bool, trayAvailable);
    QFETCH(bool, trayFails);
    QFETCH(bool, quits);
    Rig rig;
    rig.tray->available = trayAvailable;
    rig.tray->failIcon = trayFails;
    QVERIFY(rig.start());
    // Startup filled the log; emptied here, it holds just the steps of closing.
    rig.window->log.clear();

    emit rig.window->closeRequested();
    if (quits) {
      QTRY_COMPARE(rig.exits, QList<int>{0});
      // The tray goes first, then the close guard is lifted, and only then is the window
      // destroyed.
      QCOMPARE(rig.window->log, QStringList({"tray.destroy", "allowClose", "destroy"}));
    } else {
      // Hiding happens directly in the signal, so no wait is needed, and the guard stays on for
      // the next close.
      QVERIFY(!rig.window->visible);
      QVERIFY(rig.window->preventClose);
      // Gives a delayed save or a late quit time to show up, so the two checks below mean
      // something.
      QTest::qWait(int(5 * kSaveDelay.count()));
      QVERIFY(rig.exits.isEmpty());
      QCOMPARE(rig.store->writes, 0);
    }
  }

  void trayIsSetUp() {
    Rig rig;
    QVERIFY(rig.start());
    QCOMPARE(rig.tray->icon, QStringLiteral("/opt/zelvo/data/assets/tray/app_icon.ico"));
    QCOMPARE(rig.tray->toolTip, QStringLiteral("Zelvo"));
    const auto& menu = rig.tray->menu;
    QCOMPARE(menu.size(), 3);
    QCOMPARE(menu[0].key, QStringLiteral("show"));
    QCOMPARE(menu[0].label, QStringLiteral("Открыть zelvo"));
    QVERIFY(menu[1].separator);
    QCOMPARE(menu[2].key, QStringLiteral("exit"));
    QCOMPARE(menu[2].label, QStringLiteral("Выйти"));

    // Ids are unique within the run, also across menus.
    Rig other;
    QVERIFY(other.start());
    QSet<int> ids;
    // The set drops duplicates, so two menus of three entries give 6 only if no id is repeated,
    // the separators included.
    for (const auto& item : menu + other.tray->menu) ids.insert(item.id);
    QCOMPARE(ids.size(), 6);
  }

  void trayEvents_data() {
    QTest::addColumn<QString>("event");
    QTest::addColumn<bool>("front");
    QTest::addColumn<int>("popUps");
    QTest::addColumn<bool>("quits");
    QTest::newRow("left button") << "left" << true << 0 << false;
    QTest::newRow("right button opens the menu") << "right" << false << 1 << false;
    QTest::newRow("Открыть zelvo") << "show" << true << 0 << false;
    QTest::newRow("Выйти") << "exit" << false << 0 << true;
    QTest::newRow("the separator") << "separator" << false << 0 << false;
    QTest::newRow("an unknown id") << "unknown" << false << 0 << false;
  }

  void trayEvents() {
    QFETCH(QString, event);
    QFETCH(bool, front);
    QFETCH(int, popUps);
    QFETCH(bool, quits);
    Rig rig;
    QVERIFY(rig.start());
    // Hidden and minimised at once, so coming to the front has to show, restore and focus the
    // window.
    rig.window->visible = false;
    rig.window->minimized = true;
    // Startup has focused the window already, so only a rise above this count shows a new focus.
    const int focused = rig.window->focused;

    if (event == "left") emit rig.tray->clicked();
    else if (event == "right") emit rig.tray->rightClicked();
    else if (event == "show") emit rig.tray->menuItemClicked(rig.tray->idOf("show"));
    else if (event == "exit") emit rig.tray->menuItemClicked(rig.tray->idOf("exit"));
    else if (event == "separator") emit rig.tray->menuItemClicked(rig.tray->menu[1].id);
    else emit rig.tray->menuItemClicked(987654);

    // The left side is true only if all three happened. For the other events a window that is
    // still hidden makes it false.
    QCOMPARE(rig.window->visible && !rig.window->minimized && rig.window->focused > focused, front);
    QCOMPARE(rig.tray->popUps, popUps);
    // Quitting runs through steps that may need the event loop, so the exit code is waited for.
    if (quits) QTRY_COMPARE(rig.exits, QList<int>{0});
    else QVERIFY(rig.exits.isEmpty());
  }

  void bringToFront_data() {
    QTest::addColumn<bool>("minimized");
    QTest::addColumn<QRect>("rect");  // null: unreadable
    QTest::addColumn<bool>("found");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("hidden on its monitor: shown where it is") << false << QRect(300, 200, 800, 600) << true
                                                             << QStringList{};
    QTest::newRow("minimised: restored") << true << QRect(300, 200, 800, 600) << true << QStringList{};
    // The window keeps its own size, which is under the 80 % limit, and is centred: (1920 - 800) /
    // 2 = 560 and (1040 - 600) / 2 = 220.
    QTest::newRow("monitor disconnected: centred") << false << QRect(5000, 200, 800, 600) << true
                                                   << QStringList{"S 560,220 800x600"};
    QTest::newRow("rectangle unreadable: centred at the fallback size")
        << false << QRect() << true << QStringList{"S 410,140 1100x760"};
    // The rectangle is off every monitor, but without a handle there is nothing to move, and the
    // window is still shown.
    QTest::newRow("window not found: only shown") << false << QRect(5000, 200, 800, 600) << false << QStringList{};
  }

  void bringToFront() {
    QFETCH(bool, minimized);
    QFETCH(QRect, rect);
    QFETCH(bool, found);
    QFETCH(QStringList, calls);
    Rig rig;
    QVERIFY(rig.start());
    rig.window->visible = false;
    rig.window->minimized = minimized;
    rig.placement->rect = rect.isNull() ? std::nullopt : std::optional(px(rect));
    // Drops the calls made by the placement at the start, so the list holds those of
    // bringToFront() alone.
    rig.placement->calls.clear();
    if (!found) rig.placement->handle = 0;
    const int restored = rig.window->restored;

    rig.service->bringToFront();
    QVERIFY(rig.window->visible);
    QVERIFY(!rig.window->minimized);
    // Restore must be called for a minimised window and must not be called for any other.
    QCOMPARE(rig.window->restored > restored, minimized);
    QCOMPARE(rig.placement->calls, calls);
  }

  // Whatever one step does, the others must still start and the whole sequence must come to an
  // end.
  void quitSteps_data() {
    QTest::addColumn<QStringList>("kinds");
    QTest::newRow("all finish") << QStringList{"ok", "ok", "ok"};
    QTest::newRow("one fails") << QStringList{"fails", "ok", "ok"};
    QTest::newRow("one cannot start") << QStringList{"ok", "refuses", "ok"};
    QTest::newRow("one never answers") << QStringList{"ok", "hangs", "ok"};
    QTest::newRow("none answers") << QStringList{"hangs", "hangs", "hangs"};
  }

  void quitSteps() {
    QFETCH(QStringList, kinds);
    // A step that never answers waits on this; it goes last, when the test
    // ends, and lets such a step end too (its frame would otherwise stay).
    SequenceWaits never;
    // Shared by all steps, so a step that is still waiting keeps the list alive by itself.
    auto started = std::make_shared<QStringList>();
    std::vector<desktop::QuitStep> steps;
    for (int i = 0; i < kinds.size(); ++i) {
      const QString kind = kinds[i];
      const QString name = QString::number(i);
      if (kind == "refuses") {
        // With no co_await or co_return this lambda is a plain function: it throws from the call
        // itself, before any task exists. In the "fails" case below the exception travels inside
        // the task instead.
        steps.push_back([started, name]() -> QCoro::Task<void> {
          *started << name;
          throw std::runtime_error("cannot start");
        });
        continue;
      }
      steps.push_back([started, name, kind, &never]() -> QCoro::Task<void> {
        *started << name;
        if (kind == "fails") throw std::runtime_error("failed");
        // Waits on something that does not happen during the test, so only the 20 ms limit passed
        // below can get the sequence past it.
        if (kind == "hangs") co_await never.until(1);
        co_return;
      });
    }
    bool done = false;
    auto run = [&]() -> QCoro::Task<void> {
      co_await desktop::runQuitSteps(std::move(steps), 20ms);
      // Reached only if the sequence returns normally, so an exception that escaped from a step
      // would leave the flag unset.
      done = true;
    };
    run();
    QTRY_VERIFY(done);
    // All three were started in their given order, also when an earlier one failed or hung.
    QCOMPARE(*started, QStringList({"0", "1", "2"}));
  }

  // What counts is the change into Ringing: leaving it, or setting it again, calls for no
  // attention.
  void callAttention_data() {
    QTest::addColumn<CallPhase>("from");
    QTest::addColumn<CallPhase>("to");
    QTest::addColumn<int>("fronts");
    QTest::newRow("idle to ringing") << CallPhase::Idle << CallPhase::Ringing << 1;
    QTest::newRow("dialing to ringing") << CallPhase::Dialing << CallPhase::Ringing << 1;
    QTest::newRow("ringing to connecting") << CallPhase::Ringing << CallPhase::Connecting << 0;
    QTest::newRow("ringing again, same phase") << CallPhase::Ringing << CallPhase::Ringing << 0;
    QTest::newRow("idle to dialing") << CallPhase::Idle << CallPhase::Dialing << 0;
  }

  void callAttention() {
    QFETCH(CallPhase, from);
    QFETCH(CallPhase, to);
    QFETCH(int, fronts);
    CallController calls;
    // The first state is set before the listener exists, so the count comes from the second change
    // alone.
    calls.setState(CallState{from});
    int count = 0;
    DesktopCallAttention attention(calls, [&] { ++count; });
    calls.setState(CallState{to});
    QCOMPARE(count, fronts);
  }
};

// The window, tray and placement are all fakes, so an application object without a GUI is enough.
QTEST_GUILESS_MAIN(DesktopWindowServiceTest)
#include "tst_desktop_window_service.moc"
