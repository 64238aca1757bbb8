# The script (cmake -P) that the target of windows_zip_target.cmake runs:
# puts the Windows programs and the texts for their users into one zip, all
# under one folder NAME:
#   cmake -DZIP=<file.zip> -DNAME=<folder> -DSTAGE=<work folder>
#         -DPROGRAMS=<a.exe;b.exe> -DTEXTS=<README.md;LICENSE> [-DSTRIP=<strip>]
#         [-DLIBRARIES=<libraries.tsv>] [-DLIBRARY_FILES=<files>] -P windows_zip_script.cmake
# The programs go in without their symbols (STRIP), half the size.
# Each text goes in as <name>.txt with CRLF line ends and a UTF-8 byte-order
# mark, so that every Notepad shows its lines and reads its Chinese as UTF-8
# (older ones would take it for the ANSI code page).
# LIBRARIES is the record of the libraries linked into the programs that
# packaging/windows/build-audio-libs writes (a line per Debian source
# package: name, version, licence; their licence texts in licenses/ beside
# it): README.txt ends with a section naming them, and each licence goes in
# as licenses/<name>.txt.
cmake_minimum_required(VERSION 3.22)
foreach(variable IN ITEMS ZIP NAME STAGE PROGRAMS TEXTS)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "windows_zip_script.cmake: ${variable} is not set")
  endif()
endforeach()

set(folder ${STAGE}/${NAME})
file(REMOVE_RECURSE ${folder})
file(MAKE_DIRECTORY ${folder})
foreach(program IN LISTS PROGRAMS)
  file(COPY ${program} DESTINATION ${folder})
  if(STRIP)
    cmake_path(GET program FILENAME file_name)
    execute_process(COMMAND ${STRIP} --strip-unneeded ${folder}/${file_name} COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
# LIBRARY_FILES (libcorvane2wav's DLL, import library, header, example) go
# into library/, the DLL without its symbols.
foreach(file IN LISTS LIBRARY_FILES)
  file(COPY ${file} DESTINATION ${folder}/library)
  cmake_path(GET file FILENAME file_name)
  if(STRIP AND file_name MATCHES "\\.dll$")
    execute_process(COMMAND ${STRIP} --strip-unneeded ${folder}/library/${file_name} COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
string(ASCII 239 187 191 byte_order_mark)
function(write_text destination text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${destination} "${byte_order_mark}${text}")
endfunction()

set(libraries_section)
if(LIBRARIES)
  cmake_path(GET LIBRARIES PARENT_PATH record)
  file(STRINGS ${LIBRARIES} rows)
  set(table)
  set(commands)
  foreach(row IN LISTS rows)
    string(REPLACE "\t" ";" fields "${row}")
    list(GET fields 0 library)
    list(GET fields 1 version)
    list(GET fields 2 licence)
    string(APPEND table "| ${library} | ${version} | ${licence} | licenses/${library}.txt |\n")
    string(APPEND commands "apt-get source ${library}=${version}\n")
    file(READ ${record}/licenses/${library}.txt text)
    file(MAKE_DIRECTORY ${folder}/licenses)
    write_text(${folder}/licenses/${library}.txt "${text}")
  endforeach()
  set(libraries_section "
## The libraries in the programs

corvane2wav.exe and corvane2wav-gui.exe have libsndfile and the libraries it writes
FLAC, Ogg Opus and MP3 with linked in, built unchanged from these Debian source
packages (the versions the Linux build of the same release uses):

| Debian source package | version | licence | licence text |
|---|---|---|---|
${table}
libsndfile, LAME (lame) and mpg123 are under the GNU Lesser General Public License,
the others under BSD-style licences. Their sources are the Debian source packages of
those names and versions (Debian's snapshot archive keeps every version); on Debian:

```
${commands}```

Corvane2Wav itself is free software under the MIT licence (LICENSE.txt). To link the
programs again with a changed version of one of these libraries, build them from
Corvane2Wav's sources with `./quickstart windows`, which builds the libraries from
their sources first (packaging/windows/build-audio-libs).
")
endif()

foreach(source IN LISTS TEXTS)
  cmake_path(GET source STEM LAST_ONLY stem)
  file(READ ${source} text)
  if(stem STREQUAL "README")
    string(APPEND text "${libraries_section}")
  endif()
  write_text(${folder}/${stem}.txt "${text}")
endforeach()

# SCRIPTS (watch-install.cmd) go in as they are named, with CRLF line ends
# and no byte-order mark, which cmd would take for a command.
foreach(source IN LISTS SCRIPTS)
  cmake_path(GET source FILENAME file_name)
  file(READ ${source} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${folder}/${file_name} "${text}")
endforeach()

file(REMOVE ${ZIP})
file(ARCHIVE_CREATE OUTPUT ${ZIP} PATHS ${NAME} FORMAT zip)
