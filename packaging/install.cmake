# Installing on Linux, and the Debian package.
#   cmake --install build/release [--prefix DIR]  (default /usr/local)
#   cpack --config build/release/CPackConfig.cmake -B build/package
# bin/corvane2wav and, when the dialog is built, bin/corvane2wav-gui with its
# desktop entry and the icon drawn at build time; the manual page; the README
# and the licence under share/doc/corvane2wav.
include(GNUInstallDirs)

install(TARGETS corvane2wav RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Manual pages are installed compressed, as Debian has them.
set(corvane_man_page ${PROJECT_SOURCE_DIR}/docs/corvane2wav.1)
find_program(CORVANE_GZIP gzip)
if(CORVANE_GZIP)
  set(corvane_man_gz ${PROJECT_BINARY_DIR}/docs/corvane2wav.1.gz)
  add_custom_command(
    OUTPUT ${corvane_man_gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/docs
    COMMAND sh -c "'${CORVANE_GZIP}' -9 -n -c '${corvane_man_page}' > '${corvane_man_gz}'"
    DEPENDS ${corvane_man_page}
    COMMENT "Compressing the manual page"
    VERBATIM)
  add_custom_target(corvane_man_page ALL DEPENDS ${corvane_man_gz})
  install(FILES ${corvane_man_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  install(FILES ${corvane_man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

if(TARGET corvane2wav-gui)
  install(TARGETS corvane2wav-gui RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/corvane2wav.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  # The icon as drawn for the dialog, in the sizes the hicolor theme has
  # folders for.
  get_directory_property(corvane_icon_dir DIRECTORY ${PROJECT_SOURCE_DIR}/src/app DEFINITION CORVANE_ICON_DIR)
  get_directory_property(corvane_icon_sizes DIRECTORY ${PROJECT_SOURCE_DIR}/src/app DEFINITION CORVANE_ICON_SIZES)
  set(hicolor_sizes 16 22 24 32 36 48 64 72 96 128 192 256 512)
  foreach(size IN LISTS corvane_icon_sizes)
    if(size IN_LIST hicolor_sizes)
      install(FILES ${corvane_icon_dir}/corvane2wav-${size}.png
              DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
              RENAME corvane2wav.png)
    endif()
  endforeach()
endif()

set(corvane_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/corvane2wav)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/user-guide.md DESTINATION ${corvane_doc_dir})
if(EXISTS ${PROJECT_SOURCE_DIR}/LICENSE)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${corvane_doc_dir})
  # Debian's copyright file, in its machine-readable form: the licence text
  # indented by one space, empty lines as " .".
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE corvane_licence)
  string(STRIP "${corvane_licence}" corvane_licence)
  string(REPLACE "\n\n" "\n.\n" corvane_licence "${corvane_licence}")
  string(REPLACE "\n" "\n " corvane_licence "${corvane_licence}")
  file(WRITE ${PROJECT_BINARY_DIR}/packaging/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Corvane2Wav

Files: *
Copyright: 2026 the Corvane2Wav developers
License: Expat
 ${corvane_licence}
")
  install(FILES ${PROJECT_BINARY_DIR}/packaging/copyright DESTINATION ${corvane_doc_dir})
endif()

# The nightly run as a systemd service: the service and its timer, the user
# it runs as (systemd-sysusers), and its settings in /etc/default, a
# configuration file of the package (packaging/systemd/check-units checks
# them). The package's scripts make the user; the timer is left for the
# administrator to enable.
set(corvane_systemd ${PROJECT_SOURCE_DIR}/packaging/systemd)
install(FILES ${corvane_systemd}/corvane2wav-nightly.service ${corvane_systemd}/corvane2wav-nightly.timer
        DESTINATION lib/systemd/system)
install(FILES ${corvane_systemd}/corvane2wav.sysusers DESTINATION lib/sysusers.d RENAME corvane2wav.conf)
install(FILES ${corvane_systemd}/corvane2wav.default DESTINATION /etc/default RENAME corvane2wav)
# The watch of a recorder as a service: an instance per configuration in
# /etc/corvane2wav/NAME.conf, of which the package gives an example.
install(FILES ${corvane_systemd}/corvane2wav-watch@.service DESTINATION lib/systemd/system)
install(FILES ${corvane_systemd}/corvane2wav-watch.conf DESTINATION /etc/corvane2wav RENAME watch.conf.example)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/debian/conffiles
    ${PROJECT_SOURCE_DIR}/packaging/debian/postinst ${PROJECT_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# The .deb: corvane2wav_<version>_<arch>.deb. dpkg-shlibdeps finds the
# libraries the programs link (the C++ runtime, Qt, libsndfile); the dialog
# also needs a CJK font for its Chinese texts and Qt's own Chinese
# translation, which no library link shows.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvane2wav)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Corvane2Wav")
set(CPACK_PACKAGE_CONTACT "Corvane2Wav developers <corvane2wav@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert G.729A and G.723.1 call recordings into WAV files")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Corvane2Wav turns folders of telephone call recordings (RIFF/WAVE files with\n"
    "G.729 Annex A or G.723.1 speech, one or two channels) into standard WAV files:\n"
    "16-bit PCM, G.711 A-law or G.711 mu-law. It carries its own decoders.\n"
    "corvane2wav is the command line for batch work; corvane2wav-gui is a small\n"
    "dialog with a Chinese user interface.")
set(CPACK_PACKAGE_HOMEPAGE_URL ${CORVANE_DOWNLOAD_URL})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsndfile1")
if(TARGET corvane2wav-gui)
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", fonts-noto-cjk, qt6-translations-l10n")
endif()
# The library's two packages, from the same configuration.
include(${PROJECT_SOURCE_DIR}/packaging/library-packages.cmake)
include(CPack)
