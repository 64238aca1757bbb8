# Puts the Windows programs and the texts for their users into one zip, all
# under one folder NAME:
#   cmake -DZIP=<file.zip> -DNAME=<folder> -DSTAGE=<work folder>
#         -DPROGRAMS=<a.exe;b.exe> -DTEXTS=<README.md;LICENSE> [-DSTRIP=<strip>]
#         -P windows_zip.cmake
# The programs go in without their symbols (STRIP), half the size.
# Each text goes in as <name>.txt with CRLF line ends and a UTF-8 byte-order
# mark, so that every Notepad shows its lines and reads its Chinese as UTF-8
# (older ones would take it for the ANSI code page).
cmake_minimum_required(VERSION 3.22)
foreach(variable IN ITEMS ZIP NAME STAGE PROGRAMS TEXTS)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "windows_zip.cmake: ${variable} is not set")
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
string(ASCII 239 187 191 byte_order_mark)
foreach(source IN LISTS TEXTS)
  cmake_path(GET source STEM LAST_ONLY stem)
  file(READ ${source} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${folder}/${stem}.txt "${byte_order_mark}${text}")
endforeach()

file(REMOVE ${ZIP})
file(ARCHIVE_CREATE OUTPUT ${ZIP} PATHS ${NAME} FORMAT zip)
