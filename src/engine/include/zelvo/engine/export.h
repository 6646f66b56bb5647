/*
 * Makes marked symbols cross library borders; on Windows, ZELVO_ENGINE_BUILD selects export over
 * import.
 */
#pragma once

#if defined(_WIN32)
#  if defined(ZELVO_ENGINE_BUILD)
#    define ZELVO_ENGINE_EXPORT __declspec(dllexport)
#  else
#    define ZELVO_ENGINE_EXPORT __declspec(dllimport)
#  endif
#else
#  define ZELVO_ENGINE_EXPORT __attribute__((visibility("default")))
#endif
