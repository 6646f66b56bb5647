#pragma once

#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

// Tells a tap from a long press the way a busy machine needs it. A frame can
// hold the loop past the hold time while the release already waits in the
// queue: the hold is judged a moment after its time, so that release is
// still a tap. And a press can wait behind a frame while the button is held
// all along: a release whose event says the button was down longer than the
// hold time is a long press, even if no timer had run meanwhile.
class PressHold : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // False: every release is a tap, however long the hold.
  Q_PROPERTY(bool holdEnabled READ holdEnabled WRITE setHoldEnabled NOTIFY holdEnabledChanged)
  // The hold time in milliseconds; the platform's press-and-hold time unless set.
  Q_PROPERTY(int holdMs READ holdMs WRITE setHoldMs NOTIFY holdMsChanged)
  Q_PROPERTY(bool pressed READ pressed NOTIFY pressedChanged)
 public:
  // How long after the hold time a press is judged: room for a release
  // already queued behind the frame that held the loop up.
  static constexpr int kGraceMs = 50;

  explicit PressHold(QObject* parent = nullptr);

  bool holdEnabled() const { return _holdEnabled; }
  void setHoldEnabled(bool enabled);
  int holdMs() const;
  void setHoldMs(int ms);
  bool pressed() const { return _state == State::Pressed; }

  Q_INVOKABLE void press();
  // heldSeconds: how long the release's event says the button was down
  // (an event point's timeHeld).
  Q_INVOKABLE void release(qreal heldSeconds);
  // The press went elsewhere (a drag, a release outside): nothing happened.
  Q_INVOKABLE void cancel();

 signals:
  void tapped();
  void longPressed();
  void holdEnabledChanged();
  void holdMsChanged();
  void pressedChanged();

 private:
  enum class State { Idle, Pressed, Held };
  void setState(State state);
  void judge();

  State _state = State::Idle;
  bool _holdEnabled = true;
  int _holdMs = -1;
  QTimer _hold;
  QTimer _grace;
};

}  // namespace zelvo
