/*
 * Turns the call controller's state into the texts, icons and flags the overlay shows, and the
 * overlay's taps back into controller calls. _read() copies the state on each stateChanged and
 * emits changed(); the getters work from that copy, so the actions shown and those runAction()
 * allows agree. Renderers are the exception: they are asked of the controller directly and
 * announced by their own signal. With the controller set to null the state is idle and the actions
 * do nothing.
 */
#include "call_screen_model.h"
#include "core/util/initials.h"

#include <QVariantMap>

namespace zelvo {

namespace {
constexpr auto kRed = "#e5484d";
constexpr auto kGreen = "#2fb56a";
// Qt reads eight digits as #AARRGGBB, so the alpha comes first: 0x2e is 46 of 255.
constexpr auto kGlass = "#2effffff";  // white at 18 %

// Labels hold Cyrillic and must be decoded as UTF-8; the keys, icon names and colors are plain
// ASCII, for which Latin-1 is enough.
QVariantMap action(const char* key, const char* icon, const char* label, const char* color, bool breathing) {
  return {{"key", QString::fromLatin1(key)},
          {"icon", QString::fromLatin1(icon)},
          {"label", QString::fromUtf8(label)},
          {"color", QString::fromLatin1(color)},
          {"breathing", breathing}};
}
}  // namespace

CallScreenModel::CallScreenModel(QObject* parent) : QObject(parent) {}

void CallScreenModel::setController(CallController* controller) {
  if (controller == _controller) return;
  // Without this a replaced controller would go on triggering _read() and renderersChanged() here.
  if (_controller) _controller->disconnect(this);
  _controller = controller;
  if (_controller) {
    connect(_controller, &CallController::stateChanged, this, &CallScreenModel::_read);
    connect(_controller, &CallController::renderersChanged, this, &CallScreenModel::renderersChanged);
  }
  emit controllerChanged();
  emit renderersChanged();
  _read();
}

void CallScreenModel::_read() {
  _state = _controller ? _controller->state() : CallState::idle();
  emit changed();
}

QString CallScreenModel::phase() const {
  switch (_state.phase) {
    case CallPhase::Idle: return QStringLiteral("idle");
    case CallPhase::Dialing: return QStringLiteral("dialing");
    case CallPhase::Ringing: return QStringLiteral("ringing");
    case CallPhase::Connecting: return QStringLiteral("connecting");
    case CallPhase::Active: return QStringLiteral("active");
    case CallPhase::Ended: return QStringLiteral("ended");
  }
  return {};
}

// Connecting already has the active face, so the view stays put when the call becomes active; the
// default covers Dialing, Ringing and Ended.
QString CallScreenModel::face() const {
  switch (_state.phase) {
    case CallPhase::Idle: return {};
    case CallPhase::Connecting:
    case CallPhase::Active: return QStringLiteral("active");
    default: return QStringLiteral("card");
  }
}

// Trimming only decides whether there is a name: a blank or absent one gives the fallback, any
// other is shown untrimmed, cut to 200 UTF-16 units. A non-empty n also proves that peerName is
// set before it is dereferenced.
QString CallScreenModel::name() const {
  const QString n = _state.peerName.value_or(QString()).trimmed();
  return n.isEmpty() ? QStringLiteral("Звонок") : _state.peerName->left(200);
}

QString CallScreenModel::statusLine() const {
  switch (_state.phase) {
    case CallPhase::Dialing: return QStringLiteral("Звоним…");
    case CallPhase::Ringing:
      return _state.isVideo ? QStringLiteral("Входящий видеозвонок") : QStringLiteral("Входящий звонок");
    case CallPhase::Ended: return QStringLiteral("Звонок завершён");
    default: return {};
  }
}

// The reason is trimmed for the comparison, so the status text with stray spaces around it still
// counts as a repeat.
bool CallScreenModel::showsReason() const {
  return ended() && _state.endReason.has_value() && _state.endReason->trimmed() != statusLine();
}

QString CallScreenModel::reason() const {
  // Technical texts can be long; the box grows, but not without bound.
  return showsReason() ? _state.endReason->left(2000) : QString();
}

// The keys must match those runAction() tests, and each must be offered in the phase it is tested
// for there; otherwise the button does nothing.
QVariantList CallScreenModel::cardActions() const {
  switch (_state.phase) {
    case CallPhase::Dialing: return {action("cancel", "phone", "Отменить", kRed, false)};
    case CallPhase::Ringing:
      // A video call can be taken two ways: "audio" accepts it without video, "accept" with it.
      if (_state.isVideo)
        return {action("decline", "phone", "Отклонить", kRed, false),
                action("audio", "phone", "Аудио", kGreen, false), action("accept", "video", "Видео", kGreen, true)};
      return {action("decline", "phone", "Отклонить", kRed, false),
              action("accept", "phone", "Принять", kGreen, true)};
    case CallPhase::Ended: return {action("close", "x", "Закрыть", kGlass, false)};
    default: return {};
  }
}

QString CallScreenModel::micIcon() const { return _state.muted ? QStringLiteral("mic-off") : QStringLiteral("mic"); }
// The tooltip names what a press will do, so it is the opposite of the present state.
QString CallScreenModel::micTooltip() const {
  return _state.muted ? QStringLiteral("Включить микрофон") : QStringLiteral("Выключить микрофон");
}
QString CallScreenModel::cameraIcon() const { return cameraOn() ? QStringLiteral("video") : QStringLiteral("video-off"); }
QString CallScreenModel::cameraTooltip() const {
  return cameraOn() ? QStringLiteral("Выключить камеру") : QStringLiteral("Включить камеру");
}
QString CallScreenModel::screenIcon() const {
  return _state.sharingScreen ? QStringLiteral("screen-off") : QStringLiteral("screen");
}
QString CallScreenModel::screenTooltip() const {
  return _state.sharingScreen ? QStringLiteral("Остановить показ экрана") : QStringLiteral("Показать экран");
}

QString CallScreenModel::timerText() const {
  if (!_state.connectedAt) return {};
  const QDateTime now = _now ? _now() : QDateTime::currentDateTime();
  // elapsedText() takes microseconds, hence the factor 1000 on the millisecond difference.
  return elapsedText(_state.connectedAt->msecsTo(now) * 1000);
}

void CallScreenModel::runAction(const QString& key) {
  if (!_controller) return;
  // Each key acts only in the phase that shows it: a tap that lands as the
  // phase changes does nothing.
  const CallPhase p = _state.phase;
  // "audio" also needs a video call, as only that card offers it. "accept" passes on the call's
  // own kind: true for video, false for voice.
  if (key == QLatin1String("cancel") && p == CallPhase::Dialing) _controller->hangup();
  else if (key == QLatin1String("decline") && p == CallPhase::Ringing) _controller->decline();
  else if (key == QLatin1String("audio") && p == CallPhase::Ringing && _state.isVideo) _controller->accept(false);
  else if (key == QLatin1String("accept") && p == CallPhase::Ringing) _controller->accept(_state.isVideo);
  else if (key == QLatin1String("close") && p == CallPhase::Ended) _controller->dismissEnded();
}

void CallScreenModel::toggleMute() {
  if (_controller) _controller->toggleMute();
}

void CallScreenModel::toggleCamera() {
  // showsCamera() is false while the screen is shared, so the camera cannot be toggled during a
  // share or before the call is active.
  if (_controller && showsCamera()) _controller->toggleCamera();
}

// Unlike runAction(), this checks no phase: the controller gets the request whatever the state.
void CallScreenModel::hangup() {
  if (_controller) _controller->hangup();
}

// True only tells the QML to open its picker; the share itself starts later, in shareSource().
bool CallScreenModel::screenButton() {
  if (!_controller || !showsScreen()) return false;
  if (_state.sharingScreen) {
    _controller->stopScreenShare();
    return false;
  }
  return true;
}

void CallScreenModel::shareSource(const QString& sourceId) {
  // The phase is checked again because the call may have ended while the picker was open.
  if (!_controller || sourceId.isEmpty() || _state.phase != CallPhase::Active) return;
  _controller->startScreenShare(sourceId);
}

QString CallScreenModel::initialsOf(const std::optional<QString>& name) {
  return initials::of(name.value_or(QString()), initials::Words::FirstTwo);
}

QString CallScreenModel::elapsedText(qint64 us) {
  // A clock set back before the connection reads as the moment of it.
  if (us < 0) us = 0;
  // Whole seconds, rounded down: 249 gives 04:09, while 3723 gives 1 hour, 62 % 60 = 2 minutes and
  // 3 seconds, so 1:02:03.
  const qint64 seconds = us / 1000000;
  const qint64 hours = seconds / 3600;
  const QString mmss = QStringLiteral("%1:%2").arg((seconds / 60) % 60, 2, 10, QChar('0')).arg(seconds % 60, 2, 10, QChar('0'));
  return hours > 0 ? QStringLiteral("%1:%2").arg(hours).arg(mmss) : mmss;
}

}  // namespace zelvo
