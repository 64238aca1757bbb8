# The Debian packages of libcorvane2wav, made from the same CPack
# configuration as the program's package by packaging/library-packages
# (cpack with the components "library" and "development"), which gives
# libcorvane2wav1_<version>_<arch>.deb (the shared library) and
# libcorvane2wav-dev_<version>_<arch>.deb (header, link name, static
# library, corvane2wav.pc). A plain cpack run makes the program's package,
# which holds none of the library's files (component Unspecified only).
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};Unspecified;/")
set(CPACK_COMPONENTS_ALL Unspecified)

set(CPACK_COMPONENT_LIBRARY_DISPLAY_NAME "libcorvane2wav1")
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS library)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libcorvane2wav1)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_DEPENDS "") # what the library links, found by dpkg-shlibdeps
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libcorvane2wav-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SHLIBDEPS OFF) # a static library and a link name: nothing to run
set(CPACK_DEBIAN_LIBRARY_PACKAGE_GENERATE_SHLIBS ON)
string(CONCAT CPACK_COMPONENT_LIBRARY_DESCRIPTION
    "G.729A and G.723.1 decoders and call-recording reader (shared library)\n"
    "libcorvane2wav offers the decoders of Corvane2Wav to other programs through a\n"
    "C interface: a G.729 Annex A decoder identical to the ITU-T floating-point\n"
    "reference, a G.723.1 decoder (with the Annex A silence frames) bit-exact with\n"
    "the ITU-T reference, and a reader of RIFF/WAVE call recordings of either codec\n"
    "giving their 16-bit samples. MIT licence.")
string(CONCAT CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
    "G.729A and G.723.1 decoders and call-recording reader (development files)\n"
    "The header corvane2wav.h, the static library and the pkg-config file\n"
    "corvane2wav.pc of libcorvane2wav, for building programs that use it.")

# The licence in each package's documentation folder, as Debian has it.
if(EXISTS ${PROJECT_BINARY_DIR}/packaging/copyright)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/copyright
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libcorvane2wav1 COMPONENT library)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/copyright
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libcorvane2wav-dev COMPONENT development)
endif()
