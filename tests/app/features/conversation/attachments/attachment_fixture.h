#pragma once

// A window with the overlay layer and the QML module, wired to the local
// service: pictures load through the engine's image factory with the
// signed-in user's token. A second service stands for a foreign origin and
// records what reaches it.
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "app/app_context.h"
#include "core/network/image_network_factory.h"
#include "core/providers/platform_providers.h"
#include "core/storage/token_storage.h"
#include "core/widgets/overlays/overlays.h"
#include "local_service/local_service.h"
#include "support/await_task.h"
#include "support/fake_secure_storage.h"
#include "support/quick_find.h"

namespace zelvo::test {

class AttachmentFixture {
 public:
  std::unique_ptr<local_service::LocalService> service;
  std::unique_ptr<local_service::LocalService> foreign;
  std::unique_ptr<QTemporaryDir> cacheDir;
  std::unique_ptr<ProviderContainer> container;
  std::unique_ptr<AppContext> context;
  std::unique_ptr<QQmlEngine> engine;
  std::unique_ptr<QQuickWindow> window;
  std::unique_ptr<QQuickItem> root;
  QQuickItem* content = nullptr;  // what show() made
  QString token;

  bool start() {
    QStandardPaths::setTestModeEnabled(true);
    service = std::make_unique<local_service::LocalService>();
    foreign = std::make_unique<local_service::LocalService>();
    if (!service->start() || !foreign->start()) return false;
    qputenv("ZELVO_API_BASE_URL", service->baseUrl().toUtf8());
    cacheDir = std::make_unique<QTemporaryDir>();
    container = std::make_unique<ProviderContainer>();
    container->overrideValue<platform::SecureStorage>(secureStorageProvider, std::make_shared<FakeSecureStorage>());
    TokenStorage& tokens = container->read(tokenStorageProvider);
    token = service->state().issueToken(1);
    if (!awaitTask(tokens.write(token)).ok()) return false;
    context = std::make_unique<AppContext>(container.get());
    AppContext::setInstance(context.get());
    engine = std::make_unique<QQmlEngine>();
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    auto* factory = new ImageNetworkFactory(tokens.cache(), QUrl(service->baseUrl()), cacheDir->path());
    engine->setNetworkAccessManagerFactory(factory);
    QObject::connect(engine.get(), &QObject::destroyed, [factory] { delete factory; });
    window = std::make_unique<QQuickWindow>();
    window->resize(800, 600);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get(), test::deadline(5000))) return false;
    QQmlComponent component(engine.get());
    component.setData("import QtQuick\nimport Zelvo\nItem {\n  anchors.fill: parent\n  Item { objectName: \"stage\"; "
                      "anchors.fill: parent }\n  OverlayHost { anchors.fill: parent }\n}\n",
                      QUrl(QStringLiteral("qrc:/test/AttachmentStage.qml")));
    root.reset(qobject_cast<QQuickItem*>(component.create()));
    if (!root) {
      qWarning() << component.errorString();
      return false;
    }
    root->setParentItem(window->contentItem());
    return true;
  }

  void stop() {
    // The overlay layer outlives one test: what is open goes before the host.
    Overlays::instance()->dismissAll();
    (void)QTest::qWaitFor([] { return Overlays::instance()->count() == 0; }, test::deadline(5000));
    delete content;
    content = nullptr;
    root.reset();
    window.reset();
    engine.reset();
    AppContext::setInstance(nullptr);
    context.reset();
    container.reset();
    foreign.reset();
    service.reset();
  }

  // Puts the QML item of body (with "import QtQuick" and "import Zelvo")
  // on the stage.
  QQuickItem* show(const QString& body) {
    delete content;
    QQmlComponent component(engine.get());
    component.setData(("import QtQuick\nimport Zelvo\n" + body).toUtf8(), QUrl(QStringLiteral("qrc:/test/Shown.qml")));
    content = qobject_cast<QQuickItem*>(component.create());
    if (!content) {
      qWarning() << component.errorString();
      return nullptr;
    }
    content->setParentItem(findItem(root.get(), QStringLiteral("stage")));
    return content;
  }

  QQuickItem* find(const QString& name) const { return findItem(root.get(), name); }

  // A media address on the service, or on the foreign origin.
  QString mediaUrl(const QString& key, bool onForeign = false) const {
    return (onForeign ? foreign : service)->baseUrl() + QStringLiteral("/media/files/") + key;
  }
};

}  // namespace zelvo::test
