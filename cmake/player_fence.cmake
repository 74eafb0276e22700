# The player reaches the machine only through its typed-call headers. This
# reads the #include lines of every file in the player's folders and fails
# when one names a header of the tree that is neither the player's own nor
# one of those headers, or when one of those headers itself reaches further.
# Usage: cmake -DROOT=dir -DFOLDERS=app,module,... -DPUBLIC=platform/pc.h,...
#              [-DPLAYER_ROOT=dir] [-DSTAMP=file] -P player_fence.cmake
# ROOT holds the public headers; PLAYER_ROOT (ROOT unless given) the folders.
# The lists come comma-separated, which survives custom commands unquoted.
string(REPLACE "," ";" FOLDERS "${FOLDERS}")
string(REPLACE "," ";" PUBLIC "${PUBLIC}")
cmake_minimum_required(VERSION 3.20)
if(NOT PLAYER_ROOT)
  set(PLAYER_ROOT ${ROOT})
endif()

set(violations "")

# Appends "file:line: header" for each include of `file` that the fence refuses;
# `allow_player` lets the player's own headers through.
function(check_includes file allow_player)
  file(STRINGS ${file} lines)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*([\"<])([^\">]+)[\">]")
      continue()
    endif()
    set(quote ${CMAKE_MATCH_1})
    set(header ${CMAKE_MATCH_2})
    if(header IN_LIST PUBLIC)
      continue()
    endif()
    string(REGEX MATCH "^[^/]+" first "${header}")
    if(allow_player AND first IN_LIST FOLDERS)
      continue()
    endif()
    # An angle include is the system's unless it names a file of the tree.
    if(quote STREQUAL "<" AND NOT EXISTS ${ROOT}/${header} AND NOT EXISTS ${PLAYER_ROOT}/${header})
      continue()
    endif()
    file(RELATIVE_PATH shown ${PLAYER_ROOT} ${file})
    string(APPEND violations "  ${shown}:${number}: ${header}\n")
  endforeach()
  set(violations "${violations}" PARENT_SCOPE)
endfunction()

foreach(folder IN LISTS FOLDERS)
  file(GLOB_RECURSE sources ${PLAYER_ROOT}/${folder}/*.cpp ${PLAYER_ROOT}/${folder}/*.h)
  foreach(source IN LISTS sources)
    check_includes(${source} TRUE)
  endforeach()
endforeach()
# The public headers may lean only on each other.
foreach(header IN LISTS PUBLIC)
  if(EXISTS ${ROOT}/${header})
    check_includes(${ROOT}/${header} FALSE)
  endif()
endforeach()

if(violations)
  message(FATAL_ERROR "player files include machine-internal headers (allowed: ${PUBLIC}):\n${violations}")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()
