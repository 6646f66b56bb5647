/*
 * Tests the overlay layer on two levels. The first tests call static functions of Overlays that
 * turn window and content sizes into a presentation, a card size or a popover position, and need
 * no window. The later ones open real overlays in a KitWindow and follow an OverlayEntry from
 * opening to its finished signal. That signal carries the result and a flag telling a chosen value
 * from a dismissal. Overlays is a singleton, so tests that open something wait until its count is
 * back to 0 before their window goes.
 */
#include <QEventLoop>
#include <QPointer>
#include <QSignalSpy>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include "core/theme/theme_controller.h"
#include "core/widgets/overlays/overlays.h"
#include "kit_window.h"

using namespace zelvo;
using zelvo::test::KitWindow;

// Let the enums travel through QVariant, which the data tables' columns are built on. The macro
// has to stand outside any namespace, hence the full names.
Q_DECLARE_METATYPE(zelvo::OverlayKind)
Q_DECLARE_METATYPE(zelvo::Presentation)
Q_DECLARE_METATYPE(zelvo::PopoverSide)
Q_DECLARE_METATYPE(zelvo::PopoverAlign)

namespace {

// The implicit height of 150 is what sheets and dialogs are measured by in the tests below. The
// alias makes the component reachable from C++, and the bar supplies the leading button and an
// item to close from.
const QByteArray kContent = R"(
    Component {
        id: page
        Item {
            objectName: "content"
            implicitHeight: 150
            AppBar { objectName: "bar"; width: parent.width; title: "Настройки" }
        }
    }
    property alias page: page
)";

// The component belongs to the window's QML tree, so the window must outlive its use.
QQmlComponent* pageOf(const KitWindow& w) { return w.root->property("page").value<QQmlComponent*>(); }

}  // namespace

class OverlaysTest : public QObject {
  Q_OBJECT

 private slots:
  // A QML warning is a failure: it hides a broken binding.
  void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

  // Modals, sheets and portraits change form with the window width, and the rows at 700 and 699
  // pin the switch to a single pixel. Popovers and dialogs keep one form at the widths tried here.
  void presentation_data() {
    QTest::addColumn<OverlayKind>("kind");
    QTest::addColumn<qreal>("width");
    QTest::addColumn<Presentation>("expected");
    QTest::newRow("modal at 700 is a card") << OverlayKind::Modal << 700.0 << Presentation::Card;
    QTest::newRow("modal at 699 is a page") << OverlayKind::Modal << 699.0 << Presentation::Page;
    QTest::newRow("sheet at 700 is a card") << OverlayKind::Sheet << 700.0 << Presentation::Card;
    QTest::newRow("sheet at 699 is a bottom sheet") << OverlayKind::Sheet << 699.0 << Presentation::BottomSheet;
    QTest::newRow("portrait at 1280 is a card") << OverlayKind::Portrait << 1280.0 << Presentation::Card;
    QTest::newRow("portrait at 480 is a page") << OverlayKind::Portrait << 480.0 << Presentation::Page;
    QTest::newRow("popover anywhere") << OverlayKind::Popover << 480.0 << Presentation::Popover;
    QTest::newRow("dialog at 480 is a card") << OverlayKind::Dialog << 480.0 << Presentation::Card;
    QTest::newRow("dialog at 1280 is a card") << OverlayKind::Dialog << 1280.0 << Presentation::Card;
  }

  void presentation() {
    QFETCH(OverlayKind, kind);
    QFETCH(qreal, width);
    QFETCH(Presentation, expected);
    QCOMPARE(Overlays::presentationFor(kind, width), expected);
  }

  // Cards keep 24 px clear on each side. A portrait in 1000 x 800 is therefore 800 - 48 = 752 high
  // and 752 x 0.5625 = 423 wide, while in the tall window the width limit of 460 decides and the
  // height follows from it.
  void cardSize_data() {
    QTest::addColumn<OverlayKind>("kind");
    QTest::addColumn<QSizeF>("window");
    QTest::addColumn<qreal>("contentHeight");
    QTest::addColumn<QSizeF>("expected");
    QTest::newRow("portrait in 1000x800") << OverlayKind::Portrait << QSizeF(1000, 800) << 0.0 << QSizeF(423, 752);
    QTest::newRow("portrait in a tall window") << OverlayKind::Portrait << QSizeF(700, 1000) << 0.0
                                               << QSizeF(460, 460 / 0.5625);
    QTest::newRow("modal fills 0.86 of the height") << OverlayKind::Modal << QSizeF(1000, 800) << 150.0
                                                    << QSizeF(480, 688);
    // 0.86 of 300 would be 258, but the margins leave only 300 - 48 = 252, and the smaller of the
    // two wins.
    QTest::newRow("modal in a low window keeps the margins") << OverlayKind::Modal << QSizeF(700, 300) << 150.0
                                                             << QSizeF(480, 252);
    QTest::newRow("short sheet is as tall as its content") << OverlayKind::Sheet << QSizeF(1000, 800) << 150.0
                                                           << QSizeF(460, 150);
    QTest::newRow("tall sheet stops at 0.8") << OverlayKind::Sheet << QSizeF(1000, 800) << 2000.0
                                             << QSizeF(460, 640);
    QTest::newRow("short dialog is as tall as its content") << OverlayKind::Dialog << QSizeF(1000, 800) << 150.0
                                                            << QSizeF(480, 150);
    // 420 - 48 = 372, less than the usual 480.
    QTest::newRow("dialog in a narrow window keeps the margins") << OverlayKind::Dialog << QSizeF(420, 800) << 150.0
                                                                 << QSizeF(372, 150);
    QTest::newRow("tall dialog stops at 0.86") << OverlayKind::Dialog << QSizeF(1000, 800) << 2000.0
                                               << QSizeF(480, 688);
  }

  void cardSize() {
    QFETCH(OverlayKind, kind);
    QFETCH(QSizeF, window);
    QFETCH(qreal, contentHeight);
    QFETCH(QSizeF, expected);
    // The content's width is given as 0, since only its height plays a part in these cases. The
    // half-pixel tolerance leaves room for rounding, as 460 / 0.5625 is no whole number.
    const QSizeF size = Overlays::cardSize(Overlays::cardLimits(kind, window.height()), window, {0, contentHeight});
    QVERIFY2(qAbs(size.width() - expected.width()) < 0.5 && qAbs(size.height() - expected.height()) < 0.5,
             qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));
  }

  void bottomSheetSize_data() {
    QTest::addColumn<QSizeF>("window");
    QTest::addColumn<qreal>("contentHeight");
    QTest::addColumn<bool>("scrollControlled");
    QTest::addColumn<QSizeF>("expected");
    QTest::newRow("short") << QSizeF(600, 800) << 200.0 << false << QSizeF(600, 200);
    // 9/16 of 800 is 450. The same content with scroll control, in the next row, gets its full
    // 700.
    QTest::newRow("tall stops at 9/16") << QSizeF(600, 800) << 700.0 << false << QSizeF(600, 450);
    QTest::newRow("scroll controlled takes what it asks") << QSizeF(600, 800) << 700.0 << true << QSizeF(600, 700);
    QTest::newRow("never wider than 640") << QSizeF(690, 800) << 100.0 << false << QSizeF(640, 100);
  }

  void bottomSheetSize() {
    QFETCH(QSizeF, window);
    QFETCH(qreal, contentHeight);
    QFETCH(bool, scrollControlled);
    QFETCH(QSizeF, expected);
    QCOMPARE(Overlays::bottomSheetSize(window, contentHeight, scrollControlled), expected);
  }

  void popoverPlacement_data() {
    QTest::addColumn<QRectF>("anchor");
    QTest::addColumn<QSizeF>("overlay");
    QTest::addColumn<int>("items");
    QTest::addColumn<qreal>("header");
    QTest::addColumn<PopoverSide>("side");
    QTest::addColumn<QPointF>("topLeft");
    QTest::addColumn<bool>("above");
    const QSizeF big(1000, 800);
    const auto A = PopoverSide::Above, B = PopoverSide::Below;
    // Five rows estimate 5 x 40 + 12 = 212 px.
    QTest::newRow("above when it fits") << QRectF(100, 500, 40, 40) << big << 5 << 0.0 << A << QPointF(100, 280)
                                        << true;
    // Above would put the top at 50 - 8 - 212 = -170, so the card turns to the other side and
    // starts 8 px under the anchor, at 90 + 8 = 98.
    QTest::newRow("near the top it goes below") << QRectF(100, 50, 40, 40) << big << 5 << 0.0 << A
                                                << QPointF(100, 98) << false;
    QTest::newRow("below even with room above") << QRectF(100, 500, 40, 40) << big << 5 << 0.0 << B
                                                << QPointF(100, 548) << false;
    // The card is 236 wide, so the furthest left edge is 1000 - 8 - 236 = 756.
    QTest::newRow("moved left to 8 from the right edge") << QRectF(900, 500, 40, 40) << big << 5 << 0.0 << B
                                                         << QPointF(756, 548) << false;
    QTest::newRow("never left of 8") << QRectF(2, 100, 1, 1) << big << 5 << 0.0 << B << QPointF(8, 109) << false;
    // The right limit would be 200 - 8 - 236 = -44. The left margin has the last word, so the
    // order in which the two limits are applied matters.
    QTest::newRow("wider than the window stays at 8") << QRectF(100, 20, 1, 1) << QSizeF(200, 800) << 5 << 0.0
                                                      << B << QPointF(8, 29) << false;
    // Below the anchor the top would be 708; the lowest place that keeps 8 px free is 800 - 8 -
    // 212 = 580. The card then covers its anchor rather than turning above it.
    QTest::newRow("moved up to 8 from the bottom") << QRectF(100, 660, 40, 40) << big << 5 << 0.0 << B
                                                   << QPointF(100, 580) << false;
    QTest::newRow("taller than the window stays at 8") << QRectF(100, 10, 40, 40) << QSizeF(1000, 150) << 5 << 0.0
                                                       << B << QPointF(100, 8) << false;
    // 3 x 40 + 12 + 56 = 188, and 400 - 8 - 188 = 204.
    QTest::newRow("the header counts") << QRectF(100, 400, 40, 40) << big << 3 << 56.0 << A << QPointF(100, 204)
                                       << true;
  }

  void popoverPlacement() {
    QFETCH(QRectF, anchor);
    QFETCH(QSizeF, overlay);
    QFETCH(int, items);
    QFETCH(qreal, header);
    QFETCH(PopoverSide, side);
    QFETCH(QPointF, topLeft);
    QFETCH(bool, above);
    const PopoverPlacement p = Overlays::placePopover(anchor, overlay, 236, items, header, side);
    QCOMPARE(QPointF(p.left, p.top), topLeft);
    QCOMPARE(p.above, above);
    // The card grows from the edge that faces the anchor: 1 is its bottom edge, -1 its top.
    QCOMPARE(p.originY, above ? 1.0 : -1.0);
  }

  // Lined up with the anchor's right edge (a control at the end of a bar),
  // still 8 px inside the window.
  void popoverAlignedToTheEnd_data() {
    QTest::addColumn<QRectF>("anchor");
    QTest::addColumn<QSizeF>("overlay");
    QTest::addColumn<qreal>("left");
    // The card's left edge is the anchor's right edge less the width, 740 - 236 = 504. In the next
    // two rows the same sum gives -176 and 784, which the margins turn into 8 and 756.
    QTest::newRow("right edges meet") << QRectF(700, 100, 40, 40) << QSizeF(1000, 800) << 504.0;
    QTest::newRow("near the left edge stops at 8") << QRectF(20, 100, 40, 40) << QSizeF(1000, 800) << 8.0;
    QTest::newRow("past the right edge stops 8 inside") << QRectF(980, 100, 40, 40) << QSizeF(1000, 800) << 756.0;
    QTest::newRow("narrow window") << QRectF(380, 10, 32, 32) << QSizeF(420, 760) << 176.0;
  }
  void popoverAlignedToTheEnd() {
    QFETCH(QRectF, anchor);
    QFETCH(QSizeF, overlay);
    QFETCH(qreal, left);
    // The row height is the default, spelled out only to reach the alignment argument after it.
    const PopoverPlacement p = Overlays::placePopover(anchor, overlay, 236, 2, 0, PopoverSide::Below,
                                                      Overlays::kPopoverRowHeight, PopoverAlign::End);
    QCOMPARE(p.left, left);
    QVERIFY(!p.above);
    QCOMPARE(p.top, anchor.bottom() + 8);
  }

  // A card is as wide as its longest label needs, never narrower than asked
  // nor wider than the window less its margins.
  void popoverWidthFollowsTheLabels_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<qreal>("asked");
    QTest::addColumn<qreal>("window");
    QTest::newRow("short label keeps the asked width") << "Да" << "" << 200.0 << 1000.0;
    QTest::newRow("long label with an icon widens it") << "Назначить администратором" << "shield" << 150.0 << 1000.0;
    QTest::newRow("never wider than the window") << QString("Очень длинная строка меню ").repeated(6) << "" << 200.0
                                                 << 420.0;
  }
  void popoverWidthFollowsTheLabels() {
    QFETCH(QString, label);
    QFETCH(QString, icon);
    QFETCH(qreal, asked);
    QFETCH(qreal, window);
    PopoverItem item;
    item.label = label;
    item.iconName = icon;
    const qreal width = Overlays::popoverWidthFor({item}, asked, window);
    // The label's width depends on the font in use, so the expected width is measured rather than
    // written down.
    const qreal needed = Overlays::popoverRowWidth(item);
    QVERIFY(width >= asked);
    // The asked width holds even in a window too narrow for it; only the widening for a label is
    // limited by the window, less 8 px on each side.
    QVERIFY(width <= std::max(asked, window - 16));
    if (needed <= window - 16) QVERIFY2(width >= needed, qPrintable(QString("%1 < %2").arg(width).arg(needed)));
    else QCOMPARE(width, window - 16);
  }

  void tallerRowsMoveThePopoverUp() {
    // Five 48 px rows near the bottom: 40 px more than five of the default 40.
    const PopoverPlacement p =
        Overlays::placePopover(QRectF(100, 660, 40, 40), {1000, 800}, 236, 5, 0, PopoverSide::Below, 48);
    // 5 x 48 + 12 = 252, and 800 - 8 - 252 = 540.
    QCOMPARE(p.estimatedHeight, 252.0);
    QCOMPARE(p.top, 540.0);
  }

  // originX runs from -1 at the card's left edge to 1 at its right. In the middle row the anchor
  // and the card both span 100 to 336, so their centres meet at 0; an anchor whose centre lies
  // beyond the card is held to the nearer edge.
  void growthOrigin_data() {
    QTest::addColumn<QRectF>("anchor");
    QTest::addColumn<qreal>("originX");
    QTest::newRow("anchor left of the card: its left edge") << QRectF(2, 100, 1, 1) << -1.0;
    QTest::newRow("anchor at the card's middle") << QRectF(100, 100, 236, 40) << 0.0;
    QTest::newRow("anchor right of the card: its right edge") << QRectF(990, 100, 8, 8) << 1.0;
  }

  void growthOrigin() {
    QFETCH(QRectF, anchor);
    QFETCH(qreal, originX);
    const PopoverPlacement p = Overlays::placePopover(anchor, {1000, 800}, 236, 4, 0, PopoverSide::Below);
    QCOMPARE(p.originX, originX);
    QCOMPARE(p.originY, -1.0);
  }

  // A card closes and a page goes back, whether it is a modal page or a route with something
  // beneath it. An empty string means no leading button.
  void leading_data() {
    QTest::addColumn<bool>("inCard");
    QTest::addColumn<bool>("inPage");
    QTest::addColumn<bool>("canPop");
    QTest::addColumn<QString>("expected");
    QTest::newRow("card") << true << false << false << "close";
    QTest::newRow("modal page") << false << true << false << "back";
    QTest::newRow("route page that can pop") << false << false << true << "back";
    QTest::newRow("first page") << false << false << false << "";
  }

  void leading() {
    QFETCH(bool, inCard);
    QFETCH(bool, inPage);
    QFETCH(bool, canPop);
    QFETCH(QString, expected);
    QCOMPARE(Overlays::leadingFor(inCard, inPage, canPop), expected);
  }

  // A card opened over another lies on whole pixels at any window height
  // and covers the one below it wholly: an edge halfway across a pixel let
  // the lower card show through as a line along the upper one's edge.
  void stackedCardsLieOnWholePixels_data() {
    // These heights give fractions before rounding: 0.86 of 733 is 630.38, which would also leave
    // the centred top edge between two pixels.
    QTest::addColumn<QSize>("window");
    QTest::newRow("760 high") << QSize(1100, 760);
    QTest::newRow("733 high") << QSize(1100, 733);
    QTest::newRow("odd width, 701 high") << QSize(1001, 701);
  }
  void stackedCardsLieOnWholePixels() {
    QFETCH(QSize, window);
    KitWindow w(window, kContent);
    Overlays::instance()->showAppModal(QVariant::fromValue(pageOf(w)));
    Overlays::instance()->showAppModal(QVariant::fromValue(pageOf(w)));
    QList<QQuickItem*> cards;
    // Both cards have the same object name, so the whole item tree is walked to gather them. A
    // lambda cannot name itself, so it is handed itself as an argument to recurse.
    auto collect = [&cards](auto&& self, QQuickItem* item) -> void {
      if (item->objectName() == QLatin1String("modalCard")) cards.append(item);
      for (QQuickItem* child : item->childItems()) self(self, child);
    };
    // QTRY_VERIFY evaluates its expression repeatedly, so the list is emptied at the start of each
    // try or cards would be counted again.
    QTRY_VERIFY((cards.clear(), collect(collect, w.window.contentItem()), cards.size() == 2));
    // Once they have come to rest (they grow into place).
    for (QQuickItem* card : cards) {
      QRectF r;
      // The rectangle is measured anew on each try and kept for the failure message. The height
      // test rules out a card not yet laid out, whose empty rectangle would count as whole pixels.
      QTRY_VERIFY2((r = QRectF(card->mapToScene(QPointF(0, 0)), card->size()), r.height() > 100 && r == r.toRect()),
                   qPrintable(QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())));
    }
    QCOMPARE(QRectF(cards[1]->mapToScene(QPointF(0, 0)), cards[1]->size()),
             QRectF(cards[0]->mapToScene(QPointF(0, 0)), cards[0]->size()));
    Overlays::instance()->dismissAll();
    QTRY_COMPARE(Overlays::instance()->count(), 0);
  }

  // 700 is the narrowest window that gets a card. Its expected height is 0.86 x 600 = 516, under
  // the 552 that the margins allow.
  void wideWindowOpensACardThatTheBackdropCloses() {
    KitWindow w({700, 600}, kContent);
    OverlayEntry* entry = Overlays::instance()->showAppModal(QVariant::fromValue(pageOf(w)));
    QSignalSpy finished(entry, &OverlayEntry::finished);
    QCOMPARE(entry->presentationName(), QStringLiteral("card"));
    QTRY_VERIFY(w.find("modalCard"));
    QQuickItem* card = w.find("modalCard");
    QTRY_COMPARE(card->size(), QSizeF(480, 516));
    // Inside a card the bar's leading button closes.
    QQuickItem* leading = w.find("modalLeading");
    QVERIFY(leading && leading->isVisible());
    QCOMPARE(leading->property("iconName").toString(), QStringLiteral("x"));
    QVERIFY(Overlays::instance()->inModalCard(w.find("content")));

    // The card is centred and starts 110 px from the left, so this point hits the backdrop.
    QTest::mouseClick(&w.window, Qt::LeftButton, {}, QPoint(5, 5));
    // finished arrives during the click, with an invalid value and a false flag. The entry itself
    // leaves the count later, which is why the last check polls.
    QCOMPARE(finished.count(), 1);
    QVERIFY(!finished.at(0).at(0).isValid());
    QCOMPARE(finished.at(0).at(1).toBool(), false);
    QTRY_COMPARE(Overlays::instance()->count(), 0);
  }

  // One pixel narrower than the card case: the same call now fills the window with a page, and the
  // leading button shows an arrow in place of the cross.
  void narrowWindowOpensAPageWithABackButton() {
    KitWindow w({699, 600}, kContent);
    OverlayEntry* entry = Overlays::instance()->showAppModal(QVariant::fromValue(pageOf(w)));
    QSignalSpy finished(entry, &OverlayEntry::finished);
    QCOMPARE(entry->presentationName(), QStringLiteral("page"));
    QTRY_VERIFY(w.find("modalPage"));
    QVERIFY(!w.find("modalCard"));
    QQuickItem* content = w.find("content");
    QCOMPARE(content->size(), QSizeF(699, 600));
    QVERIFY(!Overlays::instance()->inModalCard(content));
    QQuickItem* leading = w.find("modalLeading");
    QCOMPARE(leading->property("iconName").toString(), QStringLiteral("arrow-left"));
    // Back closes it with nothing.
    QMetaObject::invokeMethod(leading, "clicked");
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(1).toBool(), false);
    QTRY_COMPARE(Overlays::instance()->count(), 0);
  }

  void contentClosesWithAValue() {
    KitWindow w({1000, 800}, kContent);
    QVariant result;
    OverlayEntry* entry = Overlays::instance()->showAppModal(QVariant::fromValue(pageOf(w)));
    connect(entry, &OverlayEntry::finished, this, [&result](const QVariant& v, bool) { result = v; });
    QTRY_VERIFY(w.find("content"));
    // close is given an item inside the content, not the entry, and finds the overlay that item
    // belongs to. Content can thus close itself without knowing its entry.
    QVERIFY(Overlays::instance()->close(w.find("bar"), QStringLiteral("saved")));
    QCOMPARE(result.toString(), QStringLiteral("saved"));
    // Closing twice completes once.
    entry->close(QStringLiteral("again"));
    QCOMPARE(result.toString(), QStringLiteral("saved"));
    QTRY_COMPARE(Overlays::instance()->count(), 0);
  }

  // A dialog is a card as tall as its content on any window, and closes
  // with its value like the others.
  void dialogIsAsTallAsItsContent_data() {
    QTest::addColumn<QSize>("window");
    QTest::addColumn<qreal>("width");
    // The wide row expects 400, what showDialog gives when no width is asked for, and not the 480
    // from the card limits tested above. The narrow one is again 420 less two margins of 24.
    QTest::newRow("wide") << QSize(1000, 800) << 400.0;
    QTest::newRow("narrow") << QSize(420, 800) << 372.0;
  }
  void dialogIsAsTallAsItsContent() {
    QFETCH(QSize, window);
    QFETCH(qreal, width);
    KitWindow w(window, kContent);
    OverlayEntry* entry = Overlays::instance()->showDialog(QVariant::fromValue(pageOf(w)));
    QSignalSpy finished(entry, &OverlayEntry::finished);
    QCOMPARE(entry->presentationName(), QStringLiteral("card"));
    QTRY_VERIFY(w.find("modalCard"));
    QTRY_COMPARE(w.find("modalCard")->size(), QSizeF(width, 150));
    QVERIFY(Overlays::instance()->close(w.find("bar"), true));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), true);
    QTRY_COMPARE(Overlays::instance()->count(), 0);
  }

  // An action run when an entry closes may spin an event loop of its own (a
  // dialog executed in place): the content, whose handler closed it, stays
  // until that action returns, and goes after.
  void contentOutlivesTheActionThatClosedIt() {
    KitWindow w({1000, 800}, kContent);
    // A QPointer becomes null when its item is deleted, so it shows whether the content is still
    // there without touching freed memory.
    QPointer<QQuickItem> content;
    bool aliveAfterLoop = false;
    OverlayEntry* entry = Overlays::instance()->showAppSheet(QVariant::fromValue(pageOf(w)));
    QTRY_VERIFY((content = w.find("content")));
    QPointer<OverlayEntry> guard(entry);
    // The handler runs inside close, so the nested loop has ended and aliveAfterLoop is set by the
    // time close returns. Deferred deletions and the closing transition get their chance to run in
    // that loop.
    connect(entry, &OverlayEntry::finished, this, [&] {
      QEventLoop loop;
      QTimer::singleShot(600, &loop, &QEventLoop::quit);  // longer than the closing transition
      loop.exec();
      aliveAfterLoop = !content.isNull();
    });
    QVERIFY(Overlays::instance()->close(content, QStringLiteral("go")));
    QVERIFY(aliveAfterLoop);
    // Keeping the content alive must not turn into a leak: once the action has returned, it has to
    // go.
    QTRY_VERIFY(content.isNull());
    QTRY_COMPARE(Overlays::instance()->count(), 0);
  }

  // The same call gives a card in the wide window and a bottom sheet in the narrow one, and both
  // take the content's own height of 150.
  void shortSheetIsAsTallAsItsContent_data() {
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QString>("presentation");
    QTest::addColumn<QByteArray>("object");
    QTest::newRow("wide: a card") << QSize(1000, 800) << "card" << QByteArray("modalCard");
    QTest::newRow("narrow: a bottom sheet") << QSize(600, 800) << "sheet" << QByteArray("bottomSheet");
  }

  void shortSheetIsAsTallAsItsContent() {
    QFETCH(QSize, window);
    QFETCH(QString, presentation);
    QFETCH(QByteArray, object);
    KitWindow w(window, kContent);
    OverlayEntry* entry = Overlays::instance()->showAppSheet(QVariant::fromValue(pageOf(w)));
    QCOMPARE(entry->presentationName(), presentation);
    QTRY_VERIFY(w.find("content"));
    QTRY_COMPARE(w.find("content")->height(), 150.0);
    QVERIFY(w.find(object.constData()));
    entry->dismiss();
    QTRY_COMPARE(Overlays::instance()->count(), 0);
  }

  void popoverReturnsTheChosenValue_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("destructive");
    QTest::newRow("plain row") << 1 << "archive" << false;
    QTest::newRow("destructive row") << 2 << "delete" << true;
  }

  void popoverReturnsTheChosenValue() {
    QFETCH(int, row);
    QFETCH(QString, value);
    QFETCH(bool, destructive);
    KitWindow w({1000, 800});
    const QVariantList items{
        QVariantMap{{"value", "pin"}, {"label", "Закрепить"}, {"icon", "pin"}},
        QVariantMap{{"value", "archive"}, {"label", "В архив"}, {"icon", "archive"}},
        QVariantMap{{"value", "delete"}, {"label", "Удалить чат"}, {"icon", "trash"}, {"destructive", true}},
    };
    // The anchor is a point-like rectangle ending at y = 101, so with the gap of 8 the card's top
    // is 109.
    OverlayEntry* entry =
        Overlays::instance()->showAppPopover(QRectF(200, 100, 1, 1), items, 236, {{"side", "below"}});
    QSignalSpy finished(entry, &OverlayEntry::finished);
    QTRY_VERIFY(w.find("popoverCard"));
    QQuickItem* card = w.find("popoverCard");
    QCOMPARE(card->position(), QPointF(200, 109));
    QTRY_COMPARE(card->height(), 3 * 40.0 + 12);
    // rows() holds the items as prepared for display, with the label colour already picked from
    // the theme: the error colour for a destructive row.
    const QVariantMap rowData = entry->rows().at(row).toMap();
    QCOMPARE(rowData.value("labelColor").value<QColor>(),
             destructive ? ThemeController::instance()->error() : ThemeController::instance()->onSurface());
    // Wait for the card to be fully open, then click the row's middle.
    QTest::qWait(250);
    // The 12 px of padding is split in two, hence the 6 before the first row. Row 1 has its middle
    // at 109 + 6 + 40 + 20 = 175 and row 2 at 215.
    QTest::mouseClick(&w.window, Qt::LeftButton, {}, QPoint(300, 109 + 6 + row * 40 + 20));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toString(), value);
    QCOMPARE(finished.at(0).at(1).toBool(), true);
    QTRY_COMPARE(Overlays::instance()->count(), 0);
  }

  // With the value 1 on offer, the false flag is what tells a tap outside from a choice.
  void tapOutsideThePopoverGivesNothing() {
    KitWindow w({1000, 800});
    OverlayEntry* entry = Overlays::instance()->showAppPopover(
        QRectF(200, 100, 1, 1), {QVariantMap{{"value", 1}, {"label", "Один"}}}, 236, {});
    QSignalSpy finished(entry, &OverlayEntry::finished);
    QTRY_VERIFY(w.find("popoverCard"));
    // Far from the card, which spans 236 px from x = 200 and holds a single row.
    QTest::mouseClick(&w.window, Qt::LeftButton, {}, QPoint(900, 700));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(1).toBool(), false);
    QTRY_COMPARE(Overlays::instance()->count(), 0);
  }

  void escapeAndDismissAllClose() {
    KitWindow w({1000, 800}, kContent);
    OverlayEntry* first = Overlays::instance()->showAppModal(QVariant::fromValue(pageOf(w)));
    QSignalSpy firstDone(first, &OverlayEntry::finished);
    QTRY_VERIFY(w.find("modalCard"));
    QTest::keyClick(&w.window, Qt::Key_Escape);
    QCOMPARE(firstDone.count(), 1);
    // Opened right after Escape, when the first entry may still be closing, and dismissed without
    // waiting for their content to appear.
    OverlayEntry* a = Overlays::instance()->showAppSheet(QVariant::fromValue(pageOf(w)));
    OverlayEntry* b = Overlays::instance()->showAppModal(QVariant::fromValue(pageOf(w)));
    QSignalSpy aDone(a, &OverlayEntry::finished), bDone(b, &OverlayEntry::finished);
    // Both entries must report finished before dismissAll returns; only their removal from the
    // count may take longer.
    Overlays::instance()->dismissAll();
    QCOMPARE(aDone.count(), 1);
    QCOMPARE(bDone.count(), 1);
    QTRY_COMPARE(Overlays::instance()->count(), 0);
  }

  // The rectangle comes back as a QVariant so that a missing item can yield an invalid one rather
  // than an empty rectangle at the origin.
  void anchorRectOfAnItem() {
    KitWindow w({800, 600}, R"(Item { objectName: "anchor"; x: 30; y: 40; width: 50; height: 20 })");
    QCOMPARE(Overlays::instance()->anchorRectOf(w.find("anchor")).toRectF(), QRectF(30, 40, 50, 20));
    QVERIFY(!Overlays::instance()->anchorRectOf(nullptr).isValid());
  }
};

// The test class is declared in a .cpp, so the moc output has to be included at the end for its
// slots to be known.
QTEST_MAIN(OverlaysTest)
#include "tst_overlays.moc"
