# The typeface and the icon set, copied from the npm packages into
# data/assets/fonts and data/assets/icons at build time.
set(ZELVO_NPM ${CMAKE_SOURCE_DIR}/third_party/npm/node_modules)
set(ZELVO_FONT_PACKAGE ${ZELVO_NPM}/@expo-google-fonts/instrument-sans)
set(ZELVO_TABLER ${ZELVO_NPM}/@tabler/icons/icons/outline)
set(ZELVO_ASSETS_OUT ${ZELVO_OUT}/data/assets)

set(font_outputs "")
set(font_inputs "")
foreach(face 400Regular 400Regular_Italic 500Medium 500Medium_Italic
             600SemiBold 600SemiBold_Italic 700Bold 700Bold_Italic)
  list(APPEND font_inputs ${ZELVO_FONT_PACKAGE}/${face}/InstrumentSans_${face}.ttf)
  list(APPEND font_outputs ${ZELVO_ASSETS_OUT}/fonts/InstrumentSans_${face}.ttf)
endforeach()
add_custom_command(
  OUTPUT ${font_outputs} ${ZELVO_ASSETS_OUT}/fonts/OFL.txt
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ZELVO_ASSETS_OUT}/fonts
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${font_inputs} ${ZELVO_ASSETS_OUT}/fonts
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${ZELVO_FONT_PACKAGE}/LICENSE_FONT ${ZELVO_ASSETS_OUT}/fonts/OFL.txt
  DEPENDS ${font_inputs}
  COMMENT "Copying the Instrument Sans faces")

# One table names every icon: "<our name> <tabler name>" per line.
set(ZELVO_ICON_MAP ${CMAKE_CURRENT_SOURCE_DIR}/assets/icon_map.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ZELVO_ICON_MAP})
file(STRINGS ${ZELVO_ICON_MAP} icon_lines REGEX "^[a-z]")
set(icon_commands "")
set(icon_outputs "")
set(icon_inputs "")
foreach(line ${icon_lines})
  string(REGEX MATCH "^([a-z0-9-]+)[ \t]+([a-z0-9-]+)" matched "${line}")
  if(NOT matched)
    message(FATAL_ERROR "icon_map.txt: cannot read \"${line}\"")
  endif()
  set(ours ${CMAKE_MATCH_1})
  set(theirs ${ZELVO_TABLER}/${CMAKE_MATCH_2}.svg)
  if(EXISTS ${ZELVO_TABLER} AND NOT EXISTS ${theirs})
    message(FATAL_ERROR "icon_map.txt: ${ours} names ${CMAKE_MATCH_2}, which @tabler/icons does not have")
  endif()
  list(APPEND icon_inputs ${theirs})
  list(APPEND icon_outputs ${ZELVO_ASSETS_OUT}/icons/${ours}.svg)
  list(APPEND icon_commands COMMAND ${CMAKE_COMMAND} -E copy_if_different ${theirs} ${ZELVO_ASSETS_OUT}/icons/${ours}.svg)
endforeach()
add_custom_command(
  OUTPUT ${icon_outputs}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ZELVO_ASSETS_OUT}/icons
  ${icon_commands}
  DEPENDS ${icon_inputs} ${ZELVO_ICON_MAP}
  COMMENT "Copying the icons")

add_custom_target(app_ui_assets ALL DEPENDS ${font_outputs} ${icon_outputs})
