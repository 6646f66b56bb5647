# The keychain test drives the real plug-in, and asks D-Bus whether a Secret
# Service is there at all.
find_package(Qt6 REQUIRED COMPONENTS DBus)
target_link_libraries(tst_secure_storage_keychain PRIVATE secure_storage_plugin Qt6::DBus)
include(${CMAKE_CURRENT_LIST_DIR}/webrtc/tests.cmake)
