# Fails when a layer of the app library includes a layer above it: nothing under
# src/core may include features/ or app/, nothing under src/features may include app/.
# Run as: cmake -DSOURCE_ROOT=<folder holding src> -P check_includes.cmake
if(NOT SOURCE_ROOT)
  message(FATAL_ERROR "SOURCE_ROOT is not set")
endif()

set(offenders)
foreach(rule "core;features|app" "features;app")
  list(GET rule 0 layer)
  list(GET rule 1 above)
  file(GLOB_RECURSE files ${SOURCE_ROOT}/src/${layer}/*.h ${SOURCE_ROOT}/src/${layer}/*.cpp)
  foreach(file IN LISTS files)
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](${above})/")
    foreach(line IN LISTS includes)
      file(RELATIVE_PATH shown ${SOURCE_ROOT} ${file})
      string(STRIP "${line}" line)
      list(APPEND offenders "${shown}: ${line}")
    endforeach()
  endforeach()
endforeach()

if(offenders)
  list(JOIN offenders "\n  " listed)
  message(FATAL_ERROR "upward includes:\n  ${listed}")
endif()
message(STATUS "no upward includes")
