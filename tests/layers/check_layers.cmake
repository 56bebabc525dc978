# cmake -DSOURCE_DIR=... -DGRAPH=link_graph.txt -DREQUIRED="solver;util;..."
#       [-DPLANT_INCLUDE=dir=header] [-DPLANT_LINK=a=b] [-DPLANT_BACKEND=a=PROPERTY=b]
#       -P check_layers.cmake
# REQUIRED: the directories that must have a target in the graph (app/ only when built).
# Fails (and names every offence) when a layer reaches up: see CMakeLists.txt beside it.
# PLANT_INCLUDE, PLANT_LINK and PLANT_BACKEND add one back edge for the test of the check itself:
# a source in `dir` that includes `header`, a link from target a to b, and target a filling its
# backend slot PROPERTY (cmake/Backends.cmake) with b.
cmake_minimum_required(VERSION 3.25)

# The layers from the bottom up. A directory may include and link only what lies in a lower
# layer, or in itself; directories of one layer know nothing of each other.
set(layers "base=0" "solver=1" "util=1" "output=1" "geometry=2" "render=3" "headless=4"
    "gl_layer=4" "app=5" "tools=5" "web=6" "fuzz=6"
    "python=6")
set(layered "")
foreach(entry IN LISTS layers)
  string(REGEX MATCH "^[^=]+" folder "${entry}")
  string(REGEX REPLACE "^[^=]+=" "" rank "${entry}")
  set(rank_${folder} ${rank})
  list(APPEND layered ${folder})
endforeach()

# What each directory must not use from the system, beyond the layer rule: the window system is
# the window program's alone; OpenGL starts at render/ (the arithmetic and the files below it
# draw nothing) and EGL at headless/ (the drawing is made into whatever context it is given, and
# the window program draws into GLUT's).
set(window_headers "GL/glut|GL/freeglut|GL/glx|GLUT/|X11/")
set(gl_headers "GL/|GLES[0-9]*/|EGL/")
set(window_links "[Gg][Ll][Uu][Tt]|X11")
set(gl_links "OpenGL|EGL|lib(GL|GLU|OpenGL|EGL)[.]")
foreach(folder base solver util output geometry)
  set(headers_${folder} "${window_headers}|${gl_headers}")
  set(system_links_${folder} "${window_links}|${gl_links}")
endforeach()
foreach(folder render)
  set(headers_${folder} "${window_headers}|EGL/")
  set(system_links_${folder} "${window_links}|EGL|libEGL[.]")
endforeach()
# The Python module (python/) draws its pictures as the batch tool does, offscreen through the
# tool's library: OpenGL and EGL, but no window system.
foreach(folder headless tools web python)
  set(headers_${folder} "${window_headers}")
  set(system_links_${folder} "${window_links}")
endforeach()
set(headers_app "EGL/")
set(system_links_app "EGL|libEGL[.]")
# The GL layer is the fixed-function pipeline over ES alone: not the desktop's GL, whose place it
# takes, nor a context of its own (the program makes the context).
set(headers_gl_layer "${window_headers}|GL/|EGL/")
set(system_links_gl_layer "${window_links}|OpenGL|EGL|lib(GL|GLU|OpenGL|EGL)[.]")
# The fuzzers run the window program's code with no window and no context: the event fuzzer over
# the checking GL, the batch tool's over the tool's own library.
set(headers_fuzz "${window_headers}|EGL/")
set(system_links_fuzz "${window_links}")

set(offences "")

# The top directory of a path under SOURCE_DIR, or "" when it is not one of the layers.
function(layer_of path result)
  set(${result} "" PARENT_SCOPE)
  file(RELATIVE_PATH relative "${SOURCE_DIR}" "${path}")
  string(REGEX MATCH "^[^/]+" top "${relative}")
  if(top IN_LIST layered)
    set(${result} ${top} PARENT_SCOPE)
  endif()
endfunction()

# One #include line of a source in `folder`: an offence when it names a header of a directory
# that is not lower, or a system header the folder must not use.
macro(check_include folder name line)
  string(REGEX MATCH "#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"]" matched "${line}")
  set(header "${CMAKE_MATCH_1}")
  string(REGEX MATCH "^[^/]+" header_top "${header}")
  if(header_top IN_LIST layered AND NOT header_top STREQUAL folder AND
     NOT rank_${header_top} LESS rank_${folder})
    string(APPEND offences "  ${name}: includes ${header}, of ${header_top}/, not a lower layer\n")
  elseif(header MATCHES "^(${headers_${folder}})")
    string(APPEND offences "  ${name}: includes ${header}, which ${folder}/ must not use\n")
  endif()
endmacro()

foreach(folder IN LISTS layered)
  file(GLOB_RECURSE sources LIST_DIRECTORIES false "${SOURCE_DIR}/${folder}/*.h"
       "${SOURCE_DIR}/${folder}/*.cpp")
  if(NOT sources)
    string(APPEND offences "  ${folder}/ holds no sources: nothing was checked\n")
  endif()
  foreach(source IN LISTS sources)
    file(RELATIVE_PATH name "${SOURCE_DIR}" "${source}")
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS includes)
      check_include(${folder} "${name}" "${line}")
    endforeach()
  endforeach()
endforeach()
if(PLANT_INCLUDE)
  string(REGEX MATCH "^[^=]+" folder "${PLANT_INCLUDE}")
  string(REGEX REPLACE "^[^=]+=" "" header "${PLANT_INCLUDE}")
  check_include(${folder} "${folder}/planted.cpp" "#include \"${header}\"")
endif()

# The link graph: for each target of the project, its source directory and what it links.
if(NOT EXISTS "${GRAPH}")
  message(FATAL_ERROR "no link graph at ${GRAPH}: configure the build again")
endif()
file(STRINGS "${GRAPH}" lines)
set(known "")
foreach(line IN LISTS lines)
  # Each line is name|source directory|links|interface links, the lists ;-separated; split at |
  # by hand, since the line itself is read as one list element.
  string(REPLACE "|" ";" fields "${line}")
  list(POP_FRONT fields name directory)
  set(links_${name} "")
  foreach(field IN LISTS fields)
    # The backends the target chooses: @PROPERTY=first+second..., empty when it takes the default.
    if(field MATCHES "^@([A-Z_]+)=(.*)$")
      string(REPLACE "+" ";" chosen "${CMAKE_MATCH_2}")
      set(backend_${name}_${CMAKE_MATCH_1} ${chosen})
    else()
      list(APPEND links_${name} "${field}")
    endif()
  endforeach()
  layer_of("${directory}" layer)
  set(layer_${name} "${layer}")
  list(APPEND known ${name})
endforeach()
if(PLANT_LINK)
  string(REGEX MATCH "^[^=]+" from "${PLANT_LINK}")
  string(REGEX REPLACE "^[^=]+=" "" to "${PLANT_LINK}")
  list(APPEND links_${from} ${to})
endif()
if(PLANT_BACKEND)
  string(REGEX MATCH "^([^=]+)=([^=]+)=(.+)$" matched "${PLANT_BACKEND}")
  set(backend_${CMAKE_MATCH_1}_${CMAKE_MATCH_2} ${CMAKE_MATCH_3})
endif()

# A backend slot (cmake/Backends.cmake) as it stands in a library's interface: the property that
# fills it and the default.
set(slot_regex
    "^[$]<IF:[$]<BOOL:[$]<TARGET_PROPERTY:([A-Z_]+)>>,[$]<TARGET_PROPERTY:[A-Z_]+>,([^>]+)>$")
set(checked "")
foreach(start IN LISTS known)
  set(folder "${layer_${start}}")
  if(folder STREQUAL "")
    continue()
  endif()
  list(APPEND checked ${start})
  # Breadth first through every target reached; anything that is not a target of the project
  # (an imported target, a library name or path) is a leaf.
  set(queue ${start})
  set(seen ${start})
  while(queue)
    list(POP_FRONT queue current)
    # What `current` links, with every backend slot filled as `start` fills it (or with its
    # default), as when `start` is linked.
    set(items "")
    foreach(item IN LISTS links_${current})
      # Calls of target_link_libraries from another directory leave markers ::@(...) and ::@.
      if(item STREQUAL "" OR item MATCHES "^::@")
        continue()
      endif()
      # A private link of a static library stands in its interface as $<LINK_ONLY:name>.
      string(REGEX REPLACE "^[$]<LINK_ONLY:(.*)>$" "\\1" item "${item}")
      if(item MATCHES "${slot_regex}")
        set(item ${CMAKE_MATCH_2})
        if(NOT "${backend_${start}_${CMAKE_MATCH_1}}" STREQUAL "")
          set(item ${backend_${start}_${CMAKE_MATCH_1}})
        endif()
      endif()
      list(APPEND items ${item})
    endforeach()
    foreach(item IN LISTS items)
      if(item IN_LIST seen)
        continue()
      endif()
      list(APPEND seen ${item})
      if(item IN_LIST known)
        set(other "${layer_${item}}")
        if(NOT other STREQUAL "" AND NOT other STREQUAL folder AND
           NOT rank_${other} LESS rank_${folder})
          string(APPEND offences
                 "  ${start} links ${item}, a library of ${other}/, not a lower layer "
                 "(through ${current})\n")
        endif()
        list(APPEND queue ${item})
      elseif(item MATCHES "${system_links_${folder}}")
        string(APPEND offences "  ${start} links ${item}, which ${folder}/ must not use "
               "(through ${current})\n")
      endif()
    endforeach()
  endwhile()
endforeach()
foreach(folder IN LISTS REQUIRED)
  set(found FALSE)
  foreach(target IN LISTS checked)
    if(layer_${target} STREQUAL folder)
      set(found TRUE)
    endif()
  endforeach()
  if(NOT found)
    string(APPEND offences "  ${folder}/ has no target in the link graph: nothing of it was checked\n")
  endif()
endforeach()

if(offences)
  message(FATAL_ERROR "a layer reaches up:\n${offences}")
endif()
list(JOIN checked ", " names)
message(STATUS "every layer includes and links only what lies below it; checked ${names}")
