#pragma once

#include <QObject>

#include "core/models/user.h"
#include "core/providers/provider_container.h"
#include "features/calls/application/call_state.h"

namespace zelvo {

// The one-to-one call. Stays idle until calls are placed or answered.
class CallController : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool active READ isActive NOTIFY activeChanged)
 public:
  explicit CallController(QObject* parent = nullptr) : QObject(parent) {}

  const CallState& state() const { return _state; }
  bool isActive() const { return _state.phase != CallPhase::Idle; }
  // Places a call to peer; stays idle until calls are placed.
  void startCall(const User& peer, bool video) {
    Q_UNUSED(peer);
    Q_UNUSED(video);
  }
  void setState(CallState state) {
    const bool wasActive = isActive();
    _state = state;
    emit stateChanged();
    if (wasActive != isActive()) emit activeChanged();
  }

 signals:
  void stateChanged();
  void activeChanged();

 private:
  CallState _state;
};

extern const Provider<CallController> callControllerProvider;

}  // namespace zelvo
