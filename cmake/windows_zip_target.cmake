# The Windows package, as a build target (the zip itself is packed by
# windows_zip_script.cmake): <build>/corvane2wav-<version>-win64.zip with the
# programs, the README and the licence, and those of the libraries linked in,
# built with every build. The programs link their runtimes and libraries
# statically, so unpacking the zip is the whole install.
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
  set(texts ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/user-guide.md ${PROJECT_SOURCE_DIR}/LICENSE)
  # libsndfile and the libraries it encodes with are linked in: the zip
  # names them and their versions (at the end of README.txt) and carries
  # their licences (licenses/<name>.txt), as packaging/windows/build-audio-libs
  # recorded them when it built them.
  set(libraries)
  set(record)
  if(TARGET corvane_sndfile)
    set(record ${CORVANE_WINDOWS_PREFIX}/share/corvane-audio-libs/libraries.tsv)
    if(NOT EXISTS ${record})
      message(FATAL_ERROR "The zip needs the names, versions and licences of the libraries linked in "
                          "(${record}): build libsndfile with packaging/windows/build-audio-libs")
    endif()
    file(STRINGS ${record} rows)
    foreach(row IN LISTS rows)
      string(REGEX REPLACE "\t.*" "" library "${row}")
      list(APPEND libraries ${library})
    endforeach()
  endif()
  # libcorvane2wav for programs of their own: the DLL, its import library,
  # the header and the example, in library/.
  set(library_files)
  set(library_targets)
  if(TARGET corvane2wav_lib)
    set(library_files $<TARGET_FILE:corvane2wav_lib> $<TARGET_LINKER_FILE:corvane2wav_lib>
        ${PROJECT_SOURCE_DIR}/src/lib/include/corvane2wav.h ${PROJECT_SOURCE_DIR}/examples/c/decode_recording.c)
    set(library_targets corvane2wav_lib)
  endif()
  # The watch as a scheduled task (the guide's recipe).
  set(scripts ${PROJECT_SOURCE_DIR}/packaging/windows/watch-install.cmd)
  set(script ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/windows_zip_script.cmake)
  add_custom_command(OUTPUT ${zip}
    COMMAND ${CMAKE_COMMAND} -DZIP=${zip} -DNAME=${name} -DSTAGE=${CMAKE_BINARY_DIR}/package
            "-DPROGRAMS=${programs}" "-DTEXTS=${texts}" -DLIBRARIES=${record} -DSTRIP=${CMAKE_STRIP}
            "-DLIBRARY_FILES=${library_files}" "-DSCRIPTS=${scripts}"
            -P ${script}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/package
    DEPENDS ${ARGN} ${library_targets} ${texts} ${scripts} ${record} ${script}
    COMMENT "Packing ${name}.zip"
    VERBATIM)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
  add_custom_target(windows-zip ALL DEPENDS ${zip})
  set_property(GLOBAL PROPERTY CORVANE_WINDOWS_ZIP ${zip})
  set_property(GLOBAL PROPERTY CORVANE_WINDOWS_ZIP_PROGRAMS ${ARGN})
  set_property(GLOBAL PROPERTY CORVANE_WINDOWS_ZIP_LIBRARIES ${libraries})
  if(library_targets)
    set_property(GLOBAL PROPERTY CORVANE_WINDOWS_ZIP_LIBRARY_FILES
                 corvane2wav.dll libcorvane2wav.dll.a corvane2wav.h decode_recording.c)
  endif()
endfunction()
