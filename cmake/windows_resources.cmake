# Windows resources of the programs, compiled by windres into the .exe: the
# application icon (128), the application manifest (RT_MANIFEST 1) and the
# version record (1).
#
#   corvane_windows_resources(<target> DESCRIPTION <text> MANIFEST <file>)
#
# DESCRIPTION is the record's FileDescription (UTF-8, Chinese allowed);
# MANIFEST a file of src/resources/windows. Does nothing when not building for
# Windows.
#
# The icon, src/resources/windows/corvane2wav.ico, is committed: the cross
# build has no Qt to draw it. A Linux build with Qt draws it again with
#   cmake --build build/release --target windows-icon
# and the test windows.icon-file fails while the committed file differs from
# the drawing.

set(CORVANE_WINDOWS_RESOURCES_DIR ${CMAKE_CURRENT_LIST_DIR}/../src/resources/windows)
cmake_path(NORMAL_PATH CORVANE_WINDOWS_RESOURCES_DIR)
set(CORVANE_WINDOWS_ICON ${CORVANE_WINDOWS_RESOURCES_DIR}/corvane2wav.ico)
set(CORVANE_WINDOWS_ICON_SIZES 16 20 24 32 40 48 64 72 80 96 128 256)

if(WIN32)
  enable_language(RC)
endif()

function(corvane_windows_resources target)
  cmake_parse_arguments(ARG "" "DESCRIPTION;MANIFEST" "" ${ARGN})
  if(NOT ARG_DESCRIPTION OR NOT ARG_MANIFEST)
    message(FATAL_ERROR "corvane_windows_resources(${target}): DESCRIPTION and MANIFEST are needed")
  endif()
  if(NOT WIN32)
    return()
  endif()
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  set(CORVANE_RC_FILE_NAME ${name}.exe)
  set(CORVANE_RC_INTERNAL_NAME ${name})
  set(CORVANE_RC_DESCRIPTION "${ARG_DESCRIPTION}")
  set(CORVANE_RC_ICON ${CORVANE_WINDOWS_ICON})
  cmake_path(ABSOLUTE_PATH ARG_MANIFEST BASE_DIRECTORY ${CORVANE_WINDOWS_RESOURCES_DIR}
             NORMALIZE OUTPUT_VARIABLE CORVANE_RC_MANIFEST)
  # FILEVERSION wants four numbers.
  set(commas)
  foreach(part IN ITEMS MAJOR MINOR PATCH TWEAK)
    set(number ${PROJECT_VERSION_${part}})
    if(number STREQUAL "")
      set(number 0)
    endif()
    list(APPEND commas ${number})
  endforeach()
  list(JOIN commas "," CORVANE_RC_VERSION_COMMAS)

  set_property(TARGET ${target} PROPERTY CORVANE_FILE_DESCRIPTION "${ARG_DESCRIPTION}")

  set(rc ${CMAKE_BINARY_DIR}/resources/${target}.rc)
  configure_file(${CORVANE_WINDOWS_RESOURCES_DIR}/corvane2wav.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  # windres reads the icon and the manifest: a change to either rebuilds.
  set_source_files_properties(${rc} TARGET_DIRECTORY ${target}
                              PROPERTIES OBJECT_DEPENDS "${CORVANE_RC_ICON};${CORVANE_RC_MANIFEST}")
endfunction()

# Draws the icon file again (Linux, with Qt): after a change to the picture
# in src/app/icon/draw_icon.cpp, run it and commit the new file.
if(TARGET corvane_draw_icon)
  add_custom_target(windows-icon
    COMMAND corvane_draw_icon --ico ${CORVANE_WINDOWS_ICON} ${CORVANE_WINDOWS_ICON_SIZES}
    COMMENT "Drawing ${CORVANE_WINDOWS_ICON}"
    VERBATIM)
endif()
