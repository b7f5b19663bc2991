# The binary version that qo_version_resource makes of a version text, and
# the texts it refuses (a number past 65535 would be cut short in the
# resource without a word). Run as: cmake -P version_resource_numbers.cmake
# Each case runs this script again with VERSION set, in a scratch directory.
cmake_minimum_required(VERSION 3.25)

if(DEFINED VERSION)
  include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/QoVersionResource.cmake)
  qo_version_resource(resource "${VERSION}" quorvane-orchestrator-service.exe "Quorvane Orchestrator service")
  file(STRINGS ${resource} lines REGEX "^FILEVERSION |^PRODUCTVERSION |VALUE \"(File|Product)Version\"")
  foreach(line IN LISTS lines)
    message("${line}")
  endforeach()
  return()
endif()

set(accepted
  "1.0.29264|1,0,29264,0"
  "7|7,0,0,0"
  "1.2.3.4|1,2,3,4"
  "65535.0.65535.65535|65535,0,65535,65535")
set(refused "1.0.65536" "1.2.3.4.5" "1.0.29264-beta" "1..2" "" "-1.0")

set(scratch ${CMAKE_CURRENT_BINARY_DIR}/version_resource_numbers)
set(failures 0)
foreach(case IN LISTS accepted)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 version)
  list(GET parts 1 numbers)
  file(REMOVE_RECURSE ${scratch})
  file(MAKE_DIRECTORY ${scratch})
  execute_process(COMMAND ${CMAKE_COMMAND} -DVERSION=${version} -P ${CMAKE_CURRENT_LIST_FILE}
    WORKING_DIRECTORY ${scratch} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(expected "FILEVERSION ${numbers}\nPRODUCTVERSION ${numbers}\n      VALUE \"FileVersion\", \"${version}\"\n      VALUE \"ProductVersion\", \"${version}\"\n")
  if(NOT result EQUAL 0 OR NOT out STREQUAL expected)
    message("\"${version}\": expected\n${expected}got (${result})\n${out}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
foreach(version IN LISTS refused)
  file(REMOVE_RECURSE ${scratch})
  file(MAKE_DIRECTORY ${scratch})
  execute_process(COMMAND ${CMAKE_COMMAND} "-DVERSION=${version}" -P ${CMAKE_CURRENT_LIST_FILE}
    WORKING_DIRECTORY ${scratch} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  file(GLOB written ${scratch}/*.rc)
  if(result EQUAL 0 OR written OR NOT out MATCHES "Version \"${version}\" is not one to four dotted numbers")
    message("\"${version}\" was not refused (${result}): ${out}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
file(REMOVE_RECURSE ${scratch})
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} case(s) failed")
endif()
list(LENGTH accepted accepted_count)
list(LENGTH refused refused_count)
message("${accepted_count} versions accepted and ${refused_count} refused as expected")
