# The keychain test drives the real plug-in, and asks D-Bus whether a Secret
# Service is there at all.
find_package(Qt6 REQUIRED COMPONENTS DBus)
target_link_libraries(tst_secure_storage_keychain PRIVATE secure_storage_plugin Qt6::DBus)
include(${CMAKE_CURRENT_LIST_DIR}/webrtc/tests.cmake)
# The file dialogs test drives the real plug-in's widget dialogs.
if(TARGET tst_file_dialogs_plugin)
  target_link_libraries(tst_file_dialogs_plugin PRIVATE Qt6::Widgets)
  add_dependencies(tst_file_dialogs_plugin file_dialogs_plugin)
endif()
