#pragma once

#include <QString>
#include <memory>

class QQmlEngine;
class QQuickItem;
class QQuickWindow;

namespace zelvo {

class AppContext;
class ProviderContainer;

// Puts the root view into a window: the router's navigator inside the call
// overlay, and the services that follow the session.
class ZelvoApp {
 public:
  ZelvoApp(ProviderContainer& container, QQmlEngine* engine, QQuickWindow* window);
  ~ZelvoApp();

  // Creates the root item; false (with the reason) when it could not be built.
  bool start(QString* error = nullptr);
  QQuickItem* root() const { return _root; }

 private:
  ProviderContainer& _container;
  QQmlEngine* _engine;
  QQuickWindow* _window;
  std::unique_ptr<AppContext> _context;
  QQuickItem* _root = nullptr;
};

}  // namespace zelvo
