#include "app/zelvo_app.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include "app/app_context.h"
#include "core/network/image_network_factory.h"
#include "core/realtime/realtime_service.h"
#include "app/theme_binding.h"

namespace zelvo {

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

void ZelvoApp::openConversation(qint64 conversationId) {
  Router& router = _container.read(routerProvider);
  router.go(QStringLiteral("/chats"));
  router.push(QStringLiteral("/chats/") + QString::number(conversationId));
}

}  // namespace zelvo
