# The Windows zip holds what a user needs and nothing that needs installing:
#   cmake -DZIP=<file.zip> -DPROGRAMS=<a.exe,b.exe> -DVERSION=<version> -DOBJDUMP=<objdump>
#         -DWINE=<wine> -DWORK=<folder> [-DLIBRARIES=<name,name>] [-DLIBRARY_FILES=<name,name>] -P check_zip.cmake
# - the entries: one folder named after the zip, the programs, README.txt and
#   LICENSE.txt, for each library linked in (LIBRARIES) its licence
#   licenses/<name>.txt, and libcorvane2wav's files in library/
#   (LIBRARY_FILES), nothing else;
# - the texts have CRLF line ends and begin with the UTF-8 byte-order mark,
#   the licence names its holders, README.txt names each library linked in
#   and its version;
# - the programs and the library's DLL import only DLLs that Windows itself ships (no C or C++
#   runtime, no threads library of the compiler) and kept their resources;
# - the command line, unpacked alone, runs and says its version.
cmake_minimum_required(VERSION 3.22)
string(REPLACE "," ";" PROGRAMS "${PROGRAMS}")
string(REPLACE "," ";" LIBRARIES "${LIBRARIES}")
string(REPLACE "," ";" LIBRARY_FILES "${LIBRARY_FILES}")
cmake_path(GET ZIP STEM LAST_ONLY name)
set(failures)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${ZIP} OUTPUT_VARIABLE listing COMMAND_ERROR_IS_FATAL ANY)
string(REGEX REPLACE "\n$" "" listing "${listing}")
string(REPLACE "\n" ";" entries "${listing}")
list(TRANSFORM entries REPLACE "/$" "")
list(SORT entries)
set(expected ${name} ${name}/README.txt ${name}/user-guide.txt ${name}/LICENSE.txt ${name}/watch-install.cmd)
foreach(program IN LISTS PROGRAMS)
  list(APPEND expected ${name}/${program})
endforeach()
set(texts README.txt user-guide.txt LICENSE.txt)
if(LIBRARIES)
  list(APPEND expected ${name}/licenses)
endif()
foreach(library IN LISTS LIBRARIES)
  list(APPEND expected ${name}/licenses/${library}.txt)
  list(APPEND texts licenses/${library}.txt)
endforeach()
if(LIBRARY_FILES)
  list(APPEND expected ${name}/library)
endif()
foreach(file IN LISTS LIBRARY_FILES)
  list(APPEND expected ${name}/library/${file})
endforeach()
list(SORT expected)
if(NOT entries STREQUAL expected)
  list(APPEND failures "the zip holds [${entries}], not [${expected}]")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${ZIP} WORKING_DIRECTORY ${WORK} COMMAND_ERROR_IS_FATAL ANY)
set(folder ${WORK}/${name})

foreach(text IN LISTS texts)
  if(NOT EXISTS ${folder}/${text})
    continue()
  endif()
  # As hexadecimal bytes, one a word: file(READ) as text would drop the CRs.
  file(READ ${folder}/${text} content HEX)
  string(REGEX REPLACE "(..)" " \\1" bytes "${content} ")
  string(REPLACE " 0d 0a" "" bare "${bytes}")
  if(bare MATCHES " 0a" OR NOT bytes MATCHES " 0d 0a")
    list(APPEND failures "${text}: lines do not all end in CRLF")
  endif()
  if(NOT bytes MATCHES "^ ef bb bf")
    list(APPEND failures "${text}: no UTF-8 byte-order mark")
  endif()
endforeach()
if(EXISTS ${folder}/LICENSE.txt)
  file(READ ${folder}/LICENSE.txt licence)
  if(NOT licence MATCHES "MIT License" OR NOT licence MATCHES "Copyright \\(c\\) 2026 the Corvane2Wav developers")
    list(APPEND failures "LICENSE.txt is not the MIT licence of the Corvane2Wav developers")
  endif()
endif()

if(EXISTS ${folder}/README.txt)
  file(READ ${folder}/README.txt readme)
  foreach(library IN LISTS LIBRARIES)
    if(NOT readme MATCHES "\n\\| ${library} \\| [^ |]+ \\| [^|]+ \\| licenses/${library}.txt \\|")
      list(APPEND failures "README.txt does not name the version and licence of ${library}")
    endif()
  endforeach()
endif()

# DLLs of Windows itself (lower case). A program that imports another one
# would not start on a machine without it.
set(system_dlls
  advapi32.dll bcrypt.dll comctl32.dll comdlg32.dll dwmapi.dll gdi32.dll gdiplus.dll imm32.dll
  kernel32.dll msvcrt.dll ntdll.dll ole32.dll oleaut32.dll shcore.dll shell32.dll shlwapi.dll
  user32.dll uxtheme.dll version.dll winmm.dll ws2_32.dll)
set(binaries ${PROGRAMS})
if("corvane2wav.dll" IN_LIST LIBRARY_FILES)
  list(APPEND binaries library/corvane2wav.dll)
endif()
foreach(program IN LISTS binaries)
  if(NOT EXISTS ${folder}/${program})
    continue()
  endif()
  execute_process(COMMAND ${OBJDUMP} -p ${folder}/${program} OUTPUT_VARIABLE headers COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
  if(NOT imports)
    list(APPEND failures "${program}: no imports found")
  endif()
  # Stripping keeps the resources: icon images, icon group, version record,
  # manifest are there (the types' level of the resource directory); and a
  # DLL's exports.
  if(program MATCHES "\\.dll$")
    if(NOT headers MATCHES "\\] c2w_version\n")
      list(APPEND failures "${program}: c2w_version is not exported")
    endif()
  else()
    foreach(type IN ITEMS 03 0e 10 18)
      if(NOT headers MATCHES "\n[0-9a-f]+   Entry: ID: 0x0000${type},")
        list(APPEND failures "${program}: no resource of type 0x${type}")
      endif()
    endforeach()
  endif()
  foreach(import IN LISTS imports)
    string(REGEX REPLACE "^DLL Name: " "" dll "${import}")
    string(STRIP "${dll}" dll)
    string(TOLOWER "${dll}" lower)
    if(NOT lower IN_LIST system_dlls AND NOT lower MATCHES "^api-ms-win-")
      list(APPEND failures "${program} needs ${dll}, which Windows does not ship (if it does, add it to the list)")
    endif()
  endforeach()
endforeach()

if(EXISTS ${folder}/corvane2wav.exe)
  execute_process(COMMAND ${WINE} ${folder}/corvane2wav.exe --version
                  WORKING_DIRECTORY ${folder} OUTPUT_VARIABLE said RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT said MATCHES "corvane2wav ${VERSION}")
    list(APPEND failures "the unpacked corvane2wav.exe --version: status ${status}, said '${said}'")
  endif()
endif()

if(failures)
  list(JOIN failures "\n  " message)
  message(FATAL_ERROR "${ZIP}:\n  ${message}")
endif()
