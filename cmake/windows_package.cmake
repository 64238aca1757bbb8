# The Windows package: <build>/corvane2wav-<version>-win64.zip with the
# programs, the README and the licence, built with every build. The programs
# link their runtimes statically, so unpacking the zip is the whole install.
#
#   corvane_windows_zip(<program target>...)
function(corvane_windows_zip)
  if(NOT WIN32)
    return()
  endif()
  set(name corvane2wav-${PROJECT_VERSION}-win64)
  set(zip ${CMAKE_BINARY_DIR}/${name}.zip)
  set(programs)
  foreach(target IN LISTS ARGN)
    list(APPEND programs $<TARGET_FILE:${target}>)
  endforeach()
  set(texts ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE)
  set(script ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/windows_zip.cmake)
  add_custom_command(OUTPUT ${zip}
    COMMAND ${CMAKE_COMMAND} -DZIP=${zip} -DNAME=${name} -DSTAGE=${CMAKE_BINARY_DIR}/package
            "-DPROGRAMS=${programs}" "-DTEXTS=${texts}" -DSTRIP=${CMAKE_STRIP} -P ${script}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/package
    DEPENDS ${ARGN} ${texts} ${script}
    COMMENT "Packing ${name}.zip"
    VERBATIM)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
  add_custom_target(windows-zip ALL DEPENDS ${zip})
  set_property(GLOBAL PROPERTY CORVANE_WINDOWS_ZIP ${zip})
  set_property(GLOBAL PROPERTY CORVANE_WINDOWS_ZIP_PROGRAMS ${ARGN})
endfunction()
