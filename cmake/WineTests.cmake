# Windows test programs run under Wine in one prefix per test run, made
# fresh from a template prefix (wineboot once per build directory) and set to
# Windows 10. The wine_prefix_up fixture makes it and keeps its wineserver
# alive for the whole run; wine_prefix_down shuts the server down.
set(QO_WINE_TEMPLATE ${CMAKE_BINARY_DIR}/wine-template)
set(QO_WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(QO_WINE_SCRIPT ${PROJECT_SOURCE_DIR}/cmake/wine-prefix.sh)
set(QO_WINE_ENVIRONMENT
    "WINEPREFIX=${QO_WINE_PREFIX}"
    "WINEDEBUG=-all"
    "WINEDLLOVERRIDES=mscoree,mshtml="
    "QO_BIN_DIR=${CMAKE_BINARY_DIR}/bin")

add_test(NAME wine_prefix_up COMMAND ${QO_WINE_SCRIPT} up ${QO_WINE_TEMPLATE} ${QO_WINE_PREFIX})
set_tests_properties(wine_prefix_up PROPERTIES FIXTURES_SETUP WinePrefix TIMEOUT 600)
add_test(NAME wine_prefix_down COMMAND ${QO_WINE_SCRIPT} down ${QO_WINE_TEMPLATE} ${QO_WINE_PREFIX})
set_tests_properties(wine_prefix_down PROPERTIES FIXTURES_CLEANUP WinePrefix TIMEOUT 120)

# qo_wine_test(TARGET [TIMEOUT s] [RESOURCE_LOCK ...])
function(qo_wine_test target)
  cmake_parse_arguments(ARG "" "TIMEOUT" "RESOURCE_LOCK" ${ARGN})
  add_test(NAME ${target} COMMAND wine $<TARGET_FILE:${target}>)
  set_tests_properties(${target} PROPERTIES
    ENVIRONMENT "${QO_WINE_ENVIRONMENT}"
    FIXTURES_REQUIRED WinePrefix
    TIMEOUT ${ARG_TIMEOUT})
  if(ARG_RESOURCE_LOCK)
    set_tests_properties(${target} PROPERTIES RESOURCE_LOCK "${ARG_RESOURCE_LOCK}")
  endif()
endfunction()
