#pragma once

class QQuickWindow;

namespace zelvo::engine {

// Picks Qt Quick's software renderer where the only OpenGL would be a
// software rasteriser (an X server without direct rendering: Xvfb, most
// remote displays). There llvmpipe costs far more start-up time and memory
// than the software renderer, and draws no better. A GPU, another platform,
// or a backend named in the environment keeps Qt's own choice.
// Call after the QGuiApplication exists and before the first Qt Quick window.
void chooseSceneGraphBackend();

// On X11, makes the server fill the window in its clear colour (when opaque)
// wherever it shows the window before a frame is drawn there.
void fillNativeBackground(QQuickWindow* window);

}  // namespace zelvo::engine
