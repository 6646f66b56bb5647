// The placement where there is no Win32: a real QWindow on Qt's screens.
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include "core/desktop/qt_window_placement.h"
#include "desktop_fakes.h"

using namespace zelvo;
using namespace zelvo::test;

// The placement learns from the window manager which native window is its own and looks it up
// among Qt's windows. The manager is a fake here, the window and the screens are real.
class QtWindowPlacementTest : public QObject {
  Q_OBJECT

 private slots:
  void placesTheWindowItIsGiven() {
    QWindow window;
    window.setGeometry(50, 40, 300, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, test::deadline(5000)));
    auto manager = std::make_shared<FakeWindowManager>();
    manager->native = quintptr(window.winId());
    desktop::QtWindowPlacement placement(manager);

    const quintptr handle = placement.findWindow();
    QCOMPARE(handle, quintptr(window.winId()));
    QCOMPARE(qrect(*placement.windowRect(handle)), window.frameGeometry());

    // With true as the last argument only the position counts: the 999x999 is ignored, and the
    // window keeps 300x200 plus its frame margins.
    placement.setWindowPos(handle, px(QRect(120, 90, 999, 999)), true);
    QTRY_COMPARE(window.frameGeometry().topLeft(), QPoint(120, 90));
    QCOMPARE(window.frameGeometry().size(), QSize(300, 200) + QSize(window.frameMargins().left() + window.frameMargins().right(),
                                                                    window.frameMargins().top() + window.frameMargins().bottom()));
    // With false the size is applied too, and it is read back as the outer rectangle.
    placement.setWindowPos(handle, px(QRect(130, 100, 400, 320)), false);
    QTRY_COMPARE(qrect(*placement.windowRect(handle)), QRect(130, 100, 400, 320));

    // Maximised, the normal rectangle is the one the window manager kept.
    manager->normalBounds = window.geometry();
    window.showMaximized();
    QTRY_VERIFY(window.windowStates() & Qt::WindowMaximized);
    QCOMPARE(qrect(*placement.normalWindowRect(handle)), QRect(130, 100, 400, 320));
  }

  void someoneElsesWindowIsNotFound() {
    QWindow window;
    window.show();
    auto manager = std::make_shared<FakeWindowManager>();
    // One off the real id, so no window matches: the handle is 0 and the rectangle has no value.
    manager->native = quintptr(window.winId()) + 1;
    desktop::QtWindowPlacement placement(manager);
    QCOMPARE(placement.findWindow(), quintptr(0));
    QVERIFY(!placement.windowRect(quintptr(window.winId()) + 1));
  }

  void monitorsAndWorkAreas() {
    auto manager = std::make_shared<FakeWindowManager>();
    desktop::QtWindowPlacement placement(manager);
    const QScreen* screen = QGuiApplication::primaryScreen();
    QVERIFY(screen);
    // At a ratio of 1 physical pixels equal Qt's own units, so the rectangles below can be
    // compared without scaling.
    QCOMPARE(screen->devicePixelRatio(), 1.0);
    const QRect g = screen->geometry();
    QCOMPARE(qrect(*placement.primaryWorkArea()), screen->availableGeometry());
    QCOMPARE(placement.workAreas().size(), std::size_t(QGuiApplication::screens().size()));
    // QRect::right() is the last column inside. From right() - 3 four columns are still on the
    // screen; from right() + 1 none is.
    QVERIFY(placement.overlapsMonitor(px(QRect(g.right() - 3, g.top(), 800, 600))));
    QVERIFY(!placement.overlapsMonitor(px(QRect(g.right() + 1, g.top(), 800, 600))));
    QVERIFY(!placement.overlapsMonitor(px(QRect(-5000, -5000, 800, 600))));
  }
};

// Real windows and screens need a full application object, not the guiless one.
QTEST_MAIN(QtWindowPlacementTest)
#include "tst_qt_window_placement.moc"
