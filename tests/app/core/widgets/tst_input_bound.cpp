// Text fields held to a number of user-perceived characters on every way
// in: a paste by key or menu, a drop, an input-method commit, typing, and a
// text set from code. The field never holds more than the limit, not even
// for a moment, and a cut paste says so in the snack bar.
#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QtTest>

#include "core/widgets/kit/input_bound.h"
#include "core/widgets/overlays/overlays.h"
#include "kit_window.h"

using namespace zelvo;

namespace {

const QByteArray kFields = R"(
    TextEdit { id: edit; objectName: "edit"; width: 300; height: 200; textFormat: TextEdit.PlainText; wrapMode: TextEdit.Wrap }
    InputBound { objectName: "editBound"; target: edit; limit: 10 }
    TextInput { id: input; objectName: "input"; y: 220; width: 300; height: 30 }
    InputBound { objectName: "inputBound"; target: input; limit: 10 }
)";

// "👍🏽" is one character of four code units; "é" written as e and a
// combining accent one of two.
const QString kThumb = QStringLiteral("👍🏽");
const QString kAccented = QStringLiteral("e\u0301");

}  // namespace

class TestInputBound : public QObject {
  Q_OBJECT

  std::unique_ptr<test::KitWindow> _w;
  int _longest = 0;  // the longest text the field held

  QQuickItem* field(const QString& kind) { return _w->find(kind == "edit" ? "edit" : "input"); }
  InputBound* bound(const QString& kind) { return _w->root->findChild<InputBound*>(kind + "Bound"); }
  QString text(const QString& kind) { return field(kind)->property("text").toString(); }

  void watch(QQuickItem* item) {
    _longest = 0;
    connect(item, SIGNAL(textChanged()), this, SLOT(measure()));
  }

  // Puts text in by one way; true when that way was taken.
  void put(const QString& kind, const QString& way, const QString& piece) {
    QQuickItem* f = field(kind);
    if (way == "paste key") {
      QGuiApplication::clipboard()->setText(piece);
      const QKeyCombination keys = QKeySequence(QKeySequence::Paste)[0];
      QTest::keyClick(&_w->window, keys.key(), keys.keyboardModifiers());
    } else if (way == "menu paste") {
      QGuiApplication::clipboard()->setText(piece);
      QMetaObject::invokeMethod(bound(kind), "paste");
    } else if (way == "drop") {
      auto* mime = new QMimeData;
      mime->setText(piece);
      QDropEvent drop(QPointF(f->width() - 1, f->height() - 1), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(f, &drop);
      delete mime;
    } else if (way == "input method") {
      QInputMethodEvent commit;
      commit.setCommitString(piece);
      QCoreApplication::sendEvent(f, &commit);
    } else if (way == "typing") {
      for (const QChar c : piece) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(&_w->window, &press);
        QCoreApplication::sendEvent(&_w->window, &release);
      }
    } else {
      QFAIL("unknown way");
    }
  }

 private slots:
  void measure() {
    if (auto* item = qobject_cast<QQuickItem*>(sender()))
      _longest = std::max(_longest, int(item->property("text").toString().size()));
  }

  void init() { _w = std::make_unique<test::KitWindow>(QSize(400, 300), kFields); }
  void cleanup() {
    Overlays::instance()->dismissAll();
    _w.reset();
  }

  void characters_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("max");
    QTest::addColumn<QString>("kept");
    QTest::newRow("shorter") << "abc" << 5 << "abc";
    QTest::newRow("exact") << "abcde" << 5 << "abcde";
    QTest::newRow("longer") << "abcdef" << 5 << "abcde";
    QTest::newRow("no limit") << "abcdef" << -1 << "abcdef";
    QTest::newRow("zero") << "abc" << 0 << "";
    QTest::newRow("emoji with a skin tone is one") << kThumb + kThumb + kThumb << 2 << kThumb + kThumb;
    QTest::newRow("combining accent stays with its letter") << kAccented.repeated(3) << 2 << kAccented.repeated(2);
    QTest::newRow("megabytes of text") << QString(10'000'000, QLatin1Char('x')) << 4096 << QString(4096, 'x');
    // One "character" of a megabyte of combining marks is cut too.
    QTest::newRow("a cluster of a megabyte") << "e" + QString(1'000'000, QChar(0x0301)) << 10
                                             << "e" + QString(319, QChar(0x0301));
  }
  void characters() {
    QFETCH(QString, text);
    QFETCH(int, max);
    QFETCH(QString, kept);
    const QString got = InputBound::leftCharacters(text, max);
    QCOMPARE(got.size(), kept.size());
    QCOMPARE(got, kept);
    if (max >= 0) QVERIFY(InputBound::countCharacters(got, max + 1) <= max);
  }

  void notice_data() {
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("text");
    QTest::newRow("200") << 200 << QStringLiteral("Текст обрезан до 200 символов");
    QTest::newRow("4096") << 4096 << QStringLiteral("Текст обрезан до 4\u00a0096 символов");
    QTest::newRow("21") << 21 << QStringLiteral("Текст обрезан до 21 символа");
    QTest::newRow("11") << 11 << QStringLiteral("Текст обрезан до 11 символов");
  }
  void notice() {
    QFETCH(int, limit);
    QFETCH(QString, text);
    QCOMPARE(InputBound::cutNotice(limit), text);
  }

  // Each way in, into a field that already holds text with the caret in its
  // middle: what is put in is cut to the room left and lands at the caret
  // (a drop where it is dropped, here the end).
  void everyWayIsBounded_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("piece");
    QTest::addColumn<QString>("result");
    QTest::addColumn<bool>("cut");
    for (const char* kind : {"edit", "input"}) {
      for (const char* way : {"paste key", "menu paste", "input method", "typing"}) {
        QTest::addRow("%s, %s, fits", kind, way) << kind << way << "xyz" << "abxyzcd" << false;
        QTest::addRow("%s, %s, cut", kind, way) << kind << way << "0123456789" << "ab012345cd" << (QString(way) != "typing");
        if (QString(way) != "typing")  // keys carry whole characters, not halves of one
          QTest::addRow("%s, %s, emoji", kind, way) << kind << way << kThumb.repeated(8) << "ab" + kThumb.repeated(6) + "cd"
                                                    << true;
      }
      if (QString(kind) == "edit")  // a TextInput takes no drops
        QTest::addRow("%s, drop, cut", kind) << kind << "drop" << "0123456789" << "abcd012345" << true;
    }
  }
  void everyWayIsBounded() {
    QFETCH(QString, kind);
    QFETCH(QString, way);
    QFETCH(QString, piece);
    QFETCH(QString, result);
    QFETCH(bool, cut);
    QQuickItem* f = field(kind);
    f->setProperty("text", QStringLiteral("abcd"));
    f->setProperty("cursorPosition", 2);
    f->forceActiveFocus();
    QTRY_VERIFY(f->hasActiveFocus());
    watch(f);
    QSignalSpy cuts(bound(kind), &InputBound::cut);
    put(kind, way, piece);
    QCOMPARE(text(kind), result);
    QVERIFY2(_longest <= result.size(), qPrintable(QString::number(_longest)));
    QCOMPARE(cuts.count() > 0, cut);
    if (cut) QCOMPARE(Overlays::instance()->snackText(), InputBound::cutNotice(10));
  }

  // A paste of ten megabytes reaches the field as ten characters; typing
  // into the full field changes nothing, a key after a selection does.
  void tenMegabytes_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("TextEdit") << "edit";
    QTest::newRow("TextInput") << "input";
  }
  void tenMegabytes() {
    QFETCH(QString, kind);
    QQuickItem* f = field(kind);
    f->forceActiveFocus();
    QTRY_VERIFY(f->hasActiveFocus());
    watch(f);
    put(kind, "paste key", QString(10 * 1024 * 1024, QLatin1Char('x')));
    QCOMPARE(text(kind), QString(10, 'x'));
    QCOMPARE(_longest, 10);
    put(kind, "typing", "y");
    QCOMPARE(text(kind), QString(10, 'x'));
    QMetaObject::invokeMethod(f, "select", Q_ARG(int, 9), Q_ARG(int, 10));
    put(kind, "typing", "y");
    QCOMPARE(text(kind), QString(9, 'x') + "y");
  }

  // A text set from code past the limit is cut at once.
  void setFromCode() {
    QQuickItem* f = field("edit");
    f->setProperty("text", QString(50, 'z'));
    QCOMPARE(text("edit"), QString(10, 'z'));
    bound("edit")->setLimit(4);
    QCOMPARE(text("edit"), QString(4, 'z'));
  }
};

QTEST_MAIN(TestInputBound)
#include "tst_input_bound.moc"
