# A build under sanitizers: -DZELVO_SANITIZE=address,undefined (or thread).
# Every target below the root takes the flags: the engine, the program, the
# plug-ins, app.so, the local service and the tests. Libraries that are not
# ours (Qt, GStreamer, mpv, QCoro) stay uninstrumented; their allocations still
# go through the sanitizer's allocator, so their leaks and overflows of our
# memory are seen.
set(ZELVO_SANITIZE "" CACHE STRING
  "Comma-separated sanitizers to build with (address,undefined or thread); empty for none")

if(ZELVO_SANITIZE)
  string(REPLACE "," ";" _zelvo_sanitizers "${ZELVO_SANITIZE}")
  if("thread" IN_LIST _zelvo_sanitizers AND "address" IN_LIST _zelvo_sanitizers)
    message(FATAL_ERROR "ZELVO_SANITIZE: thread and address do not go together")
  endif()
  add_compile_options(-fsanitize=${ZELVO_SANITIZE} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${ZELVO_SANITIZE})
  if("undefined" IN_LIST _zelvo_sanitizers)
    # Undefined behaviour fails the test that meets it instead of printing and going on.
    add_compile_options(-fno-sanitize-recover=undefined)
  endif()
  # Tests whose figures the sanitizer's runtime changes (resident memory under
  # ASan's quarantine) know it from this.
  if("address" IN_LIST _zelvo_sanitizers)
    add_compile_options(-DZELVO_SANITIZE_ADDRESS)
  endif()
  # Debug builds here compile at -O1 with line tables only: fast enough to run
  # the whole suite, still exact file:line in every report, and quicker to
  # compile and link than full debug information.
  set(CMAKE_CXX_FLAGS_DEBUG "-O1 -g1")
  message(STATUS "Sanitizers: ${ZELVO_SANITIZE}")
endif()

# Targets to leave uninstrumented (e.g. -DZELVO_SANITIZE_SKIP=app;zelvo_engine
# for a ThreadSanitizer run of the call stack alone): compiled as without
# sanitizers, so a RelWithDebInfo build of them comes from the compiler cache.
set(ZELVO_SANITIZE_SKIP "" CACHE STRING "Targets built without the sanitizers")
function(zelvo_apply_sanitize_skip)
  if(NOT ZELVO_SANITIZE)
    return()
  endif()
  foreach(t ${ZELVO_SANITIZE_SKIP})
    foreach(prop COMPILE_OPTIONS LINK_OPTIONS)
      get_target_property(opts ${t} ${prop})
      if(opts)
        list(REMOVE_ITEM opts -fsanitize=${ZELVO_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=undefined
          -DZELVO_SANITIZE_ADDRESS)
        set_target_properties(${t} PROPERTIES ${prop} "${opts}")
      endif()
    endforeach()
  endforeach()
endfunction()
