# Target helpers shared by every role: warnings, sanitizers, the split
# between platform-neutral sources and Windows adapters, and test registration.
include(GoogleTest)

set(QO_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor)
if(QO_WERROR)
  list(APPEND QO_WARNINGS -Werror)
endif()

if(QO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()

if(QO_FUZZ)
  # Coverage feedback from every library; only the fuzz programs link the driver.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(WIN32)
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)
  add_link_options(-static -static-libgcc -static-libstdc++)
endif()

# nlohmann-json is header-only; the cross compiler sees its directory alone,
# never the host's whole /usr/include.
set(QO_JSON_STAGE ${CMAKE_BINARY_DIR}/include-json)
file(MAKE_DIRECTORY ${QO_JSON_STAGE})
file(CREATE_LINK /usr/include/nlohmann ${QO_JSON_STAGE}/nlohmann SYMBOLIC)
add_library(qo_json INTERFACE)
target_include_directories(qo_json SYSTEM INTERFACE ${QO_JSON_STAGE})

# The one rule for platform files: a source named *_win.cpp (or
# *_win_test.cpp) uses Win32 and is built only for Windows; one named
# *_posix.cpp is its host-build counterpart. Everything else is neutral.
function(qo_platform_sources out)
  set(kept)
  foreach(source IN LISTS ARGN)
    if(source MATCHES "_win(_test)?\\.(cpp|h)$")
      if(WIN32)
        list(APPEND kept ${source})
      endif()
    elseif(source MATCHES "_posix(_test)?\\.(cpp|h)$")
      if(NOT WIN32)
        list(APPEND kept ${source})
      endif()
    else()
      list(APPEND kept ${source})
    endif()
  endforeach()
  set(${out} ${kept} PARENT_SCOPE)
endfunction()

# qo_role(NAME SOURCES ... [DEPS ...] [WINDOWS_LIBS ...])
# One static library per role; a role whose sources are all Windows files
# exists only there.
function(qo_role name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;WINDOWS_LIBS" ${ARGN})
  qo_platform_sources(sources ${ARG_SOURCES})
  if(NOT sources)
    return()
  endif()
  add_library(qo_${name} STATIC ${sources})
  target_include_directories(qo_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(qo_${name} PRIVATE ${QO_WARNINGS})
  target_link_libraries(qo_${name} PUBLIC ${ARG_DEPS})
  if(WIN32)
    target_link_libraries(qo_${name} PUBLIC ${ARG_WINDOWS_LIBS})
  endif()
endfunction()

# qo_test(NAME SOURCES ... [LIBS ...] [RESOURCE_LOCK ...] [TIMEOUT s])
# A gtest program, its sources chosen by the platform rule above; a program
# left with none is not built. On the host every case is its own CTest test;
# under Wine the program is one CTest test, since each Wine start costs a
# second or so.
function(qo_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;RESOURCE_LOCK" ${ARGN})
  qo_platform_sources(sources ${ARG_SOURCES})
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_compile_options(${name} PRIVATE ${QO_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock_main)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  if(WIN32)
    qo_wine_test(${name} TIMEOUT ${ARG_TIMEOUT} RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  endif()
endfunction()

# qo_program(NAME SOURCES ... [LIBS ...] [OUTPUT_DIRECTORY dir] [OUTPUT_NAME name])
# A Windows program of the install directory (or one that lies beside them
# in tests), built into bin/ unless another directory is given. It ships
# without debug sections or symbols: Wine maps the whole image, so they
# would cost every running agent megabytes. They stay beside it in
# NAME.exe.debug, found through a debug link, for crash analysis.
# The Windows preset compiles everything for size with each function and
# datum in a section of its own (the libraries serve the programs and the
# tests alike, and one compile of each keeps the build short); a program's
# link then drops every section it never reaches.
function(qo_program name)
  cmake_parse_arguments(ARG "" "OUTPUT_DIRECTORY;OUTPUT_NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_OUTPUT_DIRECTORY)
    set(ARG_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${QO_WARNINGS})
  target_link_options(${name} PRIVATE -municode -Wl,--gc-sections)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIRECTORY})
  if(ARG_OUTPUT_NAME)
    set_target_properties(${name} PROPERTIES OUTPUT_NAME ${ARG_OUTPUT_NAME})
  endif()
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${name}> $<TARGET_FILE:${name}>.debug
    COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=$<TARGET_FILE:${name}>.debug $<TARGET_FILE:${name}>
    WORKING_DIRECTORY ${ARG_OUTPUT_DIRECTORY}
    VERBATIM)
endfunction()
