#include "app/zelvo_app.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include "app/app_context.h"
#include "core/desktop/desktop_window_service.h"
#include "core/network/image_network_factory.h"
#include "core/push/push_service.h"
#include "core/realtime/realtime_service.h"
#include "core/theme/theme_binding.h"
#include "features/auth/application/realtime_connection.h"
#include "features/calls/application/call_attention.h"
#include "features/calls/application/call_controller.h"
#include "features/calls/application/call_ringtone.h"
#include "features/chats/application/open_conversation.h"

namespace zelvo {

namespace {

// The call controller takes answers from the incoming-call screen once it has
// a handler for them; nothing delivers such answers on this platform anyway.
template <class Calls>
void passToCallController(Calls& calls, const CallKitEvent& event) {
  if constexpr (requires { calls.onCallKitAction(event); }) calls.onCallKitAction(event);
}

}  // namespace

ZelvoApp::ZelvoApp(ProviderContainer& container, QQmlEngine* engine, QQuickWindow* window)
    : _container(container), _engine(engine), _window(window) {}

ZelvoApp::~ZelvoApp() {
  delete _root;
  if (AppContext::instance() == _context.get()) AppContext::setInstance(nullptr);
}

bool ZelvoApp::start(QString* error) {
  _context = std::make_unique<AppContext>(&_container);
  AppContext::setInstance(_context.get());
  // Creating the router creates the session controller, which starts the restore.
  _container.read(routerProvider);
  // From here on the realtime connection follows the session.
  _container.read(realtimeConnectionProvider);
  // No push service is connected here; watched so that it lives for the run.
  _container.read(pushConnectionProvider);
  // A ringing call brings the window to the front.
  _container.read(desktopCallAttentionProvider);
  // The ring tones follow the call's phase from the first frame on.
  _container.read(callRingtoneProvider);
  CallController& calls = _container.read(callControllerProvider);
  _container.read(pushServiceProvider)
      .setCallbacks([this](qint64 id) { openConversationById(_container, id, _window ? _window->width() : 0); },
                    [&calls](const CallKitEvent& event) { passToCallController(calls, event); });
  bindThemeMode(_container, _window);

  _engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
  ImageNetworkFactory::install(_engine, _container);
  QQmlComponent component(_engine, QUrl(QStringLiteral("qrc:/qt/qml/Zelvo/app/ZelvoApp.qml")));
  QObject* object = component.create();
  _root = qobject_cast<QQuickItem*>(object);
  if (!_root) {
    if (error) *error = component.errorString();
    delete object;
    return false;
  }
  _root->setParentItem(_window->contentItem());
  _root->setSize(_window->contentItem()->size());
  QObject::connect(_window->contentItem(), &QQuickItem::widthChanged, _root,
                   [this] { _root->setWidth(_window->contentItem()->width()); });
  QObject::connect(_window->contentItem(), &QQuickItem::heightChanged, _root,
                   [this] { _root->setHeight(_window->contentItem()->height()); });
  return true;
}

}  // namespace zelvo
