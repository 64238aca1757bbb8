# libsndfile writes the compressed output formats and reads the other WAV
# encodings; without it (CORVANE_SNDFILE OFF, or AUTO where it is not found)
# only WAV is written and only G.729A and G.723.1 are read. Only the
# conversion layer's reading and writing link it, through corvane_sndfile.
#  - Linux: Debian's libsndfile1-dev, built with FLAC, Ogg Opus and MP3.
#  - Windows: the static libsndfile that packaging/windows/build-audio-libs
#    builds into the cross build's prefix; its pkg-config file names the
#    libraries it needs in turn (FLAC, Ogg, Vorbis, Opus, LAME, mpg123).
include(${CMAKE_CURRENT_LIST_DIR}/pkg_config_library.cmake)
if(NOT CORVANE_SNDFILE STREQUAL "OFF")
  if(WIN32)
    corvane_pkg_config_library(corvane_sndfile sndfile sndfile_found)
  else()
    find_path(SNDFILE_INCLUDE_DIR sndfile.h)
    find_library(SNDFILE_LIBRARY sndfile)
    if(SNDFILE_INCLUDE_DIR AND SNDFILE_LIBRARY)
      set(sndfile_found ${SNDFILE_LIBRARY})
      add_library(corvane_sndfile INTERFACE)
      target_include_directories(corvane_sndfile SYSTEM INTERFACE ${SNDFILE_INCLUDE_DIR})
      target_link_libraries(corvane_sndfile INTERFACE ${SNDFILE_LIBRARY})
    endif()
  endif()
  if(NOT TARGET corvane_sndfile AND CORVANE_SNDFILE STREQUAL "ON")
    message(FATAL_ERROR "CORVANE_SNDFILE is ON, but libsndfile was not found")
  endif()
endif()
if(TARGET corvane_sndfile)
  message(STATUS "libsndfile: ${sndfile_found} (FLAC, Opus and MP3 outputs)")
else()
  message(STATUS "Without libsndfile: WAV output only")
endif()

# corvane_wav_only_twin(<library>)
# The tests of a build without libsndfile (tests/cli, tests/convert) run in
# a build with it too, on <library>_wav_only: <library> as that build builds
# it, from the same sources with the same options, its libraries' own twins
# in place of those libraries, and without libsndfile. Call it before
# corvane_link_sndfile.
function(corvane_wav_only_twin library)
  if(NOT TARGET corvane_sndfile OR NOT CORVANE_BUILD_TESTS OR CMAKE_CROSSCOMPILING)
    return()
  endif()
  get_target_property(sources ${library} SOURCES)
  add_library(${library}_wav_only EXCLUDE_FROM_ALL ${sources})
  foreach(property IN ITEMS INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES COMPILE_DEFINITIONS
                            COMPILE_OPTIONS LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
    get_target_property(values ${library} ${property})
    if(NOT values)
      continue()
    endif()
    set(twin_values "")
    foreach(value IN LISTS values)
      if(value MATCHES "^\\$<LINK_ONLY:(.*)>$" AND TARGET "${CMAKE_MATCH_1}_wav_only")
        set(value "$<LINK_ONLY:${CMAKE_MATCH_1}_wav_only>")
      elseif(TARGET "${value}_wav_only")
        set(value "${value}_wav_only")
      endif()
      list(APPEND twin_values "${value}")
    endforeach()
    set_property(TARGET ${library}_wav_only PROPERTY ${property} ${twin_values})
  endforeach()
endfunction()

# corvane_link_sndfile(<library>): <library> reads or writes through
# libsndfile where the build has it (CORVANE_HAVE_SNDFILE), and gets its
# twin without it for the tests.
function(corvane_link_sndfile library)
  corvane_wav_only_twin(${library})
  if(TARGET corvane_sndfile)
    target_link_libraries(${library} PRIVATE corvane_sndfile)
    target_compile_definitions(${library} PRIVATE CORVANE_HAVE_SNDFILE)
  endif()
endfunction()
