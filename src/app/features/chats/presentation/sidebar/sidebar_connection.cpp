#include "features/chats/presentation/sidebar/sidebar_connection.h"

#include "app/app_context.h"
#include "core/realtime/realtime_service.h"

namespace zelvo {

SidebarConnectionState::SidebarConnectionState(QObject* parent) : QObject(parent) {
  AppContext* context = AppContext::instance();
  if (!context) return;
  _stream = &context->container().read(realtimeStatusProvider);
  _connected = isConnected(_stream->latest());
  connect(_stream, &RealtimeStatusStream::changed, this, [this](bool connected) { set(connected); });
}

void SidebarConnectionState::set(bool connected) {
  if (_connected == connected) return;
  _connected = connected;
  emit connectedChanged();
}

}  // namespace zelvo
