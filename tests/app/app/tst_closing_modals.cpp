// Every kind of modal, sheet, dialog, menu and popover lets clicks through
// as soon as it starts closing: on a busy machine the first click after
// Escape lands while the closing transition still runs, and it must reach
// what lies under it.
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <memory>

#include "app/core/widgets/kit_window.h"
#include "core/widgets/overlays/overlays.h"

Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* w, QEvent::Type t, int k, Qt::KeyboardModifiers mods,
                                    const QString& text, bool autorep, ushort count);

using namespace zelvo;
using zelvo::test::KitWindow;

namespace {

// What lies under the modals: the whole window counts its clicks; the
// content of a modal counts its own.
const QByteArray kBody = R"(
    MouseArea {
        objectName: "below"
        anchors.fill: parent
        property int clicks: 0
        onClicked: clicks++
    }
    Component {
        id: page
        Item {
            objectName: "content"
            implicitHeight: 300
            MouseArea {
                objectName: "inside"
                anchors.fill: parent
                property int clicks: 0
                onClicked: clicks++
            }
        }
    }
    property alias page: page
    Component {
        id: confirm
        ConfirmDialog { title: "Удалить?"; text: "Это нельзя отменить."; confirmLabel: "Удалить" }
    }
    property alias confirm: confirm
    ForgotPasswordDialog { objectName: "resetPopup" }
    ScreenSourcePickerLayer {
        objectName: "sourcePicker"
        anchors.fill: parent
        z: 10
    }
)";

QVariant component(const KitWindow& w, const char* name) { return w.root->property(name); }

// The Escape key as the platform delivers it (shortcuts first), with no turn
// of the event loop after it: the closing has only just begun.
void escapeAtOnce(QWindow* window) {
  qt_handleKeyEvent(window, QEvent::KeyPress, Qt::Key_Escape, {}, {}, false, 1);
  qt_handleKeyEvent(window, QEvent::KeyRelease, Qt::Key_Escape, {}, {}, false, 1);
}

}  // namespace

class ClosingModalsTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }
  void cleanup() {
    Overlays::instance()->dismissAll();
    QTRY_COMPARE(Overlays::instance()->count(), 0);
  }

  void clickRightAfterEscapeReachesWhatLiesBelow_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QByteArray>("surface");  // what the click lands on while it is open
    QTest::addColumn<QByteArray>("target");  // what must get the click
    QTest::newRow("modal card") << "modal" << QSize(1000, 800) << QByteArray("modalCard") << QByteArray("below");
    QTest::newRow("modal page") << "modal" << QSize(600, 800) << QByteArray("modalPage") << QByteArray("below");
    QTest::newRow("sheet as a card") << "sheet" << QSize(1000, 800) << QByteArray("modalCard") << QByteArray("below");
    QTest::newRow("bottom sheet") << "sheet" << QSize(600, 800) << QByteArray("bottomSheet") << QByteArray("below");
    QTest::newRow("portrait card") << "portrait" << QSize(1000, 800) << QByteArray("modalCard")
                                   << QByteArray("below");
    QTest::newRow("portrait page") << "portrait" << QSize(480, 800) << QByteArray("modalPage")
                                   << QByteArray("below");
    QTest::newRow("dialog") << "dialog" << QSize(1000, 800) << QByteArray("modalCard") << QByteArray("below");
    QTest::newRow("dialog, narrow") << "dialog" << QSize(420, 800) << QByteArray("modalCard") << QByteArray("below");
    QTest::newRow("confirm dialog") << "confirm" << QSize(1000, 800) << QByteArray("modalCard")
                                    << QByteArray("below");
    QTest::newRow("route") << "route" << QSize(1000, 800) << QByteArray("modalRoute") << QByteArray("below");
    QTest::newRow("popover menu") << "popover" << QSize(1000, 800) << QByteArray("popoverCard")
                                  << QByteArray("below");
    QTest::newRow("popover menu over a card") << "popover over card" << QSize(1000, 800)
                                              << QByteArray("popoverCard") << QByteArray("inside");
    QTest::newRow("password reset dialog") << "reset" << QSize(1000, 800) << QByteArray("resetEmail")
                                           << QByteArray("below");
    QTest::newRow("screen source picker") << "sources" << QSize(1000, 800) << QByteArray("sourcesCard")
                                          << QByteArray("below");
  }
  void clickRightAfterEscapeReachesWhatLiesBelow() {
    QFETCH(QString, what);
    QFETCH(QSize, window);
    QFETCH(QByteArray, surface);
    QFETCH(QByteArray, target);
    KitWindow w(window, kBody);
    w.window.requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(&w.window, test::deadline(5000)));
    Overlays* overlays = Overlays::instance();
    const QVariant page = component(w, "page");
    const QVariantList rows{QVariantMap{{"value", 1}, {"label", "Один"}}, QVariantMap{{"value", 2}, {"label", "Два"}}};
    const QRectF middle(window.width() / 2 - 100, window.height() / 2 - 60, 1, 1);
    OverlayEntry* entry = nullptr;
    if (what == "modal") entry = overlays->showAppModal(page);
    else if (what == "sheet") entry = overlays->showAppSheet(page);
    else if (what == "portrait") entry = overlays->showPortraitModal(page);
    else if (what == "dialog") entry = overlays->showDialog(page);
    else if (what == "confirm") entry = overlays->showDialog(component(w, "confirm"));
    else if (what == "route") entry = overlays->pushRoute(page);
    else if (what == "popover") entry = overlays->showAppPopover(middle, rows, 224, {{"side", "below"}});
    else if (what == "popover over card") {
      overlays->showAppModal(page);
      QTRY_VERIFY(w.find("inside"));
      entry = overlays->showAppPopover(middle, rows, 224, {{"side", "below"}});
    } else if (what == "reset") {
      QObject* reset = w.root->findChild<QObject*>(QStringLiteral("resetPopup"));
      QVERIFY(reset);
      QVERIFY(QMetaObject::invokeMethod(reset, "openWith", Q_ARG(QVariant, QString())));
    } else if (what == "sources") {
      QVERIFY(QMetaObject::invokeMethod(w.find("sourcePicker"), "showScreenSourcePicker", Q_ARG(QVariant, {})));
    }
    const int entries = overlays->count();

    // Fully open first.
    QQuickItem* shown = nullptr;
    // A popup of the controls lies in the window's own overlay, beside the root.
    auto find = [&w](const QByteArray& name) { return test::findItem(w.window.contentItem(), QString::fromLatin1(name)); };
    QTRY_VERIFY((shown = find(surface)) && shown->isVisible() && shown->width() > 0);
    for (QQuickItem* p = shown; p; p = p->parentItem()) {
      if (p->property("entry").value<OverlayEntry*>() == entry && entry && p->property("t").isValid()) {
        QTRY_COMPARE(p->property("t").toReal(), 1.0);
        break;
      }
    }
    QTRY_COMPARE(shown->opacity(), 1.0);
    QQuickItem* receiver = find(target);
    QVERIFY(receiver);
    const QPoint at = shown->mapToScene(QPointF(shown->width() / 2, shown->height() / 2)).toPoint();
    std::unique_ptr<QSignalSpy> finished;
    if (entry) finished = std::make_unique<QSignalSpy>(entry, &OverlayEntry::finished);

    // A busy machine: every turn of the loop takes a while.
    QTimer busy;
    busy.setInterval(0);
    connect(&busy, &QTimer::timeout, [] { QThread::msleep(30); });
    busy.start();
    escapeAtOnce(&w.window);
    if (entry) {
      QCOMPARE(finished->count(), 1);
      QCOMPARE(finished->at(0).at(1).toBool(), false);
      // Still on its way out as the click lands.
      QCOMPARE(overlays->count(), entries);
    }
    QTest::mousePress(&w.window, Qt::LeftButton, {}, at);
    // A slow frame between the press and the release.
    QThread::msleep(100);
    QCoreApplication::processEvents();
    QTest::mouseRelease(&w.window, Qt::LeftButton, {}, at);
    busy.stop();
    QTRY_COMPARE(receiver->property("clicks").toInt(), 1);
    if (target != "below") QCOMPARE(w.find("below")->property("clicks").toInt(), 0);
    if (what == "sources") QVERIFY(!w.find("sourcePicker")->isVisible());
    QTRY_COMPARE(overlays->count(), what == "popover over card" ? 1 : 0);
    // The card below goes while its window is still there to play its closing.
    overlays->dismissAll();
    QTRY_COMPARE(overlays->count(), 0);
  }
};

QTEST_MAIN(ClosingModalsTest)
#include "tst_closing_modals.moc"
