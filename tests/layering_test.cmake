# layering.cmake on small source trees, one fault each: it must name the
# fault, and pass the tree without one.
#   cmake -DLAYERING=<layering.cmake> -DWORK=<scratch folder> -P layering_test.cmake
cmake_minimum_required(VERSION 3.22)

# The tree every case starts from: three layers, each with a public header;
# convert has a private one, which its own sources include by name, and
# three rooms (common below input and output) whose headers its glue sees.
set(base_files
  "platform/include/platform/file.h|"
  "convert/common/include/convert/settings.h|#include \"platform/file.h\""
  "convert/input/include/convert/input/header.h|#include \"convert/settings.h\""
  "convert/output/include/convert/output/writer.h|#include \"convert/settings.h\""
  "convert/include/convert/recording.h|#include \"platform/file.h\""
  "convert/block.h|"
  "convert/recording.cpp|#include \"convert/recording.h\"^#include \"block.h\"^#include \"convert/input/header.h\"^#include \"convert/output/writer.h\""
  "batch/include/batch/engine.h|#include \"convert/recording.h\""
  "batch/engine.cpp|#include \"batch/engine.h\"^#include <vector>")
# Each library's include folders as its build gives them (@ is src/ of the
# tree).
set(rooms "@/convert/common/include,@/platform/include")
set(base_dirs
  "platform|@/platform/include"
  "convert/common|${rooms}"
  "convert/input|@/convert/input/include,${rooms}"
  "convert/output|@/convert/output/include,${rooms}"
  "convert|@/convert/include,@/convert,@/convert/input/include,@/convert/output/include,${rooms}"
  "batch|@/batch/include,@/batch,@/convert/include,@/platform/include")

# Each case: its name | a file added | its text | a library built with other
# include folders | those folders | what the refusal says ("" for none).
set(cases
  "clean|||||"
  "private header through a relative path|batch/walk.cpp|#include \"../convert/block.h\"|||private header of another library [(]convert/block.h[)]"
  "private header through the source root|batch/walk.cpp|#include \"convert/block.h\"|batch|@/batch/include,@,@/convert/include|built with the include folder .*private header of another library"
  "layer above|convert/g711.cpp|#include \"batch/engine.h\"|convert|@/convert/include,@/convert,@/batch/include|header of a layer above [(]batch[)]"
  "layer above, angle brackets|convert/g711.cpp|#include <batch/engine.h>|convert|@/convert/include,@/convert,@/batch/include|header of a layer above [(]batch[)]"
  "layer above, relative|platform/path.cpp|#include \"../convert/include/convert/recording.h\"|||header of a layer above [(]convert[)]"
  "found nowhere|batch/walk.cpp|#include \"convert/wave_writer.h\"|||found in no include folder"
  "writing includes reading|convert/output/writer.cpp|#include \"convert/input/header.h\"|convert/output|@/convert/output/include,@/convert/input/include,${rooms}|header of convert/input, which convert/output does not see"
  "reading includes writing, relative|convert/input/header.cpp|#include \"../output/include/convert/output/writer.h\"|||header of convert/output, which convert/input does not see"
  "a room includes the glue above it|convert/common/settings.cpp|#include \"convert/recording.h\"|convert/common|@/convert/common/include,@/convert/include|header of convert, which convert/common does not see")

set(failures "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 added)
  list(GET fields 2 text)
  list(GET fields 3 library)
  list(GET fields 4 library_dirs)
  list(GET fields 5 expected)

  set(tree "${WORK}/case")
  file(REMOVE_RECURSE "${tree}")
  set(files ${base_files})
  if(added)
    list(APPEND files "${added}|${text}")
  endif()
  foreach(entry IN LISTS files)
    string(FIND "${entry}" "|" bar)
    string(SUBSTRING "${entry}" 0 ${bar} path)
    math(EXPR after "${bar} + 1")
    string(SUBSTRING "${entry}" ${after} -1 content)
    string(REPLACE "^" "\n" content "${content}")
    file(WRITE "${tree}/src/${path}" "${content}\n")
  endforeach()
  set(libraries "")
  set(index 0)
  foreach(entry IN LISTS base_dirs)
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 folder)
    list(GET entry 1 dirs)
    if(folder STREQUAL library)
      set(dirs "${library_dirs}")
    endif()
    string(REPLACE "," ";" dirs "${dirs}")
    string(REPLACE "@" "${tree}/src" dirs "${dirs}")
    file(WRITE "${tree}/src/${folder}/CMakeLists.txt" "")
    string(APPEND libraries "set(library_${index} \"${tree}/src/${folder}\")\nset(library_${index}_dirs \"${dirs}\")\n")
    math(EXPR index "${index} + 1")
  endforeach()
  file(WRITE "${tree}/libraries.cmake" "set(library_count ${index})\n${libraries}")

  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree}/src -DLIBRARIES=${tree}/libraries.cmake
                          -P ${LAYERING}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  string(REPLACE "\n" " " output "${output}")
  if(expected STREQUAL "")
    if(NOT result EQUAL 0)
      string(APPEND failures "${name}: refused: ${output}\n")
    endif()
  elseif(result EQUAL 0)
    string(APPEND failures "${name}: passed\n")
  elseif(NOT output MATCHES "${expected}")
    string(APPEND failures "${name}: not \"${expected}\": ${output}\n")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}/case")
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
