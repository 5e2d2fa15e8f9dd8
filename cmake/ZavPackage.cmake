# The zip for users: `cmake --build --preset windows --target package` writes
# build/windows/zavx-<version>-win32.zip with zavx.exe, zav.dll and readme.txt.
# readme.txt is UTF-8 with a byte-order mark and CRLF: Notepad shows both of its
# halves, Japanese and English, whatever the system's code page.
if(NOT WIN32 OR NOT TARGET zavx OR NOT TARGET zav)
  return()
endif()

# Only the "user" component goes into the zip, whatever else may install.
install(TARGETS zavx zav RUNTIME DESTINATION . COMPONENT user)
install(FILES ${PROJECT_SOURCE_DIR}/res/readme.txt DESTINATION . COMPONENT user)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME zavx)
set(CPACK_PACKAGE_VENDOR zavx)
set(CPACK_PACKAGE_FILE_NAME zavx-${PROJECT_VERSION}-win32)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};zavx;user;/")
set(CPACK_STRIP_FILES ON)
include(CPack)
