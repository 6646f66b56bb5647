#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace zelvo {

// Curves and timings of the client's transitions, as the QML singleton
// "Motion". Transitions animate a linear value t from 0 to 1 (and back when
// closing); what the eye sees is computed here from t.
class Motion : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(int pageMs READ pageMs CONSTANT)
  Q_PROPERTY(qreal pageOffset READ pageOffset CONSTANT)
  Q_PROPERTY(int modalMs READ modalMs CONSTANT)
  Q_PROPERTY(int sheetCardMs READ sheetCardMs CONSTANT)
  Q_PROPERTY(int sheetInMs READ sheetInMs CONSTANT)
  Q_PROPERTY(int sheetOutMs READ sheetOutMs CONSTANT)
  Q_PROPERTY(int popoverMs READ popoverMs CONSTANT)
  Q_PROPERTY(int typingMs READ typingMs CONSTANT)
 public:
  static constexpr int kPageMs = 300;
  static constexpr double kPageOffset = 0.015;  // of the page's height
  static constexpr int kModalMs = 240;
  static constexpr int kSheetCardMs = 200;
  static constexpr int kSheetInMs = 320;
  static constexpr int kSheetOutMs = 200;
  static constexpr int kPopoverMs = 180;
  static constexpr int kTypingMs = 900;

  static double easeOutCubic(double t);
  static double easeInCubic(double t);
  // The classic "ease out" curve: cubic Bézier (0, 0) (0.58, 1).
  static double easeOut(double t);

  // Forwards ease-out cubic, backwards ease-in cubic, as pages, cards and
  // sheets use.
  static double entrance(double t, bool reversing) { return reversing ? easeInCubic(t) : easeOutCubic(t); }

  // The card of a modal: fades in, rises 3 % of its height and grows from 0.97.
  static double cardOpacity(double t, bool reversing) { return entrance(t, reversing); }
  static double cardOffset(double t, bool reversing, double height) {
    return 0.03 * height * (1 - entrance(t, reversing));
  }
  static double cardScale(double t, bool reversing) { return 0.97 + 0.03 * entrance(t, reversing); }

  // A page shown over the others: fades in while rising 1.5 % of its height.
  static double pageOpacity(double t, bool reversing) { return entrance(t, reversing); }
  static double pageShift(double t, bool reversing, double height) {
    return kPageOffset * height * (1 - entrance(t, reversing));
  }

  // A popover grows out of its anchor while opening and only fades while closing.
  static double popoverOpacity(double t, bool closing);
  static double popoverScale(double t, bool closing);

  // How far typing dot i (0..2) is lifted at the animation's value v, in px.
  static double typingLift(int index, double v);

  int pageMs() const { return kPageMs; }
  qreal pageOffset() const { return kPageOffset; }
  int modalMs() const { return kModalMs; }
  int sheetCardMs() const { return kSheetCardMs; }
  int sheetInMs() const { return kSheetInMs; }
  int sheetOutMs() const { return kSheetOutMs; }
  int popoverMs() const { return kPopoverMs; }
  int typingMs() const { return kTypingMs; }

  Q_INVOKABLE double entranceAt(double t, bool reversing) const { return entrance(t, reversing); }
  Q_INVOKABLE double cardOpacityAt(double t, bool reversing) const { return cardOpacity(t, reversing); }
  Q_INVOKABLE double cardOffsetAt(double t, bool reversing, double height) const {
    return cardOffset(t, reversing, height);
  }
  Q_INVOKABLE double cardScaleAt(double t, bool reversing) const { return cardScale(t, reversing); }
  Q_INVOKABLE double pageOpacityAt(double t, bool reversing) const { return pageOpacity(t, reversing); }
  Q_INVOKABLE double pageShiftAt(double t, bool reversing, double height) const {
    return pageShift(t, reversing, height);
  }
  Q_INVOKABLE double popoverOpacityAt(double t, bool closing) const { return popoverOpacity(t, closing); }
  Q_INVOKABLE double popoverScaleAt(double t, bool closing) const { return popoverScale(t, closing); }
  Q_INVOKABLE double typingLiftAt(int index, double v) const { return typingLift(index, v); }
};

}  // namespace zelvo
