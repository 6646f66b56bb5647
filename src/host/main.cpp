// The portable host: the same steps as the Windows host, without Win32.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#ifdef __linux__
#include <unistd.h>
#endif

#include "plugin_registrant.h"
#include "zelvo/engine/allocator.h"
#include "zelvo/engine/startup_trace.h"
#include "zelvo/engine/view_controller.h"

namespace {

constexpr int kOriginX = 10;
constexpr int kOriginY = 10;
constexpr int kWidth = 1280;
constexpr int kHeight = 720;

#ifdef __linux__
// With no session bus configured, libdbus starts one through the X server
// (dbus-launch), and the keyring daemon it activates asks for a new keyring
// password nobody asked for: seconds before the window shows, and helper
// processes that outlive the program. Such a desktop has no bus: the
// keychain and the desktop settings fail at once instead (so no token can
// be kept there, and signing in says so).
void keepSessionBusFromAutolaunching() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // libdbus finds the per-user bus there by itself.
  if (runtime && *runtime && access((std::string(runtime) + "/bus").c_str(), F_OK) == 0) return;
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}
#endif

}  // namespace

int main(int argc, char** argv) {
  zelvo::engine::limitAllocatorArenas();
  zelvo::engine::traceStartup("main");
#ifdef __linux__
  keepSessionBusFromAutolaunching();
#endif
  zelvo::engine::ProjectDescription project("data");

  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
  project.setEntrypointArguments(std::move(args));

  const double scale = zelvo::engine::dpiForPoint(kOriginX, kOriginY) / 96.0;
  zelvo::engine::ViewController controller(int(kWidth * scale), int(kHeight * scale), project);
  if (!controller.engine() || !controller.view()) return 1;
  controller.setPosition(int(kOriginX * scale), int(kOriginY * scale));

  zelvo::engine::Engine* engine = controller.engine();
  zelvo::engine::traceStartup("view controller done");
  RegisterAllPlugins(engine);
  zelvo::engine::traceStartup("plug-ins registered");
  // Shown normally on the first rendered frame, whatever the application did before.
  engine->setNextFrameCallback([&controller] { controller.show(); });
  engine->forceRedraw();

  controller.scheduleAppStart();
  return controller.run();
}
