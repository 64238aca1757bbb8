# The include graph of src/, read as the compiler reads it. Every include of
# every source and header is looked up where the compiler looks: a quoted one
# in the including file's own folder first, then (quoted or not) in the
# include folders its library is really built with, in order. Fails when
#   - a layer includes a header of a layer above it, or one front end a
#     header of the other;
#   - a library includes a private header of another library (one outside
#     that library's include/ folder);
#   - a library is built with an include folder inside src/ that is neither
#     its own folder nor a library's public include/ folder;
#   - a quoted include is found nowhere.
#   - a library of a layer's room includes a header of a room it does not
#     see.
# The layers, from the bottom: platform, codecs, convert, batch, and the
# front ends cli and app, which know nothing of each other, and lib (the C
# library for other programs, over convert), on which nothing depends. A library is a
# folder of src/ with a CMakeLists.txt; its layer is the first folder below
# src/. Some libraries of a layer are rooms of their own, which see only
# some others of their layer: in convert, common is below input (reading)
# and output (writing), which know nothing of each other; the library of the
# layer's own folder (the glue) sees them all.
#   cmake -DSOURCE_DIR=<src> -DLIBRARIES=<file> -P layering.cmake
# LIBRARIES names a file that sets library_count and, for each library i,
# library_<i> (its folder) and library_<i>_dirs (its include folders);
# tests/CMakeLists.txt writes it from the build's own targets.
cmake_minimum_required(VERSION 3.22)
set(allowed_platform platform)
set(allowed_codecs platform codecs)
set(allowed_convert platform codecs convert)
set(allowed_batch platform codecs convert batch)
set(allowed_cli platform codecs convert batch cli)
set(allowed_app platform codecs convert batch app)
set(allowed_lib platform codecs convert lib)
set(layers platform codecs convert batch cli app lib)
set(rooms convert/common convert/input convert/output)
set(room_sees_convert/common convert/common)
set(room_sees_convert/input convert/common convert/input)
set(room_sees_convert/output convert/common convert/output)

include("${LIBRARIES}")
cmake_path(SET source_dir NORMALIZE "${SOURCE_DIR}/")
math(EXPR last "${library_count} - 1")
set(folders "")
foreach(i RANGE ${last})
  cmake_path(SET folder_${i} NORMALIZE "${library_${i}}/")
  list(APPEND folders ${i})
endforeach()

# The library a path under src/ belongs to: the deepest library folder that
# holds it (-1 when none does). Sets <out>.
function(owner path out)
  set(best -1)
  set(best_length 0)
  foreach(i IN LISTS folders)
    string(LENGTH "${folder_${i}}" length)
    string(SUBSTRING "${path}" 0 ${length} head)
    if(head STREQUAL folder_${i} AND length GREATER best_length)
      set(best ${i})
      set(best_length ${length})
    endif()
  endforeach()
  set(${out} ${best} PARENT_SCOPE)
endfunction()

# The layer of a path under src/: its first folder there. Sets <out>.
function(layer_of path out)
  string(LENGTH "${source_dir}" length)
  string(SUBSTRING "${path}" ${length} -1 below)
  string(REGEX REPLACE "/.*" "" first "${below}")
  set(${out} ${first} PARENT_SCOPE)
endfunction()

# The room of a path under src/: its first two folders there when they name
# a room, else its layer. Sets <out>.
function(room_of path out)
  string(LENGTH "${source_dir}" length)
  string(SUBSTRING "${path}" ${length} -1 below)
  string(REGEX MATCH "^[^/]+/[^/]+" two "${below}")
  if(two IN_LIST rooms)
    set(${out} ${two} PARENT_SCOPE)
  else()
    string(REGEX REPLACE "/.*" "" first "${below}")
    set(${out} ${first} PARENT_SCOPE)
  endif()
endfunction()

function(under path folder out)
  string(LENGTH "${folder}" length)
  string(SUBSTRING "${path}" 0 ${length} head)
  if(head STREQUAL folder)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

set(faults "")

# Each library's include folders inside src/: its own folder or public ones.
foreach(i IN LISTS folders)
  set(dirs_${i} "")
  foreach(dir IN LISTS library_${i}_dirs)
    cmake_path(SET dir NORMALIZE "${dir}/")
    list(APPEND dirs_${i} "${dir}")
    under("${dir}" "${source_dir}" inside)
    if(NOT inside OR dir STREQUAL folder_${i})
      continue()
    endif()
    owner("${dir}" dir_owner)
    if(dir_owner EQUAL -1 OR NOT dir STREQUAL "${folder_${dir_owner}}include/")
      file(RELATIVE_PATH where "${source_dir}" "${folder_${i}}")
      string(APPEND faults "  ${where}: built with the include folder ${dir}\n")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES dirs_${i})
endforeach()

foreach(i IN LISTS folders)
  layer_of("${folder_${i}}" layer)
  room_of("${folder_${i}}" room)
  file(GLOB_RECURSE files "${folder_${i}}*.h" "${folder_${i}}*.cpp")
  foreach(file IN LISTS files)
    owner("${file}" file_owner)
    if(NOT file_owner EQUAL i)
      continue() # a library folder inside this one reads it
    endif()
    file(RELATIVE_PATH where "${source_dir}" "${file}")
    get_filename_component(here "${file}" DIRECTORY)
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([\"<])([^\">]*)[\">].*" "\\1" quote "${line}")
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([\"<])([^\">]*)[\">].*" "\\2" name "${line}")
      set(candidates "")
      if(quote STREQUAL "\"")
        list(APPEND candidates "${here}/")
      endif()
      list(APPEND candidates ${dirs_${i}})
      set(found "")
      foreach(dir IN LISTS candidates)
        if(EXISTS "${dir}${name}" AND NOT IS_DIRECTORY "${dir}${name}")
          cmake_path(SET found NORMALIZE "${dir}${name}")
          break()
        endif()
      endforeach()
      if(NOT found)
        if(quote STREQUAL "\"")
          string(APPEND faults "  ${where}: ${line} is found in no include folder of its library\n")
        endif()
        continue() # <...> found nowhere here: the system's
      endif()
      under("${found}" "${source_dir}" inside)
      if(NOT inside)
        continue()
      endif()
      owner("${found}" found_owner)
      layer_of("${found}" found_layer)
      room_of("${found}" found_room)
      if(found_layer IN_LIST layers AND NOT found_layer IN_LIST allowed_${layer})
        string(APPEND faults "  ${where}: ${line} is a header of a layer above (${found_layer})\n")
      elseif(room IN_LIST rooms AND found_layer STREQUAL layer AND NOT found_room IN_LIST room_sees_${room})
        string(APPEND faults "  ${where}: ${line} is a header of ${found_room}, which ${room} does not see\n")
      elseif(NOT found_owner EQUAL i)
        under("${found}" "${folder_${found_owner}}include/" public)
        if(found_owner EQUAL -1 OR NOT public)
          file(RELATIVE_PATH what "${source_dir}" "${found}")
          string(APPEND faults "  ${where}: ${line} is a private header of another library (${what})\n")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "The include graph breaks the layers:\n${faults}")
endif()
