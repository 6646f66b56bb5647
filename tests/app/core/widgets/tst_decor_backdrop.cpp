/*
 * Compares what partial redraws leave on the screen with the picture the backdrop reports for
 * itself. One window holds the backdrop with two rectangles above it; moving them forces repaints
 * of the areas they leave and enter, one swapped frame at a time. Afterwards the opaque card is
 * moved away, the screen is grabbed, and a grid of points is checked against the picture. The
 * theme is a shared singleton, so it is set before the scene is built and put back to light at the
 * end.
 */
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QtTest>

#include "core/theme/theme_controller.h"
#include "core/widgets/backgrounds/decor_backdrop.h"
#include "support/quick_find.h"

using namespace zelvo;

// The backdrop as the software renderer shows it: after frames that redraw
// only parts of it (a solid card moving over it, a see-through one beside),
// every pixel of the window's backing store is the backdrop's own picture,
// wherever the backdrop lies in the window.
class TestDecorBackdrop : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { ThemeController::instance()->setMode(ThemeMode::Light, false); }

  void partialFramesShowThePicture_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("dark");
    QTest::newRow("chat") << QStringLiteral("chat") << false;
    QTest::newRow("chat, dark") << QStringLiteral("chat") << true;
    QTest::newRow("sign-in") << QStringLiteral("auth") << false;
  }
  void partialFramesShowThePicture() {
    QFETCH(QString, kind);
    QFETCH(bool, dark);
    ThemeController::instance()->setMode(dark ? ThemeMode::Dark : ThemeMode::Light, false);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQuickWindow window;
    window.resize(420, 320);
    QQmlComponent component(&engine);
    // The backdrop sits at (37, 23) rather than the origin, so mixing up window and item
    // coordinates shows as a mismatch. The rectangles come later in the QML and are therefore
    // painted over it.
    component.setData(QByteArray("import QtQuick\nimport Zelvo\nItem {\n"
                                 "  DecorBackdrop { objectName: \"backdrop\"; x: 37; y: 23; width: 360; height: 280; kind: \"") +
                          kind.toUtf8() +
                          "\" }\n"
                          "  Rectangle { objectName: \"card\"; width: 60; height: 40; color: \"#204060\" }\n"
                          "  Rectangle { objectName: \"glass\"; x: 200; y: 150; width: 90; height: 70; radius: 12; color: \"#30ffffff\" }\n"
                          "}\n",
                      QUrl());
    // The pointer owns the root item; setParentItem() below sets just the visual parent. Being
    // declared after the engine and the window, it is destroyed before them.
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(component.create()));
    QVERIFY2(root, qPrintable(component.errorString()));
    root->setParentItem(window.contentItem());
    root->setSize(window.size());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, test::deadline(5000)));
    auto* backdrop = qobject_cast<DecorBackdrop*>(test::findItem(window.contentItem(), "backdrop"));
    QQuickItem* card = test::findItem(window.contentItem(), "card");
    QQuickItem* glass = test::findItem(window.contentItem(), "glass");
    QVERIFY(backdrop && card && glass);

    int frames = 0;
    connect(&window, &QQuickWindow::frameSwapped, this, [&] { ++frames; });
    // Waits for a swap later than the call, so make changes to the scene before calling it.
    // Without the wait, several moves could merge into one frame.
    auto frame = [&] {
      const int before = frames;
      QTRY_VERIFY(frames > before);
    };
    window.update();
    frame();
    // The card wanders over the backdrop, the glass edges along: each frame
    // redraws the places they left and entered, not the whole window.
    for (int i = 0; i < 12; ++i) {
      // The card covers x from 40 to 337 in steps of 27 and cycles through y 30, 85, 140 and 195,
      // while the glass alternates between x 190, 199 and 208.
      card->setPosition(QPointF(40 + i * 27, 30 + (i % 4) * 55));
      glass->setX(190 + (i % 3) * 9);
      frame();
    }
    // Wholly outside the window, so the card's last place must be repainted with the backdrop and
    // just the glass needs skipping below.
    card->setPosition(QPointF(-200, -200));
    frame();

    // Reads the pixels from the screen because the window's own grabWindow() would render the
    // scene again and hide leftovers of the partial frames.
    const QImage shown = window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage picture = backdrop->picture(window.effectiveDevicePixelRatio()).convertToFormat(QImage::Format_RGB32);
    QVERIFY(!picture.isNull());
    const qreal ratio = window.effectiveDevicePixelRatio();
    const QRectF glassRect(glass->position(), glass->size());
    int compared = 0;
    for (int y = 23; y < 23 + 280; y += 3) {
      for (int x = 37; x < 37 + 360; x += 3) {
        // The extra unit on each side keeps the glass's blended edge out of the comparison.
        if (glassRect.adjusted(-1, -1, 1, 1).contains(QPointF(x, y))) continue;
        // Item coordinates become picture pixels and window coordinates become screen pixels. At
        // ratio 2, x = 40 reads picture column 6 and screen column 80.
        const QRgb want = picture.pixel(int((x - 37) * ratio), int((y - 23) * ratio));
        const QRgb got = shown.pixel(int(x * ratio), int(y * ratio));
        QVERIFY2(qAbs(qRed(want) - qRed(got)) + qAbs(qGreen(want) - qGreen(got)) + qAbs(qBlue(want) - qBlue(got)) <= 3,
                 qPrintable(QStringLiteral("at %1,%2: %3 shown, %4 in the picture")
                                .arg(x)
                                .arg(y)
                                .arg(QColor(got).name(), QColor(want).name())));
        ++compared;
      }
    }
    // Guards against a loop that skips nearly everything. The grid has 120 by 94 points, 11280,
    // and the glass at x 208 takes out 31 by 25, leaving 10505.
    QVERIFY(compared > 9000);
    ThemeController::instance()->setMode(ThemeMode::Light, false);
  }
};

QTEST_MAIN(TestDecorBackdrop)
#include "tst_decor_backdrop.moc"
