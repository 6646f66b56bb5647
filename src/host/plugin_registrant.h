#pragma once

namespace zelvo::engine { class Engine; }

// Registers the native plug-ins with the engine, in their fixed order.
void RegisterAllPlugins(zelvo::engine::Engine* engine);
