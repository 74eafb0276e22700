# The hosts reach the player only through their face (host/face/player.h):
# this reads the #include lines of every file below the host folder and
# fails when one names a header of the player's folders. The face's own
# definition, built with each player, is the one file that may.
# Usage: cmake -DROOT=dir -DHOST=host -DPLAYER=app,module,... -DFACE=host/face/player.cpp
#              [-DSTAMP=file] -P host_fence.cmake
cmake_minimum_required(VERSION 3.20)
string(REPLACE "," ";" PLAYER "${PLAYER}")

set(violations "")
file(GLOB_RECURSE sources ${ROOT}/${HOST}/*.cpp ${ROOT}/${HOST}/*.h)
foreach(source IN LISTS sources)
  file(RELATIVE_PATH shown ${ROOT} ${source})
  if(shown STREQUAL FACE)
    continue()
  endif()
  file(STRINGS ${source} lines)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*[\"<]([^/\">]+)/[^\">]+[\">]" AND CMAKE_MATCH_1 IN_LIST PLAYER)
      string(REGEX REPLACE "^[^\"<]*[\"<]([^\">]+).*" "\\1" header "${line}")
      string(APPEND violations "  ${shown}:${number}: ${header}\n")
    endif()
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "host files reach the player beside its face (${FACE}):\n${violations}")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()
