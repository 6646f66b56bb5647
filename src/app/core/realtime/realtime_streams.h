#pragma once

#include <QObject>
#include <optional>

#include "core/realtime/pusher_event.h"

namespace zelvo {

// Broadcast streams: a value reaches only the listeners connected when it is
// sent; nothing is kept for later ones. Once closed, nothing more is sent.
class RealtimeEventStream : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  void add(const PusherEvent& event) {
    if (!_closed) emit received(event);
  }
  void close() {
    if (_closed) return;
    _closed = true;
    emit closed();
  }
  bool isClosed() const { return _closed; }

 signals:
  void received(const zelvo::PusherEvent& event);
  void closed();

 private:
  bool _closed = false;
};

// Connection status: true while a connection is established. The last value
// is kept for watchers that start late (none yet means loading).
class RealtimeStatusStream : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  void add(bool connected) {
    if (_closed) return;
    _latest = connected;
    emit changed(connected);
  }
  void close() {
    if (_closed) return;
    _closed = true;
    emit closed();
  }
  bool isClosed() const { return _closed; }
  std::optional<bool> latest() const { return _latest; }

 signals:
  void changed(bool connected);
  void closed();

 private:
  bool _closed = false;
  std::optional<bool> _latest;
};

}  // namespace zelvo
