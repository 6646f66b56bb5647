#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>

#include "features/calls/application/call_controller.h"
#include "features/calls/application/call_state.h"

namespace zelvo {

// What the call overlay shows of the controller's state and what its
// controls call. Every text, icon and choice of the two faces is made here;
// the QML lays them out.
class CallScreenModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(zelvo::CallController* controller READ controller WRITE setController NOTIFY controllerChanged)
  Q_PROPERTY(QString phase READ phase NOTIFY changed)
  // "card" for dialing, ringing and ended; "active" for connecting and active;
  // empty while idle.
  Q_PROPERTY(QString face READ face NOTIFY changed)
  Q_PROPERTY(QString name READ name NOTIFY changed)
  Q_PROPERTY(QString initials READ initials NOTIFY changed)
  Q_PROPERTY(double peerIdNumber READ peerIdNumber NOTIFY changed)
  Q_PROPERTY(QString peerAvatar READ peerAvatar NOTIFY changed)
  Q_PROPERTY(bool incoming READ incoming NOTIFY changed)
  Q_PROPERTY(bool ended READ ended NOTIFY changed)
  Q_PROPERTY(QString statusLine READ statusLine NOTIFY changed)
  Q_PROPERTY(bool showsReason READ showsReason NOTIFY changed)
  Q_PROPERTY(QString reason READ reason NOTIFY changed)
  // The card's actions, left to right: {key, icon, label, color, breathing}.
  Q_PROPERTY(QVariantList cardActions READ cardActions NOTIFY changed)
  Q_PROPERTY(bool actionsSpread READ actionsSpread NOTIFY changed)
  // The active view's header: the timer once connected, else "Соединение…".
  Q_PROPERTY(bool showsTimer READ showsTimer NOTIFY changed)
  Q_PROPERTY(bool showsLocalPreview READ showsLocalPreview NOTIFY changed)
  Q_PROPERTY(bool localMirrored READ localMirrored NOTIFY changed)
  Q_PROPERTY(QString micIcon READ micIcon NOTIFY changed)
  Q_PROPERTY(bool micActive READ micActive NOTIFY changed)
  Q_PROPERTY(QString micTooltip READ micTooltip NOTIFY changed)
  Q_PROPERTY(bool showsCamera READ showsCamera NOTIFY changed)
  Q_PROPERTY(QString cameraIcon READ cameraIcon NOTIFY changed)
  Q_PROPERTY(bool cameraActive READ cameraOn NOTIFY changed)
  Q_PROPERTY(QString cameraTooltip READ cameraTooltip NOTIFY changed)
  Q_PROPERTY(bool showsScreen READ showsScreen NOTIFY changed)
  Q_PROPERTY(QString screenIcon READ screenIcon NOTIFY changed)
  Q_PROPERTY(bool screenActive READ screenActive NOTIFY changed)
  Q_PROPERTY(QString screenTooltip READ screenTooltip NOTIFY changed)
  Q_PROPERTY(QObject* remoteRenderer READ remoteRenderer NOTIFY renderersChanged)
  Q_PROPERTY(QObject* localRenderer READ localRenderer NOTIFY renderersChanged)
 public:
  explicit CallScreenModel(QObject* parent = nullptr);

  CallController* controller() const { return _controller; }
  void setController(CallController* controller);
  // The clock the timer reads; the system's when not set.
  void setClock(std::function<QDateTime()> now) { _now = std::move(now); }

  QString phase() const;
  QString face() const;
  QString name() const;
  QString initials() const { return initialsOf(_state.peerName); }
  double peerIdNumber() const { return double(_state.peerId.value_or(0)); }
  QString peerAvatar() const { return _state.peerAvatar.value_or(QString()); }
  bool incoming() const { return _state.phase == CallPhase::Ringing; }
  bool ended() const { return _state.phase == CallPhase::Ended; }
  QString statusLine() const;
  // Not when the reason only repeats the status line (a normal hang-up).
  bool showsReason() const;
  QString reason() const;
  QVariantList cardActions() const;
  bool actionsSpread() const { return incoming(); }
  bool showsTimer() const { return _state.phase == CallPhase::Active && _state.connectedAt.has_value(); }
  bool showsLocalPreview() const { return cameraOn(); }
  bool localMirrored() const { return !_state.sharingScreen; }
  bool cameraOn() const { return _state.hasLocalVideo && !_state.cameraOff; }
  QString micIcon() const;
  bool micActive() const { return !_state.muted; }
  QString micTooltip() const;
  bool showsCamera() const { return _state.phase == CallPhase::Active && !_state.sharingScreen; }
  QString cameraIcon() const;
  QString cameraTooltip() const;
  bool showsScreen() const { return _state.phase == CallPhase::Active; }
  QString screenIcon() const;
  bool screenActive() const { return !_state.sharingScreen; }
  QString screenTooltip() const;
  QObject* remoteRenderer() const { return _controller ? _controller->remoteRenderer() : nullptr; }
  QObject* localRenderer() const { return _controller ? _controller->localRenderer() : nullptr; }

  // The time since connection as the header shows it; empty before it.
  Q_INVOKABLE QString timerText() const;
  // The card's action of that key ("cancel", "decline", "audio", "accept", "close").
  Q_INVOKABLE void runAction(const QString& key);
  Q_INVOKABLE void toggleMute();
  Q_INVOKABLE void toggleCamera();
  Q_INVOKABLE void hangup();
  // The screen button: stops a running share and answers false, or answers
  // true when the picker is to be opened.
  Q_INVOKABLE bool screenButton();
  // The picker's answer; an empty id (dismissed) changes nothing.
  Q_INVOKABLE void shareSource(const QString& sourceId);

  // Each of the first two words' first user-perceived character, upper-cased;
  // "?" for an absent or blank name.
  static QString initialsOf(const std::optional<QString>& name);
  // Minutes and seconds under an hour (04:09), then hours unpadded (1:02:03).
  static QString elapsedText(qint64 elapsedMicroseconds);

 signals:
  void controllerChanged();
  void changed();
  // Another controller, or its renderers came with its first call.
  void renderersChanged();

 private:
  void _read();

  QPointer<CallController> _controller;
  CallState _state;
  std::function<QDateTime()> _now;
};

}  // namespace zelvo
