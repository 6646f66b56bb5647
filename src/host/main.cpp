// The portable host: the same steps as the Windows host, without Win32.
#include <cstdio>
#include <string>
#include <vector>

#include "plugin_registrant.h"
#include "zelvo/engine/view_controller.h"

namespace {

constexpr int kOriginX = 10;
constexpr int kOriginY = 10;
constexpr int kWidth = 1280;
constexpr int kHeight = 720;

}  // namespace

int main(int argc, char** argv) {
  zelvo::engine::ProjectDescription project("data");

  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
  project.setEntrypointArguments(std::move(args));

  const double scale = zelvo::engine::dpiForPoint(kOriginX, kOriginY) / 96.0;
  zelvo::engine::ViewController controller(int(kWidth * scale), int(kHeight * scale), project);
  if (!controller.engine() || !controller.view()) return 1;
  controller.setPosition(int(kOriginX * scale), int(kOriginY * scale));

  zelvo::engine::Engine* engine = controller.engine();
  RegisterAllPlugins(engine);
  // Shown normally on the first rendered frame, whatever the application did before.
  engine->setNextFrameCallback([&controller] { controller.show(); });
  engine->forceRedraw();

  controller.scheduleAppStart();
  return controller.run();
}
