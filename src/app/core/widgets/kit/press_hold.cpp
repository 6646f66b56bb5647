#include "core/widgets/kit/press_hold.h"

#include <QGuiApplication>
#include <QStyleHints>

namespace zelvo {

PressHold::PressHold(QObject* parent) : QObject(parent) {
  _hold.setSingleShot(true);
  _grace.setSingleShot(true);
  _grace.setInterval(kGraceMs);
  // The hold timer only starts the grace one: a timer run late, after a
  // frame that held the loop, leaves the queued release its turn first.
  connect(&_hold, &QTimer::timeout, this, [this] { _grace.start(); });
  connect(&_grace, &QTimer::timeout, this, &PressHold::judge);
}

void PressHold::setHoldEnabled(bool enabled) {
  if (_holdEnabled == enabled) return;
  _holdEnabled = enabled;
  if (!enabled) {
    _hold.stop();
    _grace.stop();
  }
  emit holdEnabledChanged();
}

int PressHold::holdMs() const {
  return _holdMs >= 0 ? _holdMs : QGuiApplication::styleHints()->mousePressAndHoldInterval();
}

void PressHold::setHoldMs(int ms) {
  if (_holdMs == ms) return;
  _holdMs = ms;
  emit holdMsChanged();
}

void PressHold::setState(State state) {
  if (_state == state) return;
  const bool was = pressed();
  _state = state;
  if (was != pressed()) emit pressedChanged();
}

void PressHold::press() {
  _grace.stop();
  setState(State::Pressed);
  if (_holdEnabled) _hold.start(holdMs());
}

void PressHold::release(qreal heldSeconds) {
  _hold.stop();
  _grace.stop();
  if (_state != State::Pressed) {
    // A hold already reported takes its release with it.
    setState(State::Idle);
    return;
  }
  setState(State::Idle);
  if (_holdEnabled && heldSeconds * 1000 >= holdMs())
    emit longPressed();
  else
    emit tapped();
}

void PressHold::cancel() {
  _hold.stop();
  _grace.stop();
  setState(State::Idle);
}

void PressHold::judge() {
  if (_state != State::Pressed || !_holdEnabled) return;
  setState(State::Held);
  emit longPressed();
}

}  // namespace zelvo
