/*
 * Tests SVG stickers at two levels. SmilDocument is driven directly: it parses the text, takes out
 * the animation elements it handles and writes the values for a given second into the tree.
 * AnimatedSvg and VectorPicture are then shown in a real window, where counters of paints and
 * applied frames prove when the clock runs and when it rests. The last groups feed hostile text to
 * both items and check pixel positions. Durations reach the code in seconds, while cycles are
 * compared in microseconds.
 */
#include <QDomDocument>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

#include "core/widgets/stickers/animated_svg.h"
#include "core/widgets/stickers/svg_safety.h"
#include "core/widgets/stickers/vector_picture.h"

using namespace zelvo;

// Declared before the fixtures: moc loses track inside some raw strings.
class TestAnimatedSvg : public QObject {
  Q_OBJECT

 private slots:
  void isAnimated_data();
  void isAnimated();
  void valueAt_data();
  void valueAt();
  void unusableAnimations_data();
  void unusableAnimations();
  void frames_data();
  void frames();
  void animationElementsRemoved();
  void documents_data();
  void documents();
  void otherSmilElementsStay();
  void stillDrawsOnceAndNeverTicks_data();
  void stillDrawsOnceAndNeverTicks();
  void ticksOnlyWhileShown();
  void pausesOutsideItsClippedView();
  void newTextRestartsFromZero();
  void hostile_data();
  void hostile();
  void containKeepsAspectAndCentres();
};

namespace {

// Must be defined before kFixture: both are globals built in the order they stand in, and kFixture
// reads this one through svgWith().
const QString kSvgOpen = QStringLiteral(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100">)");

QString svgWith(const QString& body) { return kSvgOpen + body + QStringLiteral("</svg>"); }

// One rect holding the given animation element.
QString oneAnimation(const QString& animation) {
  // The animation needs a parent element to act on, so it sits in a rect and not at the root.
  return svgWith(QStringLiteral(R"(<rect id="r" width="10" height="10">)") + animation + QStringLiteral("</rect>"));
}

// Reads one attribute back from written SVG. The three bracketed texts keep apart broken XML, a
// missing element and a missing attribute, so a failed comparison says which it was.
QString attributeOf(const QByteArray& svg, const QString& id, const QString& attribute) {
  QDomDocument document;
  if (!document.setContent(svg)) return QStringLiteral("<not xml>");
  QList<QDomElement> pending{document.documentElement()};
  while (!pending.isEmpty()) {
    // Taking from the front while children join at the back walks the tree level by level without
    // recursion; the first element with the id wins.
    const QDomElement e = pending.takeFirst();
    if (e.attribute(QStringLiteral("id")) == id)
      return e.hasAttribute(attribute) ? e.attribute(attribute) : QStringLiteral("<absent>");
    for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) pending.append(c);
  }
  return QStringLiteral("<no element>");
}

// The test fixture: several animations of different kinds and lengths.
const QString kFixture = svgWith(QStringLiteral(R"svg(
  <rect id="bar" x="0" y="0" width="10" height="10" fill="#f00">
    <animate attributeName="x" values="0;10;0" dur="2s"/>
    <animate attributeName="fill" values="#f00;#0f0" dur="1s"/>
    <animate attributeName="width" from="0" to="1" dur="500ms"/>
  </rect>
  <g id="spin" transform="scale(2)">
    <animateTransform attributeName="transform" type="rotate" values="0 12 12;360 12 12" dur="1s"/>
    <animateTransform attributeName="transform" values="0 0;30 60" dur="1.5s"/>
  </g>
  <circle id="dot" r="1">
    <animate attributeName="r" values="1 2;3 4 5" dur="1s"/>
    <animate attributeName="cx" values="0;5;" dur="1s"/>
  </circle>
)svg"));

// A 200 by 200 window for the items under test. Its white background is what the pixel checks
// expect wherever a picture leaves space free.
class QuickWindow {
 public:
  QuickWindow() {
    window.resize(200, 200);
    window.setColor(Qt::white);
  }
  bool show() {
    window.show();
    return QTest::qWaitForWindowExposed(&window, test::deadline(5000));
  }
  bool nextFrame() {
    // The spy exists before the frame is asked for, so the swap cannot be missed.
    QSignalSpy swapped(&window, &QQuickWindow::frameSwapped);
    // Asks for a frame even when no item has changed, which lets a test show that a frame passed
    // and an item stayed idle.
    window.update();
    return swapped.wait(test::deadline(5000));
  }
  QQuickWindow window;
};

}  // namespace

void TestAnimatedSvg::isAnimated_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("animated");
  QTest::newRow("animate") << oneAnimation(R"(<animate attributeName="x" from="0" to="1" dur="1s"/>)") << true;
  QTest::newRow("animateTransform") << QStringLiteral("<g><animateTransform/></g>") << true;
  // This counts as animated here although SmilDocument leaves such elements in place, as
  // otherSmilElementsStay() shows. A true answer therefore does not promise that something will
  // play.
  QTest::newRow("animateMotion counts too") << QStringLiteral("<animateMotion/>") << true;
  QTest::newRow("still") << svgWith(R"(<rect width="1" height="1"/>)") << false;
  // A set element alone does not count.
  QTest::newRow("set only") << QStringLiteral("<svg><set/></svg>") << false;
  QTest::newRow("empty") << QString() << false;
}

void TestAnimatedSvg::isAnimated() {
  QFETCH(QString, text);
  QFETCH(bool, animated);
  QCOMPARE(AnimatedSvg::isAnimated(text), animated);
}

void TestAnimatedSvg::valueAt_data() {
  QTest::addColumn<QString>("animation");
  QTest::addColumn<double>("seconds");
  QTest::addColumn<QString>("value");
  // Three keyframes over 2 s make two stretches of 1 s each: up to 10, then back down to 0.
  const QString upDown = R"(<animate attributeName="x" values="0;10;0" dur="2s"/>)";
  QTest::newRow("0;10;0 at 0.5 s") << upDown << 0.5 << "5";
  QTest::newRow("0;10;0 at 1 s") << upDown << 1.0 << "10";
  QTest::newRow("0;10;0 at 1.5 s") << upDown << 1.5 << "5";
  QTest::newRow("0;10;0 at 2 s wraps") << upDown << 2.0 << "0";
  // 1000.5 s is 500 whole cycles and 0.5 s, so the value is that of 0.5 s.
  QTest::newRow("0;10;0 far later") << upDown << 1000.5 << "5";
  QTest::newRow("negative time") << upDown << -0.5 << "5";
  const QString half = R"(<animate attributeName="x" from="0" to="1" dur="500ms"/>)";
  QTest::newRow("500ms at 0.25 s") << half << 0.25 << "0.5";
  // A dur without a unit is read as seconds: one third of the way from 0 to 1.
  QTest::newRow("thirds round to three decimals")
      << R"(<animate attributeName="x" values="0;1" dur="3"/>)" << 1.0 << "0.333";
  QTest::newRow("half written shortest")
      << R"(<animate attributeName="x" values="0;25" dur="1s"/>)" << 0.5 << "12.5";
  QTest::newRow("negative whole") << R"(<animate attributeName="x" values="-3;-3" dur="1s"/>)" << 0.2 << "-3";
  // -0.0001 rounds to zero at three decimals, and the minus sign must not survive as "-0".
  QTest::newRow("rounds to zero, no sign")
      << R"(<animate attributeName="x" values="-0.0001;-0.0001" dur="1s"/>)" << 0.0 << "0";
  // Numbers are paired by position up to the shorter keyframe: halfway gives 5 and 10, and the
  // unpaired 30 is left out.
  QTest::newRow("extra numbers dropped")
      << R"(<animate attributeName="x" values="0 0;10 20 30" dur="1s"/>)" << 0.5 << "5 10";
  // Repeated commas and blanks between numbers count as one separator. A comma before the first
  // number is refused, as the table of unusable animations shows.
  QTest::newRow("commas and blanks")
      << R"(<animate attributeName="x" values=" 0, 0 ;10 ,, 20 " dur="1s"/>)" << 0.5 << "5 10";
  // The keyframes read as 10 and 20, so halfway is 15.
  QTest::newRow("exponent and signs")
      << R"(<animate attributeName="x" values="+1e1;.2E2" dur="1s"/>)" << 0.5 << "15";
  QTest::newRow("dur with blanks") << R"(<animate attributeName="x" values="0;4" dur=" 2s "/>)" << 1.0 << "2";
  // An eighth of the turn is 45 degrees; the centre is the same in both keyframes and stays 12 12.
  QTest::newRow("rotate") << R"(<animateTransform attributeName="transform" type="rotate"
      values="0 12 12;360 12 12" dur="1s"/>)" << 0.125 << "rotate(45 12 12)";
  // Without a type the same numbers are written as a translate.
  QTest::newRow("translate by default") << R"(<animateTransform attributeName="transform"
      values="0 12 12;360 12 12" dur="1s"/>)" << 0.125 << "translate(45 12 12)";
  // The type matters just for the transform attribute; elsewhere the bare number is written.
  QTest::newRow("animateTransform of another attribute is plain") << R"(<animateTransform attributeName="x"
      type="rotate" values="0;8" dur="1s"/>)" << 0.5 << "4";
  // The element is recognised although its name carries a prefix, here one bound to the SVG
  // namespace.
  QTest::newRow("prefixed element") << R"(<s:animate xmlns:s="http://www.w3.org/2000/svg" attributeName="x"
      values="0;8" dur="1s"/>)" << 0.25 << "2";
}

void TestAnimatedSvg::valueAt() {
  QFETCH(QString, animation);
  QFETCH(double, seconds);
  QFETCH(QString, value);
  SmilDocument document(oneAnimation(animation));
  QVERIFY(document.hasDocument());
  // A failed comparison returns from the test, so front() below is not reached with an empty list.
  QCOMPARE(document.animations().size(), size_t(1));
  QCOMPARE(document.animations().front().valueAt(seconds), value);
}

// Each of these animation elements is dropped, and removed all the same.
void TestAnimatedSvg::unusableAnimations_data() {
  QTest::addColumn<QString>("animation");
  QTest::newRow("no attributeName") << R"(<animate values="0;1" dur="1s"/>)";
  QTest::newRow("no dur") << R"(<animate attributeName="x" values="0;1"/>)";
  QTest::newRow("zero dur") << R"(<animate attributeName="x" values="0;1" dur="0s"/>)";
  QTest::newRow("negative dur") << R"(<animate attributeName="x" values="0;1" dur="-1s"/>)";
  // The next rows are durations in forms that are not read; the tables above use bare seconds, s
  // and ms.
  QTest::newRow("clock value") << R"(<animate attributeName="x" values="0;1" dur="00:00:02"/>)";
  QTest::newRow("minutes") << R"(<animate attributeName="x" values="0;1" dur="2min"/>)";
  QTest::newRow("indefinite") << R"(<animate attributeName="x" values="0;1" dur="indefinite"/>)";
  QTest::newRow("NaN") << R"(<animate attributeName="x" values="0;1" dur="NaN"/>)";
  QTest::newRow("colours") << R"(<animate attributeName="fill" values="#f00;#0f0" dur="1s"/>)";
  // The final semicolon opens one more, empty keyframe, and that spoils the whole animation
  // instead of being skipped.
  QTest::newRow("trailing semicolon") << R"(<animate attributeName="x" values="0;1;" dur="1s"/>)";
  QTest::newRow("one keyframe") << R"(<animate attributeName="x" values="5" dur="1s"/>)";
  QTest::newRow("from without to") << R"(<animate attributeName="x" from="0" dur="1s"/>)";
  // With by unread there is just a start value, the same case as from without to.
  QTest::newRow("by is not read") << R"(<animate attributeName="x" from="0" by="1" dur="1s"/>)";
  QTest::newRow("leading comma") << R"(<animate attributeName="x" values=",5;6" dur="1s"/>)";
  // 1e999 is beyond the range of a double, so it is not a finite number.
  QTest::newRow("infinite keyframe") << R"(<animate attributeName="x" values="0;1e999" dur="1s"/>)";
  QTest::newRow("word keyframe") << R"(<animate attributeName="x" values="0;inf" dur="1s"/>)";
  QTest::newRow("path data") << R"(<animate attributeName="d" values="M0 0;M1 1" dur="1s"/>)";
  // The values here are good numbers, so in this row and the next it is the attribute name that
  // rules the animation out.
  QTest::newRow("href") << R"(<animate attributeName="xlink:href" values="1;2" dur="1s"/>)";
  QTest::newRow("id") << R"(<animate attributeName="id" values="1;2" dur="1s"/>)";
}

void TestAnimatedSvg::unusableAnimations() {
  QFETCH(QString, animation);
  SmilDocument document(oneAnimation(animation));
  QVERIFY(document.hasDocument());
  QVERIFY(document.animations().empty());
  // With nothing to play the cycle falls back to one second, not to zero.
  QCOMPARE(document.cycleMicros(), 1'000'000);
  QVERIFY(!document.toSvg().contains("<animate"));
}

void TestAnimatedSvg::frames_data() {
  QTest::addColumn<double>("seconds");
  QTest::addColumn<QString>("id");
  QTest::addColumn<QString>("attribute");
  QTest::addColumn<QString>("value");
  QTest::newRow("x at 0") << 0.0 << "bar" << "x" << "0";
  QTest::newRow("x at 0.5") << 0.5 << "bar" << "x" << "5";
  QTest::newRow("x at 1") << 1.0 << "bar" << "x" << "10";
  QTest::newRow("width at 0.25") << 0.25 << "bar" << "width" << "0.5";
  // The 0.5 s animation is a quarter second into its second round here, so it repeats within the
  // longer 2 s cycle.
  QTest::newRow("width at 0.75 repeats") << 0.75 << "bar" << "width" << "0.5";
  QTest::newRow("colour untouched") << 0.5 << "bar" << "fill" << "#f00";
  // Halfway through its 1 s the rotation is at 180, and a third through its 1.5 s the shift is at
  // 10 20. They are joined in document order, and the scale(2) written on the element is gone.
  QTest::newRow("two transforms joined, old one replaced")
      << 0.5 << "spin" << "transform" << "rotate(180 12 12) translate(10 20)";
  // Each animation wraps on its own length: 1.25 s is a quarter into the second turn, but five
  // sixths through the 1.5 s shift.
  QTest::newRow("1 s animation past its end") << 1.25 << "spin" << "transform"
                                              << "rotate(90 12 12) translate(25 50)";
  // Keyframes of two and three numbers give two: halfway from 1 to 3 and from 2 to 4.
  QTest::newRow("shorter keyframe wins the count") << 0.5 << "dot" << "r" << "2 3";
  // The circle has no cx of its own, so a dropped animation must leave the attribute absent.
  QTest::newRow("trailing ; left alone") << 0.5 << "dot" << "cx" << "<absent>";
}

void TestAnimatedSvg::frames() {
  QFETCH(double, seconds);
  QFETCH(QString, id);
  QFETCH(QString, attribute);
  QFETCH(QString, value);
  SmilDocument document(kFixture);
  QCOMPARE(document.cycleMicros(), 2'000'000);
  document.applyFrame(seconds);
  const QByteArray svg = document.toSvg();
  QCOMPARE(attributeOf(svg, id, attribute), value);
}

void TestAnimatedSvg::animationElementsRemoved() {
  SmilDocument document(kFixture);
  // The fixture holds seven animation elements; the colour one and the one with the trailing
  // semicolon are dropped, which leaves five.
  QCOMPARE(document.animations().size(), size_t(5));
  const QByteArray svg = document.toSvg();
  QVERIFY(!svg.contains("<animate"));
  // The tree changes in place: a second frame keeps one transform.
  document.applyFrame(0.5);
  // If the new transform were added to the old one instead of replacing it, this second call would
  // double the list.
  document.applyFrame(0.5);
  QCOMPARE(attributeOf(document.toSvg(), "spin", "transform"), "rotate(180 12 12) translate(10 20)");
}

void TestAnimatedSvg::documents_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("hasDocument");
  QTest::addColumn<int>("animations");
  QTest::addColumn<qint64>("cycle");
  QTest::newRow("cycle is the longest") << svgWith(R"(<rect>
      <animate attributeName="x" values="0;1" dur="1s"/><animate attributeName="y" values="0;1" dur="1.5s"/>
      </rect>)") << true << 2 << qint64(1'500'000);
  QTest::newRow("nothing to play") << svgWith(R"(<rect width="1"/>)") << true << 0 << qint64(1'000'000);
  QTest::newRow("not XML") << QStringLiteral("<svg><rect></svg>") << false << 0 << qint64(1'000'000);
  QTest::newRow("empty") << QString() << false << 0 << qint64(1'000'000);
  // A duration that overflows discards the whole document, unlike the unusable durations above,
  // which cost just their own animation.
  QTest::newRow("infinite dur") << oneAnimation(R"(<animate attributeName="x" values="0;1" dur="1e999s"/>)")
                                << false << 0 << qint64(1'000'000);
  // 1e300 is a finite double, but it does not fit a count of microseconds, so the document is
  // refused as well.
  QTest::newRow("dur too long for a clock")
      << oneAnimation(R"(<animate attributeName="x" values="0;1" dur="1e300"/>)") << false << 0
      << qint64(1'000'000);
  // A tenth of a microsecond rounds to 0. The animation is kept, so code that divides by the cycle
  // or wraps on it has to expect zero.
  QTest::newRow("cycle rounds to zero")
      << oneAnimation(R"(<animate attributeName="x" values="0;1" dur="0.0000001s"/>)") << true << 1 << qint64(0);
  // The root has no parent element whose attribute it could change, so it is neither listed nor
  // removed.
  QTest::newRow("animation at the root is left alone")
      << QStringLiteral(R"(<animate attributeName="x" values="0;1" dur="1s"/>)") << true << 0 << qint64(1'000'000);
}

void TestAnimatedSvg::documents() {
  QFETCH(QString, text);
  QFETCH(bool, hasDocument);
  QFETCH(int, animations);
  QFETCH(qint64, cycle);
  SmilDocument document(text);
  QCOMPARE(document.hasDocument(), hasDocument);
  QCOMPARE(int(document.animations().size()), animations);
  QCOMPARE(document.cycleMicros(), cycle);
}

// These elements are not handled by SmilDocument, so they are neither listed as animations nor
// taken out of the written SVG.
void TestAnimatedSvg::otherSmilElementsStay() {
  SmilDocument document(svgWith(R"(<rect id="r"><set attributeName="x" to="1"/>
      <animateMotion dur="1s" path="M0 0L1 1"/></rect>)"));
  QVERIFY(document.animations().empty());
  const QByteArray svg = document.toSvg();
  QVERIFY(svg.contains("<set"));
  QVERIFY(svg.contains("<animateMotion"));
}

// A still picture is painted once and the clock never runs.
void TestAnimatedSvg::stillDrawsOnceAndNeverTicks_data() {
  QTest::addColumn<QString>("text");
  QTest::newRow("plain") << svgWith(R"(<rect width="50" height="50" fill="#08f"/>)");
  // Text that looks animated but yields no usable animation must rest like a plain picture.
  QTest::newRow("only unusable animations")
      << oneAnimation(R"(<animate attributeName="fill" values="#f00;#0f0" dur="1s"/>)");
  QTest::newRow("cycle rounds to zero")
      << oneAnimation(R"(<animate attributeName="x" values="0;1" dur="0.0000001s"/>)");
}

void TestAnimatedSvg::stillDrawsOnceAndNeverTicks() {
  QFETCH(QString, text);
  QuickWindow w;
  AnimatedSvg item(w.window.contentItem());
  item.setSize(QSizeF(100, 100));
  item.setText(text);
  QVERIFY(w.show());
  // Two further frames go by without a change to the item, so a repaint on each frame would show
  // in the count.
  QVERIFY(w.nextFrame());
  QVERIFY(w.nextFrame());
  QVERIFY(item.hasPicture());
  QVERIFY(!item.playing());
  QCOMPARE(item.paintCount(), 1);
  // One applied frame is allowed, since the first picture may come from applying second zero.
  QVERIFY(item.framesApplied() <= 1);
  const int frames = item.framesApplied();
  w.nextFrame();
  QCOMPARE(item.paintCount(), 1);
  QCOMPARE(item.framesApplied(), frames);
}

void TestAnimatedSvg::ticksOnlyWhileShown() {
  QuickWindow w;
  // Locals are destroyed in reverse order, so the item goes before its holder and the holder
  // before the window.
  QQuickItem holder(w.window.contentItem());
  AnimatedSvg item(&holder);
  item.setSize(QSizeF(100, 100));
  QSignalSpy playing(&item, &AnimatedSvg::playingChanged);
  item.setText(kFixture);
  QVERIFY(!item.playing());  // not shown yet
  QVERIFY(w.show());
  QVERIFY(item.playing());
  QTRY_VERIFY(item.framesApplied() > 2);
  QTRY_VERIFY(item.paintCount() > 1);

  // The item's own visible property is not touched; it has to notice that an ancestor was hidden.
  holder.setVisible(false);  // hidden through a parent
  QVERIFY(!item.playing());
  const int frames = item.framesApplied();
  // A frame is forced while the item is hidden, and it must not move the animation on.
  QVERIFY(w.nextFrame());
  QCOMPARE(item.framesApplied(), frames);

  holder.setVisible(true);
  QVERIFY(item.playing());
  QTRY_VERIFY(item.framesApplied() > frames);

  // Without a parent item it belongs to no window, so there are no frames to drive it.
  item.setParentItem(nullptr);  // no window
  QVERIFY(!item.playing());
  item.setParentItem(w.window.contentItem());
  QVERIFY(item.playing());

  w.window.hide();
  QVERIFY(!item.playing());
  // The steps above give six changes: start, hide, show, leave the window, return, window hidden.
  // More are accepted.
  QVERIFY(playing.count() >= 6);
}

void TestAnimatedSvg::pausesOutsideItsClippedView() {
  // A clipped box with the sticker below its bottom edge, as in a grid's cache buffer.
  QuickWindow w;
  QQuickItem box(w.window.contentItem());
  box.setSize(QSizeF(200, 100));
  box.setClip(true);
  QQuickItem content(&box);
  AnimatedSvg item(&content);
  item.setSize(QSizeF(50, 50));
  // The box ends at y 100, so the sticker lies 50 below its edge: visible by its properties, yet
  // clipped away.
  item.setY(150);
  item.setText(kFixture);
  QVERIFY(w.show());
  QVERIFY(!item.playing());
  const int frames = item.framesApplied();
  QVERIFY(w.nextFrame());
  QCOMPARE(item.framesApplied(), frames);

  // Moves the sticker to y 50 within the box, where its 50 units of height just fit.
  content.setY(-100);  // scrolled into view: the next frame starts it
  QTRY_VERIFY(item.playing());
  QTRY_VERIFY(item.framesApplied() > frames);

  content.setY(0);  // out again: it stops at its next tick
  QTRY_VERIFY(!item.playing());
  const int still = item.framesApplied();
  QVERIFY(w.nextFrame());
  QCOMPARE(item.framesApplied(), still);
}

void TestAnimatedSvg::newTextRestartsFromZero() {
  QuickWindow w;
  AnimatedSvg item(w.window.contentItem());
  item.setSize(QSizeF(100, 100));
  item.setText(kFixture);
  QVERIFY(w.show());
  // Lets the old picture pass two applied frames, so the later limit of two proves that the count
  // began anew.
  QTRY_VERIFY(item.framesApplied() > 2);
  item.setText(oneAnimation(R"(<animate attributeName="x" values="0;1" dur="3s"/>)"));
  // The new cycle is known as soon as the text is set, without waiting for a frame.
  QCOMPARE(item.cycleMicros(), 3'000'000);
  QVERIFY(item.playing());
  QVERIFY(item.framesApplied() <= 2);  // the first frame, perhaps the clock's start
  item.setText(svgWith(R"(<rect width="1"/>)"));
  // Replacing the text with a still picture stops the clock at once, not at the next tick.
  QVERIFY(!item.playing());
}

// Hostile or broken input draws nothing or a still picture, quickly, and
// never fetches or crashes. `drawn`: whether anything is drawn.
void TestAnimatedSvg::hostile_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("drawn");
  QTest::newRow("not XML") << QStringLiteral("this is not xml") << false;
  QTest::newRow("broken markup") << QStringLiteral("<svg><rect></svg>") << false;
  QTest::newRow("empty") << QString() << false;
  QTest::newRow("only blanks") << QStringLiteral("   ") << false;
  // An entity declared inside the document is enough for refusal, even a harmless one like this.
  QTest::newRow("DOCTYPE with entities") << QStringLiteral(R"(<?xml version="1.0"?>
      <!DOCTYPE svg [<!ENTITY w "50">]><svg xmlns="http://www.w3.org/2000/svg" width="&w;"/>)") << false;
  // Nine levels, each naming the one below ten times, would make a thousand million copies of "ha"
  // from a short text.
  QString laughs = QStringLiteral("<!DOCTYPE svg [<!ENTITY l0 \"ha\">");
  for (int i = 1; i <= 9; ++i)
    laughs += QStringLiteral("<!ENTITY l%1 \"%2\">").arg(i).arg(QStringLiteral("&l%1;").arg(i - 1).repeated(10));
  laughs += QStringLiteral("]>") + svgWith(QStringLiteral("<text>&l9;</text>"));
  QTest::newRow("billion laughs") << laughs << false;
  // A document type that declares no entities of its own does not stop the picture from being
  // drawn.
  QTest::newRow("external DTD only") << QStringLiteral(R"(<!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 1.1//EN"
      "http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd">)") + svgWith(R"(<rect width="9" height="9"/>)") << true;
  QTest::newRow("10,000-deep nesting") << svgWith(QStringLiteral("<g>").repeated(10000) +
                                                  QStringLiteral("<rect width='1' height='1'/>") +
                                                  QStringLiteral("</g>").repeated(10000)) << false;
  QTest::newRow("width=1e9") << QStringLiteral(R"(<svg xmlns="http://www.w3.org/2000/svg" width="1e9"
      height="1e9"><rect width="1e9" height="1e9" fill="#0a0"/></svg>)") << true;
  QTest::newRow("width=1e999") << QStringLiteral(R"(<svg xmlns="http://www.w3.org/2000/svg" width="1e999"
      height="1e999"><rect width="5" height="5"/></svg>)") << true;
  // The outline is 4e9 units long and a dash with its gap takes 0.002, which would be about 2e12
  // dashes to stroke.
  QTest::newRow("tiny dashes on a huge outline") << svgWith(R"(<rect width="1e9" height="1e9" fill="none"
      stroke="#000" stroke-dasharray="0.001 0.001"/>)") << true;
  QTest::newRow("external image") << svgWith(R"(<image xmlns:xlink="http://www.w3.org/1999/xlink"
      xlink:href="http://127.0.0.1:9/x.png" width="10" height="10"/>)") << false;
  QTest::newRow("local file image") << svgWith(R"(<image xmlns:xlink="http://www.w3.org/1999/xlink"
      xlink:href="/dev/stdin" width="10" height="10"/>)") << false;
  QTest::newRow("DATA: in capitals is a file name") << svgWith(R"(<image xmlns:xlink="http://www.w3.org/1999/xlink"
      xlink:href="DATA:image/png;base64,iVBORw0KGgo=" width="10" height="10"/>)") << false;
  QTest::newRow("inline SVG inside an image") << svgWith(R"(<image xmlns:xlink="http://www.w3.org/1999/xlink"
      xlink:href="data:image/png;base64,PHN2ZyB4bWxucz0iaHR0cDovL3d3dy53My5vcmcvMjAwMC9zdmciLz4=" width="10"
      height="10"/>)") << false;
  QTest::newRow("use of another file") << svgWith(R"(<use xmlns:xlink="http://www.w3.org/1999/xlink"
      xlink:href="other.svg#a"/>)") << false;
  QTest::newRow("style sheet instruction") << QStringLiteral(R"(<?xml-stylesheet type="text/css"
      href="/dev/zero"?>)") + svgWith(R"(<rect width="9" height="9"/>)") << false;
  // In this row and the next two the element is harmless to drawing, so the rect beside it must
  // still appear.
  QTest::newRow("style sheet import is inert")
      << svgWith(R"(<style>@import url("/dev/stdin");</style><rect width="9" height="9"/>)") << true;
  QTest::newRow("script is inert") << svgWith(R"(<script>while(1){}</script><rect width="9" height="9"/>)")
                                   << true;
  QTest::newRow("link target is inert") << svgWith(R"(<a xmlns:xlink="http://www.w3.org/1999/xlink"
      xlink:href="https://example.org/"><rect width="9" height="9"/></a>)") << true;
  // Each of the eight levels uses the one below ten times, so drawing u8 would draw the first rect
  // 10^8 times.
  QString bomb = QStringLiteral(R"(<defs><rect id="u0" width="1" height="1"/>)");
  for (int i = 1; i <= 8; ++i) {
    bomb += QStringLiteral("<g id=\"u%1\">").arg(i);
    for (int k = 0; k < 10; ++k) bomb += QStringLiteral("<use xlink:href=\"#u%1\"/>").arg(i - 1);
    bomb += QStringLiteral("</g>");
  }
  bomb += QStringLiteral("</defs><use xlink:href=\"#u8\"/>");
  QTest::newRow("use bomb") << QStringLiteral(R"(<svg xmlns="http://www.w3.org/2000/svg"
      xmlns:xlink="http://www.w3.org/1999/xlink" viewBox="0 0 10 10">)") + bomb + QStringLiteral("</svg>") << false;
  // a uses b and b uses a, so following the references would never end.
  QTest::newRow("use cycle") << QStringLiteral(R"(<svg xmlns="http://www.w3.org/2000/svg"
      xmlns:xlink="http://www.w3.org/1999/xlink" viewBox="0 0 10 10"><g id="a"><use xlink:href="#b"/></g>
      <g id="b"><use xlink:href="#a"/></g></svg>)") << false;
  QTest::newRow("a few uses are fine") << QStringLiteral(R"(<svg xmlns="http://www.w3.org/2000/svg"
      xmlns:xlink="http://www.w3.org/1999/xlink" viewBox="0 0 10 10"><defs><rect id="a" width="2" height="2"/>
      </defs><use xlink:href="#a"/><use xlink:href="#a" x="4"/></svg>)") << true;
  // Two animations in one rect: the one on href is dropped while the one on x stays, so the
  // picture is still drawn.
  QTest::newRow("animated href dropped, rest plays") << oneAnimation(R"(<animate attributeName="href"
      values="1;2" dur="1s"/><animate attributeName="x" values="0;5" dur="1s"/>)") << true;
}

void TestAnimatedSvg::hostile() {
  QFETCH(QString, text);
  QFETCH(bool, drawn);
  // Asked in one direction: what is drawn must pass the check. Rows that draw nothing are judged
  // by the items alone.
  if (drawn) QVERIFY(isSafeSvg(text.toUtf8()));

  QuickWindow w;
  AnimatedSvg animated(w.window.contentItem());
  animated.setSize(QSizeF(100, 100));
  animated.setText(text);
  VectorPicture still(w.window.contentItem());
  still.setSize(QSizeF(100, 100));
  // Puts the still picture in the right half of the window, beside the animated one, so both are
  // painted in the same frame.
  still.setX(100);
  still.setText(text);
  QVERIFY(w.show());
  // Grabbing renders the scene, so both items have gone through their drawing code before the
  // checks below.
  const QImage frame = w.window.grabWindow();
  QVERIFY(!frame.isNull());
  QCOMPARE(still.hasPicture(), drawn);
  QCOMPARE(animated.hasPicture(), drawn);
  if (!drawn) QVERIFY(!animated.playing());
}

void TestAnimatedSvg::containKeepsAspectAndCentres() {
  QuickWindow w;
  VectorPicture item(w.window.contentItem());
  item.setSize(QSizeF(100, 100));
  // The 200 by 100 picture is scaled by half to fit, so it covers y 25 to 75 of the square item.
  item.setText(QStringLiteral(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 200 100">
      <rect width="200" height="100" fill="#ff0000"/></svg>)"));
  QVERIFY(w.show());
  const QImage frame = w.window.grabWindow();
  // The coordinates assume one image pixel for each item unit, that is a device pixel ratio of 1.
  QCOMPARE(frame.pixelColor(50, 50), QColor(Qt::red));
  QCOMPARE(frame.pixelColor(50, 10), QColor(Qt::white));  // letterbox above
  QCOMPARE(frame.pixelColor(50, 90), QColor(Qt::white));  // and below
}

// Unlike the tests of plain helpers, this one opens windows and so needs a full GUI application.
QTEST_MAIN(TestAnimatedSvg)
#include "tst_animated_svg.moc"
