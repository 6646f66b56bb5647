/*
 * Seeds the dot from the stream's latest value, then follows its change signal; without a
 * container it stays at not connected.
 */
#include "features/chats/presentation/sidebar/sidebar_connection.h"

#include "core/providers/app_container.h"
#include "core/realtime/realtime_service.h"

namespace zelvo {

SidebarConnectionState::SidebarConnectionState(QObject* parent) : QObject(parent) {
  ProviderContainer* container = appContainer();
  if (!container) return;
  _stream = &container->read(realtimeStatusProvider);
  _connected = isConnected(_stream->latest());
  connect(_stream, &RealtimeStatusStream::changed, this, [this](bool connected) { set(connected); });
}

void SidebarConnectionState::set(bool connected) {
  // A repeated status emits nothing, so QML does not re-read the three properties.
  if (_connected == connected) return;
  _connected = connected;
  emit connectedChanged();
}

}  // namespace zelvo
