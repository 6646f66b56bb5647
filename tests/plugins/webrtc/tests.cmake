# The media tests drive the real webrtcbin plug-in. Each seals itself into a
# network namespace holding only loopback and exits 77 (skipped) when it cannot.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ZELVO_TEST_GST REQUIRED IMPORTED_TARGET gstreamer-1.0)
foreach(t tst_webrtc_calls tst_webrtc_offers tst_webrtc_call_controllers tst_webrtc_group_calls tst_webrtc_browser_calls
          tst_webrtc_call_screens)
  if(TARGET ${t})
    target_link_libraries(${t} PRIVATE PkgConfig::ZELVO_TEST_GST)
    add_dependencies(${t} webrtc_plugin)
    set_tests_properties(${t} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
  endif()
endforeach()
# Every call screen in four looks, each state brought about on the stack.
if(TARGET tst_webrtc_call_screens)
  set_tests_properties(tst_webrtc_call_screens PROPERTIES TIMEOUT 900)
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
