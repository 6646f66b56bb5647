/*
 * Declares the plug-in's registration function, exported with C linkage so that its name stays
 * unmangled.
 */
#pragma once

#include "plugin_export.h"

extern "C" ZELVO_PLUGIN_EXPORT void WebRtcPluginRegisterWithRegistrar(zelvo::engine::PluginRegistrar* registrar);
