#pragma once

namespace zelvo::engine { class PluginRegistrar; }

// Linked into the program, not exported.
void FirebaseCorePluginRegisterWithRegistrar(zelvo::engine::PluginRegistrar* registrar);
