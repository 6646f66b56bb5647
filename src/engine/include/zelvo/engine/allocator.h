#pragma once

// The C library's allocator, held to the memory the program uses. glibc only:
// elsewhere both do nothing.
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace zelvo::engine {

// glibc gives threads that allocate at once arenas of their own, up to eight
// per core, and a thread's arena keeps the top of its heap resident up to
// twice the largest block it has freed (a VP8 encoder frees 7 MB at 640x480);
// releaseFreedMemory() cannot reach those tops. Every call starts its media
// threads afresh on whichever arenas are free, so call after call another
// arena grew to that size: 20 MB or more per call. With the one arena, freed
// memory is all where it can be given back; the lock waits and the CPU a call
// takes measured no different. Called first thing, before any thread starts.
inline void limitAllocatorArenas() {
#ifdef __GLIBC__
  mallopt(M_ARENA_MAX, 1);
#endif
}

// Hands the pages of freed blocks back to the system: a call's media frees
// tens of megabytes at once when it ends.
inline void releaseFreedMemory() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

}  // namespace zelvo::engine
