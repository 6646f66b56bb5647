#pragma once

#include <QObject>
#include <QStringList>
#include <memory>

namespace zelvo::engine { class Engine; }
namespace zelvo::platform {
class SingleInstance;
class WindowManager;
}

namespace zelvo {

// The main window as a desktop program: one instance, its size and place,
// close-to-tray.
class DesktopWindowService : public QObject {
  Q_OBJECT
 public:
  static constexpr const char* kInstanceName = "zelvo_app";
  static constexpr const char* kWindowTitle = "Zelvo";

  explicit DesktopWindowService(zelvo::engine::Engine* engine, QObject* parent = nullptr);

  // False when another instance runs: the arguments went to it and this
  // process must end with code 0.
  bool init(const QStringList& arguments);

  void bringToFront();

 private:
  zelvo::engine::Engine* _engine;
  std::shared_ptr<zelvo::platform::SingleInstance> _instance;
  std::shared_ptr<zelvo::platform::WindowManager> _window;
};

}  // namespace zelvo
