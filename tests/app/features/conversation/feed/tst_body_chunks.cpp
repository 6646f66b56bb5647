// A long body drawn in pieces that are made as they come into view. Scrolled
// through from top to bottom, every piece shows in its place (each starts
// where the one before ends), the pieces wrap as the whole body does (no line
// broken early where the body is cut) and are as tall as the body, and only
// the pieces near the view exist at any time.

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtTest>
#include <memory>

#include "core/theme/app_fonts.h"
#include "features/conversation/presentation/feed/body_chunks.h"
#include "features/conversation/presentation/feed/body_text.h"
#include "support/quick_find.h"

using namespace zelvo;

namespace {

constexpr int kViewHeight = 760;

QString repeated(const QString& words, int length) {
  QString text;
  while (text.size() < length) text += words;
  return text.left(length);
}

void collect(QQuickItem* item, const QString& name, QList<QQuickItem*>& out) {
  if (item->objectName() == name) out.append(item);
  for (QQuickItem* child : item->childItems()) collect(child, name, out);
}

struct Shown {
  QString body;
  int lines = 0;
  qreal height = 0;
};

}  // namespace

class BodyChunksTest : public QObject {
  Q_OBJECT

  QQmlEngine _engine;

  std::unique_ptr<QQuickItem> create(const QByteArray& qml) {
    QQmlComponent component(&_engine);
    component.setData(qml, QUrl());
    auto* item = qobject_cast<QQuickItem*>(component.create());
    if (!item) qWarning("%s", qPrintable(component.errorString()));
    return std::unique_ptr<QQuickItem>(item);
  }

 private slots:
  void initTestCase() {
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    AppFonts::install();
    _engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  }

  void scrolledThrough_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("width");
    QString lines;
    for (int i = 0; i < 2000; ++i) lines += QStringLiteral("строка %1\n").arg(i);
    lines.chop(1);
    const QString handles = repeated(QStringLiteral("длинное слово @handle "), 100000);
    QTest::newRow("100,000 characters with handles") << handles << 530;
    QTest::newRow("100,000 characters, narrow") << repeated(QStringLiteral("длинное слово "), 100000) << 300;
    QTest::newRow("2,000 lines") << lines << 400;
    QTest::newRow("paragraphs of every length")
        << handles.left(4100) + QStringLiteral("\n\n") + lines.left(900) + QStringLiteral("\n") +
               repeated(QStringLiteral("слово, ещё одно: "), 3700) + QStringLiteral("\n\n\n") + handles.left(40)
        << 420;
  }
  void scrolledThrough() {
    QFETCH(QString, body);
    QFETCH(int, width);
    QQuickWindow window;
    window.resize(width, kViewHeight);
    auto view = create("import QtQuick\nimport Zelvo\nFlickable {\n"
                       "  property alias body: text.body\n  property alias wrapWidth: text.wrapWidth\n"
                       "  contentWidth: width; contentHeight: text.height\n"
                       "  BodyText { id: text; width: implicitWidth }\n}\n");
    QVERIFY(view);
    view->setParentItem(window.contentItem());
    view->setSize(QSizeF(width, kViewHeight));
    view->setProperty("wrapWidth", width);
    view->setProperty("body", body);
    window.show();
    QQuickItem* pieces = test::findItem(view.get(), QStringLiteral("bodyPieces"));
    QVERIFY(pieces);
    QTRY_VERIFY(pieces->property("ready").toBool());

    // The body drawn whole, as a Text draws it: the lines the pieces must add
    // up to (a rich text has no line count, but every line one height).
    auto whole = create("import QtQuick\nText { wrapMode: Text.Wrap; font.pointSize: 15.5 * 0.75 }\n");
    whole->setWidth(width);
    // Text.RichText or Text.PlainText.
    whole->setProperty("textFormat", BodyText::hasHandles(body) ? 1 : 0);
    whole->setProperty("text", BodyText::hasHandles(body) ? BodyText::styled(body, QStringLiteral("#1e88e5")) : body);
    // Laid out when it is next drawn.
    whole->setParentItem(window.contentItem());
    whole->setVisible(false);
    QCoreApplication::processEvents();
    const qreal wholeHeight = whole->implicitHeight();
    const int wholeLines = whole->property("lineCount").toInt();
    const bool rich = BodyText::hasHandles(body);
    QVERIFY(rich || wholeLines > 100);
    QVERIFY(wholeHeight > 100 * 15);

    const qreal contentHeight = view->property("contentHeight").toReal();
    QCOMPARE(contentHeight, wholeHeight);
    QMap<qreal, Shown> seen;
    int most = 0;
    for (qreal y = 0;; y = std::min(y + 200, contentHeight - kViewHeight)) {
      view->setProperty("contentY", y);
      QCoreApplication::processEvents();
      QList<QQuickItem*> shown;
      collect(pieces, QStringLiteral("bodyText"), shown);
      QVERIFY(!shown.isEmpty());
      most = std::max(most, int(shown.size()));
      for (QQuickItem* piece : shown) {
        // Only near the view: kept at most a view's height beyond it.
        QVERIFY2(piece->y() + piece->height() > y - kViewHeight && piece->y() < y + 2 * kViewHeight,
                 qPrintable(QStringLiteral("%1 at %2").arg(piece->y()).arg(y)));
        seen.insert(piece->y(), {piece->property("body").toString(), piece->property("lineCount").toInt(),
                                 piece->height()});
      }
      if (y >= contentHeight - kViewHeight) break;
    }
    QVERIFY(seen.size() > 1);
    QVERIFY2(most <= 8, qPrintable(QString::number(most)));

    // Stacked without gap or overlap, they are the body and wrap as it does.
    qsizetype at = 0;
    qreal top = 0;
    int lines = 0;
    for (auto it = seen.cbegin(); it != seen.cend(); ++it) {
      QCOMPARE(it.key(), top);
      if (at > 0 && body.at(at) == QLatin1Char('\n')) ++at;  // a paragraph ended here
      QCOMPARE(body.mid(at, it->body.size()), it->body);
      at += it->body.size();
      top += it->height;
      lines += it->lines;
    }
    QCOMPARE(at, body.size());
    if (!rich) QCOMPARE(lines, wholeLines);
    QCOMPARE(top, wholeHeight);

    // A border between two pieces, for a look.
    const QByteArray dir = qgetenv("ZELVO_SHOT_DIR");
    if (!dir.isEmpty()) {
      view->setProperty("contentY", std::next(seen.cbegin()).key() - kViewHeight / 2.0);
      QCoreApplication::processEvents();
      window.grabWindow().save(QString::fromLocal8Bit(dir) + QStringLiteral("/body-pieces-%1.png").arg(QTest::currentDataTag()).replace(' ', '-'));
    }
  }

  // The layout comes off the UI thread for a long body: until it does the
  // body has an estimated height and shows nothing; a body changed meanwhile
  // takes only its own layout.
  void laidOutLater() {
    QQuickWindow window;
    window.resize(500, kViewHeight);
    auto text = create("import QtQuick\nimport Zelvo\nBodyText { width: implicitWidth; wrapWidth: 500 }\n");
    QVERIFY(text);
    text->setParentItem(window.contentItem());
    window.show();
    const QString first = repeated(QStringLiteral("первое тело "), 60000);
    const QString second = repeated(QStringLiteral("второе "), 30000);
    text->setProperty("body", first);
    QQuickItem* pieces = test::findItem(text.get(), QStringLiteral("bodyPieces"));
    QVERIFY(pieces);
    QVERIFY(!pieces->property("ready").toBool());
    QVERIFY(text->implicitHeight() > 0);
    text->setProperty("body", second);
    QTRY_VERIFY(pieces->property("ready").toBool());
    QList<QQuickItem*> shown;
    collect(pieces, QStringLiteral("bodyText"), shown);
    QVERIFY(!shown.isEmpty());
    for (QQuickItem* piece : shown) QVERIFY(second.contains(piece->property("body").toString()));
    // The first body's layout, come late, changed nothing.
    QTest::qWait(300);
    collect(pieces, QStringLiteral("bodyText"), shown);
    for (QQuickItem* piece : shown) QVERIFY(second.contains(piece->property("body").toString()));
  }
};

QTEST_MAIN(BodyChunksTest)
#include "tst_body_chunks.moc"
