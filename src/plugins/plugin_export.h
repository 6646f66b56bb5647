/*
 * Makes a plug-in's marked functions visible outside its shared library.
 */
#pragma once

#if defined(_WIN32)
#  define ZELVO_PLUGIN_EXPORT __declspec(dllexport)
#else
#  define ZELVO_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

namespace zelvo::engine { class PluginRegistrar; }
