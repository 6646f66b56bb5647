#pragma once

#include <QString>

#include "plugin_registrant.h"
#include "zelvo/engine/view_controller.h"

namespace zelvo::test {

// The built program's view (its data folder under ZELVO_OUT) with every
// plug-in registered, as the host sets it up before the application starts.
struct ProgramView {
  explicit ProgramView(int width = 1280, int height = 720)
      : project((qEnvironmentVariable("ZELVO_OUT") + QStringLiteral("/data")).toStdString()),
        controller(width, height, project),
        engine(controller.engine()) {
    if (engine) RegisterAllPlugins(engine);
  }

  engine::ProjectDescription project;
  engine::ViewController controller;
  engine::Engine* engine;
};

}  // namespace zelvo::test
