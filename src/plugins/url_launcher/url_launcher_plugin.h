/*
 * Declares the launcher's registration function, exported under its unmangled C name.
 */
#pragma once

#include "plugin_export.h"

extern "C" ZELVO_PLUGIN_EXPORT void UrlLauncherPluginRegisterWithRegistrar(zelvo::engine::PluginRegistrar* registrar);
