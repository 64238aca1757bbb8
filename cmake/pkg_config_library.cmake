# corvane_pkg_config_library(<target> <module> <found_variable>)
# Makes the INTERFACE library <target> from the pkg-config module <module>
# where pkg-config finds it, and sets <found_variable> to what the configure
# says of it. On Windows it links the static libraries the module names in
# the cross build's prefix, with the libraries they need in turn.
function(corvane_pkg_config_library target module found_variable)
  find_package(PkgConfig QUIET)
  if(NOT PKG_CONFIG_FOUND)
    return()
  endif()
  string(TOUPPER "${module}_PC" found)
  # Asked again at every configure: the libraries may have been built anew.
  unset(__pkg_config_checked_${found} CACHE)
  pkg_check_modules(${found} QUIET ${module})
  if(NOT ${found}_FOUND)
    return()
  endif()
  if(WIN32)
    set(kind "${found}_STATIC")
    set(${found_variable} "${${found}_VERSION}, static, in ${${found}_PREFIX}" PARENT_SCOPE)
  else()
    set(kind "${found}")
    set(${found_variable} "${${found}_VERSION}" PARENT_SCOPE)
  endif()
  add_library(${target} INTERFACE)
  target_include_directories(${target} SYSTEM INTERFACE ${${kind}_INCLUDE_DIRS})
  target_link_directories(${target} INTERFACE ${${kind}_LIBRARY_DIRS})
  target_link_libraries(${target} INTERFACE ${${kind}_LIBRARIES})
endfunction()
