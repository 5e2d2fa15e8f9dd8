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

# The prefixes and the other user that the tests share with the scripts:
# each a variable of its name in scripts/names.env.
file(STRINGS ${PROJECT_SOURCE_DIR}/scripts/names.env zav_names REGEX "^[A-Z_0-9]+=")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/scripts/names.env)
foreach(line IN LISTS zav_names)
  string(REGEX MATCH "^([A-Z_0-9]+)=(.*)$" _ "${line}")
  set(${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
endforeach()

# Under Wine every test runs in the environment of scripts/wine.env, once in
# a 32-bit prefix and once in a 64-bit one, where the i686 programs run
# through WoW64 as on 64-bit Windows. scripts/wine-prefix.sh makes each prefix
# (of the WINEARCH that the test states) and starts its server, which stays up
# from the first test to the last. The 64-bit twins carry the label win64 and
# the suffix _win64; the test presets windows and windows-64 run one arch each.
if(ZAV_TESTS AND WIN32)
  set(ZAV_WINE_ARCHES win32 win64)
  set(zav_wine_prefix_win32 ${PROJECT_SOURCE_DIR}/${ZAV_WINE_TESTS})
  set(zav_wine_prefix_win64 ${PROJECT_SOURCE_DIR}/${ZAV_WINE_TESTS_64})
  set(zav_wine_suffix_win32 "")
  set(zav_wine_suffix_win64 _win64)
  file(STRINGS ${PROJECT_SOURCE_DIR}/scripts/wine.env zav_wine_environment REGEX "^[A-Z_]+=")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/scripts/wine.env)
  set(zav_wine_prefix_sh ${PROJECT_SOURCE_DIR}/scripts/wine-prefix.sh)
  foreach(arch IN LISTS ZAV_WINE_ARCHES)
    set(suffix ${zav_wine_suffix_${arch}})
    set(prefix ${zav_wine_prefix_${arch}})
    add_test(NAME wine_server_up${suffix} COMMAND bash ${zav_wine_prefix_sh} --server ${prefix})
    add_test(NAME wine_server_down${suffix} COMMAND bash ${zav_wine_prefix_sh} --stop ${prefix})
    set_tests_properties(wine_server_up${suffix} wine_server_down${suffix} PROPERTIES ENVIRONMENT WINEARCH=${arch})
    set_tests_properties(wine_server_up${suffix} PROPERTIES FIXTURES_SETUP wine_server${suffix} TIMEOUT 300)
    set_tests_properties(wine_server_down${suffix} PROPERTIES FIXTURES_CLEANUP wine_server${suffix} TIMEOUT 60)
    if(suffix)
      set_tests_properties(wine_server_up${suffix} wine_server_down${suffix} PROPERTIES LABELS ${arch})
    endif()
  endforeach()
endif()

# zav_add_test(NAME [ONE_ARCH] [LABELS labels...] [TIMEOUT seconds] COMMAND command...)
# A test that runs Windows programs under Wine: on Windows builds once in each
# prefix (ONE_ARCH: in the 32-bit one alone), elsewhere once as it is.
function(zav_add_test name)
  cmake_parse_arguments(arg "ONE_ARCH" "TIMEOUT" "LABELS;COMMAND" ${ARGN})
  set(arches native)
  if(WIN32)
    set(arches ${ZAV_WINE_ARCHES})
    if(arg_ONE_ARCH)
      set(arches win32)
    endif()
  endif()
  foreach(arch IN LISTS arches)
    set(test ${name}${zav_wine_suffix_${arch}})
    add_test(NAME ${test} COMMAND ${arg_COMMAND})
    set(labels ${arg_LABELS})
    if(zav_wine_suffix_${arch})
      list(APPEND labels ${arch})
    endif()
    if(labels)
      set_tests_properties(${test} PROPERTIES LABELS "${labels}")
    endif()
    if(arg_TIMEOUT)
      set_tests_properties(${test} PROPERTIES TIMEOUT ${arg_TIMEOUT})
    endif()
    if(WIN32)
      set_tests_properties(${test} PROPERTIES FIXTURES_REQUIRED wine_server${zav_wine_suffix_${arch}}
        ENVIRONMENT "${zav_wine_environment};WINEPREFIX=${zav_wine_prefix_${arch}};WINEARCH=${arch}")
    endif()
  endforeach()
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
  zav_add_test(${name} LABELS unit ${arg_LABELS} TIMEOUT 600 COMMAND ${name})
endfunction()
