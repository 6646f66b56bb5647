# The media tests drive the real webrtcbin plug-in. Each seals itself into a
# network namespace holding only loopback and exits 77 (skipped) when it cannot.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ZELVO_TEST_GST REQUIRED IMPORTED_TARGET gstreamer-1.0)
# Under AddressSanitizer these programs leave out GLib's first quark block
# (see tests/sanitizers/lsan_gstreamer.supp), which needs the slow unwinding
# that reaches its constructor's caller.
set(ZELVO_GST_SANITIZER_ENVIRONMENT "")
if(ZELVO_SANITIZE MATCHES "address")
  set(ZELVO_GST_SANITIZER_ENVIRONMENT "ASAN_OPTIONS=string_append::fast_unwind_on_malloc=0"
    "LSAN_OPTIONS=string_append::suppressions=${CMAKE_SOURCE_DIR}/tests/sanitizers/lsan_gstreamer.supp")
endif()
foreach(t ${ZELVO_GST_TESTS})
  if(TARGET ${t})
    target_link_libraries(${t} PRIVATE PkgConfig::ZELVO_TEST_GST)
    add_dependencies(${t} webrtc_plugin)
    if(NOT t IN_LIST ZELVO_TESTS_BY_FUNCTION)
      set_tests_properties(${t} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
      set_property(TEST ${t} APPEND PROPERTY ENVIRONMENT_MODIFICATION ${ZELVO_GST_SANITIZER_ENVIRONMENT})
    endif()
  endif()
endforeach()
# Every call screen in four looks, each state brought about on the stack: a
# test per function and look, run side by side.
if(TARGET tst_webrtc_call_screens)
  set(parts "firstCallIsIncomingVideo")
  foreach(look "light wide" "dark wide" "light narrow" "dark narrow")
    list(APPEND parts "oneToOne:${look}" "groupCall:${look}")
  endforeach()
  foreach(part ${parts})
    string(REGEX REPLACE "[: ]" "_" suffix "${part}")
    add_test(NAME tst_webrtc_call_screens_${suffix}
      COMMAND ${ZELVO_TEST_LAUNCHER} $<TARGET_FILE:tst_webrtc_call_screens> "${part}")
    set_tests_properties(tst_webrtc_call_screens_${suffix} PROPERTIES
      SKIP_RETURN_CODE 77 TIMEOUT 300 ENVIRONMENT "${ZELVO_TEST_ENVIRONMENT}")
    set_property(TEST tst_webrtc_call_screens_${suffix} APPEND PROPERTY ENVIRONMENT_MODIFICATION
      ${ZELVO_GST_SANITIZER_ENVIRONMENT})
  endforeach()
endif()
# The converters are plain code: compiled into their test.
if(TARGET tst_webrtc_converters)
  target_sources(tst_webrtc_converters PRIVATE ${CMAKE_SOURCE_DIR}/src/plugins/webrtc/ice_servers.cpp
    ${CMAKE_SOURCE_DIR}/src/plugins/webrtc/sdp_offer.cpp)
  target_include_directories(tst_webrtc_converters PRIVATE ${CMAKE_SOURCE_DIR}/src/plugins)
endif()
# Calls against a headless Chromium (tools/browser_peer); skipped without one on PATH.
if(TARGET tst_webrtc_browser_calls)
  set_tests_properties(tst_webrtc_browser_calls PROPERTIES LABELS "browser;webrtc" TIMEOUT 180)
endif()
