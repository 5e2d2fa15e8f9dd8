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
    set(ZAV_GTEST_MAIN gtest_main)
  else()
    find_package(GTest REQUIRED)
    set(ZAV_GTEST_MAIN GTest::gtest_main)
  endif()
endif()

# Wine's server for the tests' prefix stays up from the first test to the
# last: a server that ends between two short Wine runs can take the next one
# down with it ("wine client error: recvmsg: Connection reset by peer"). The
# set-up also starts the prefix's own processes (services.exe and the rest),
# which live as long as the server: started by a test, they would keep that
# test's output stream open and CTest would wait for it for ever. None of them
# gets a stream of CTest's.
if(ZAV_TESTS AND WIN32)
  find_program(ZAV_WINESERVER wineserver REQUIRED)
  find_program(ZAV_WINE wine REQUIRED)
  add_test(NAME wine_server_up
    COMMAND sh -c "exec </dev/null >/dev/null 2>&1; '${ZAV_WINESERVER}' -k; '${ZAV_WINESERVER}' -w; '${ZAV_WINESERVER}' -p && '${ZAV_WINE}' cmd /c exit")
  add_test(NAME wine_server_down COMMAND ${ZAV_WINESERVER} -k)
  set_tests_properties(wine_server_up PROPERTIES FIXTURES_SETUP wine_server TIMEOUT 120)
  set_tests_properties(wine_server_down PROPERTIES FIXTURES_CLEANUP wine_server TIMEOUT 60)
endif()

# zav_needs_wine(TEST...): the tests run Windows programs under Wine.
function(zav_needs_wine)
  if(WIN32)
    set_tests_properties(${ARGN} PROPERTIES FIXTURES_REQUIRED wine_server)
  endif()
endfunction()

# zav_add_gtest(NAME SOURCES... [LIBS libs...] [LABELS labels...])
# One test binary, one CTest entry; on Windows builds CTest runs it under Wine.
function(zav_add_gtest name)
  if(NOT ZAV_TESTS)
    return()
  endif()
  cmake_parse_arguments(arg "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${arg_SOURCES} ${arg_UNPARSED_ARGUMENTS})
  zav_target_options(${name})
  target_link_libraries(${name} PRIVATE ${arg_LIBS} ${ZAV_GTEST_MAIN})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS "unit;${arg_LABELS}" TIMEOUT 600)
  zav_needs_wine(${name})
endfunction()
