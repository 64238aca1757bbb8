# libsoxr resamples the outputs for --rate; without it (CORVANE_SOXR OFF, or
# AUTO where it is not found) the build refuses --rate and writes every
# output at its recording's own rate. Only the conversion layer's writing
# links it, through corvane_soxr.
#  - Linux: Debian's libsoxr-dev.
#  - Windows: the static libsoxr that packaging/windows/build-audio-libs
#    builds into the cross build's prefix (soxr.pc).
set(CORVANE_SOXR "AUTO" CACHE STRING "Resample outputs (--rate) with libsoxr: ON, OFF or AUTO (when libsoxr is found)")
if(NOT CORVANE_SOXR STREQUAL "OFF" AND NOT TARGET corvane_soxr)
  include(${CMAKE_CURRENT_LIST_DIR}/pkg_config_library.cmake)
  corvane_pkg_config_library(corvane_soxr soxr soxr_found)
  if(NOT TARGET corvane_soxr AND CORVANE_SOXR STREQUAL "ON")
    message(FATAL_ERROR "CORVANE_SOXR is ON, but libsoxr was not found")
  endif()
  if(TARGET corvane_soxr)
    message(STATUS "libsoxr: ${soxr_found} (--rate)")
  else()
    message(STATUS "Without libsoxr: no --rate")
  endif()
endif()
