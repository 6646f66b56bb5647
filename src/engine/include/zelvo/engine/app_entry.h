#pragma once

// The C entry point that data/app.so exports. The engine calls it once with
// the arguments that the host passed; it returns 0 when the application has
// started (a second instance ends the process inside it).
namespace zelvo::engine { class Engine; }

#define ZELVO_APP_ENTRY_SYMBOL "zelvo_app_main"
extern "C" {
typedef int (*ZelvoAppMainFn)(zelvo::engine::Engine* engine, int argc, const char* const* argv);
}
