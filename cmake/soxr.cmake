# libsoxr resamples the outputs for --rate; without it (CORVANE_SOXR OFF, or
# AUTO where it is not found) the build refuses --rate and writes every
# output at its recording's own rate. Only the conversion layer's writing
# links it, through corvane_soxr.
#  - Linux: Debian's libsoxr-dev.
#  - Windows: the static libsoxr that packaging/windows/build-audio-libs
#    builds into the cross build's prefix (soxr.pc).
set(CORVANE_SOXR "AUTO" CACHE STRING "Resample outputs (--rate) with libsoxr: ON, OFF or AUTO (when libsoxr is found)")
if(NOT CORVANE_SOXR STREQUAL "OFF" AND NOT TARGET corvane_soxr)
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    unset(__pkg_config_checked_SOXR_PC CACHE)
    pkg_check_modules(SOXR_PC QUIET soxr)
  endif()
  if(SOXR_PC_FOUND)
    add_library(corvane_soxr INTERFACE)
    if(WIN32)
      set(soxr_found "${SOXR_PC_VERSION}, static, in ${SOXR_PC_PREFIX}")
      target_include_directories(corvane_soxr SYSTEM INTERFACE ${SOXR_PC_STATIC_INCLUDE_DIRS})
      target_link_directories(corvane_soxr INTERFACE ${SOXR_PC_STATIC_LIBRARY_DIRS})
      target_link_libraries(corvane_soxr INTERFACE ${SOXR_PC_STATIC_LIBRARIES})
    else()
      set(soxr_found "${SOXR_PC_VERSION}")
      target_include_directories(corvane_soxr SYSTEM INTERFACE ${SOXR_PC_INCLUDE_DIRS})
      target_link_directories(corvane_soxr INTERFACE ${SOXR_PC_LIBRARY_DIRS})
      target_link_libraries(corvane_soxr INTERFACE ${SOXR_PC_LIBRARIES})
    endif()
  endif()
  if(NOT TARGET corvane_soxr AND CORVANE_SOXR STREQUAL "ON")
    message(FATAL_ERROR "CORVANE_SOXR is ON, but libsoxr was not found")
  endif()
  if(TARGET corvane_soxr)
    message(STATUS "libsoxr: ${soxr_found} (--rate)")
  else()
    message(STATUS "Without libsoxr: no --rate")
  endif()
endif()
