# Every name docs/architecture.md gives in backticks that looks like a name of the code exists
# in the sources: an identifier with an underscore (snake_case, the code's names) or one directly
# followed by "(" must occur as a whole word in some source (C++ files, CMake files); one followed
# by "*" stands for a family and must occur as the start of a word; a path (a span with a "/" and
# no space) must exist under the source tree. Prints every missing name and fails if there is
# one.
#   cmake -DDOC=docs/architecture.md -DSOURCE_DIR=<repository> -P check_doc_names.cmake
if(NOT DOC OR NOT SOURCE_DIR)
  message(FATAL_ERROR "check_doc_names: DOC and SOURCE_DIR must be given")
endif()
file(READ "${DOC}" doc)
string(REGEX MATCHALL "`[^`\n]+`" spans "${doc}")

file(GLOB_RECURSE sources LIST_DIRECTORIES false
  "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp" "${SOURCE_DIR}/CMakeLists.txt" "${SOURCE_DIR}/*.cmake")
set(text "\n")
foreach(source IN LISTS sources)
  # Not the build tree, nor this check, whose planted names must not count as found.
  string(FIND "${source}" "${SOURCE_DIR}/build/" in_build)
  string(FIND "${source}" "${CMAKE_CURRENT_LIST_DIR}/" in_check)
  if(in_build EQUAL 0 OR in_check EQUAL 0)
    continue()
  endif()
  file(READ "${source}" content)
  string(APPEND text "${content}\n")
endforeach()

set(missing "")
foreach(span IN LISTS spans)
  string(REGEX REPLACE "^`(.*)`$" "\\1" span "${span}")
  if(span MATCHES "/" AND NOT span MATCHES "[ (]")
    # A path: a file or a directory of the source tree.
    string(REGEX REPLACE "/$" "" path "${span}")
    if(NOT EXISTS "${SOURCE_DIR}/${path}")
      list(APPEND missing "${span}")
    endif()
    continue()
  endif()
  string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*[(*]?" words "${span}")
  foreach(word IN LISTS words)
    if(word MATCHES "\\*$")
      string(REGEX REPLACE "\\*$" "" name "${word}")
      set(pattern "[^A-Za-z0-9_]${name}")
    else()
      string(REGEX REPLACE "\\($" "" name "${word}")
      if(NOT word MATCHES "\\($" AND NOT name MATCHES "_")
        continue()  # a plain word: a variable, a key or a letter of the mathematics
      endif()
      set(pattern "[^A-Za-z0-9_]${name}[^A-Za-z0-9_]")
    endif()
    if(NOT text MATCHES "${pattern}")
      list(APPEND missing "${name}")
    endif()
  endforeach()
endforeach()

if(missing)
  list(REMOVE_DUPLICATES missing)
  foreach(name IN LISTS missing)
    message("${DOC}: no such name in the sources: ${name}")
  endforeach()
  message(FATAL_ERROR "check_doc_names: the document names what does not exist")
endif()
