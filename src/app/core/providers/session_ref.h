#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <functional>

#include "core/providers/app_container.h"
#include "core/providers/provider_container.h"

namespace zelvo {

// A QML-facing object's view of one provider's value: read from the
// application's container on demand, never owned. When the session drops
// the value, the owner is told (after the drop has finished) and the next
// get() reads the new session's value.
template <class T>
class SessionRef {
 public:
  // attach runs for each value read (to connect its signals); onReplaced
  // when the held value has gone.
  SessionRef(QObject* owner, const Provider<T>& provider, std::function<void(T*)> attach,
             std::function<void()> onReplaced)
      : _owner(owner), _provider(&provider), _attach(std::move(attach)), _onReplaced(std::move(onReplaced)) {}
  ~SessionRef() { QObject::disconnect(_watch); }
  SessionRef(const SessionRef&) = delete;
  SessionRef& operator=(const SessionRef&) = delete;

  // Null when there is no application container.
  T* get() {
    if (_held) return _held;
    ProviderContainer* container = appContainer();
    if (!container) return nullptr;
    T* value = &container->read(*_provider);
    _held = value;
    QObject::disconnect(_watch);
    _watch = QObject::connect(value, &QObject::destroyed, _owner, [this] {
      _held = nullptr;
      QMetaObject::invokeMethod(
          _owner, [cb = _onReplaced] { if (cb) cb(); }, Qt::QueuedConnection);
    });
    if (_attach) _attach(value);
    return value;
  }

  T* held() const { return _held; }

 private:
  QObject* _owner;
  const Provider<T>* _provider;
  std::function<void(T*)> _attach;
  std::function<void()> _onReplaced;
  QPointer<T> _held;
  QMetaObject::Connection _watch;
};

}  // namespace zelvo
