# One helper per kind of test.

if(ZAV_TESTS)
  if(WIN32)
    # No prebuilt GoogleTest fits the cross compiler: build its sources with it.
    set(ZAV_GTEST_SOURCE_DIR /usr/src/googletest
        CACHE PATH "GoogleTest's sources (Debian: googletest), built with the cross compiler")
    if(NOT EXISTS ${ZAV_GTEST_SOURCE_DIR}/CMakeLists.txt)
      message(FATAL_ERROR "ZAV_GTEST_SOURCE_DIR=${ZAV_GTEST_SOURCE_DIR} holds no GoogleTest sources: "
                          "install the package googletest, set ZAV_GTEST_SOURCE_DIR, or configure with -DZAV_TESTS=OFF")
    endif()
    set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    add_subdirectory(${ZAV_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    set(ZAV_GTEST gtest)
    set(ZAV_GTEST_MAIN gtest_main)
  else()
    find_package(GTest REQUIRED)
    set(ZAV_GTEST GTest::gtest)
    set(ZAV_GTEST_MAIN GTest::gtest_main)
  endif()
endif()

# Under Wine every test runs in the environment of scripts/wine.env, in the
# prefix below, with one server for the whole run: scripts/wine-prefix.sh
# makes the prefix and starts the server, which stays up from the first test
# to the last.
if(ZAV_TESTS AND WIN32)
  set(ZAV_WINE_PREFIX ${PROJECT_SOURCE_DIR}/build/wine-tests)
  file(STRINGS ${PROJECT_SOURCE_DIR}/scripts/wine.env zav_wine_environment REGEX "^[A-Z_]+=")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/scripts/wine.env)
  list(APPEND zav_wine_environment WINEPREFIX=${ZAV_WINE_PREFIX})
  set(zav_wine_prefix_sh ${PROJECT_SOURCE_DIR}/scripts/wine-prefix.sh)
  add_test(NAME wine_server_up COMMAND bash ${zav_wine_prefix_sh} --server ${ZAV_WINE_PREFIX})
  add_test(NAME wine_server_down COMMAND bash ${zav_wine_prefix_sh} --stop ${ZAV_WINE_PREFIX})
  set_tests_properties(wine_server_up PROPERTIES FIXTURES_SETUP wine_server TIMEOUT 300)
  set_tests_properties(wine_server_down PROPERTIES FIXTURES_CLEANUP wine_server TIMEOUT 60)
endif()

# zav_needs_wine(TEST...): the tests run Windows programs under Wine.
function(zav_needs_wine)
  if(WIN32)
    set_tests_properties(${ARGN} PROPERTIES FIXTURES_REQUIRED wine_server)
    set_property(TEST ${ARGN} APPEND PROPERTY ENVIRONMENT ${zav_wine_environment})
  endif()
endfunction()

# zav_add_gtest(NAME [OWN_MAIN] SOURCES... [LIBS libs...] [LABELS labels...])
# One test binary, one CTest entry; on Windows builds CTest runs it under Wine.
# OWN_MAIN: the sources define main (a binary that is also its own child).
function(zav_add_gtest name)
  if(NOT ZAV_TESTS)
    return()
  endif()
  cmake_parse_arguments(arg "OWN_MAIN" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${arg_SOURCES} ${arg_UNPARSED_ARGUMENTS})
  zav_target_options(${name})
  if(arg_OWN_MAIN)
    target_link_libraries(${name} PRIVATE ${arg_LIBS} ${ZAV_GTEST})
  else()
    target_link_libraries(${name} PRIVATE ${arg_LIBS} ${ZAV_GTEST_MAIN})
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS "unit;${arg_LABELS}" TIMEOUT 600)
  zav_needs_wine(${name})
endfunction()
