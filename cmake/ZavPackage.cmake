# The zip for users: `cmake --build --preset windows --target package` writes
# zavx-<version>-win32.zip in the build folder, with zavx.exe and zav.dll as
# the build linked them (stripped there, so CPack strips nothing) and
# readme.txt, made from the README's two user sections by res/make_readme.py.
if(NOT WIN32 OR NOT TARGET zavx OR NOT TARGET zav)
  return()
endif()

set(zav_readme ${CMAKE_BINARY_DIR}/readme.txt)
add_custom_command(
  OUTPUT ${zav_readme}
  COMMAND ${ZAV_PYTHON3} ${PROJECT_SOURCE_DIR}/res/make_readme.py ${PROJECT_SOURCE_DIR}/README.md
          ${PROJECT_VERSION} ${zav_readme}
  DEPENDS ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/res/make_readme.py
  COMMENT "Writing the users' readme.txt from README.md"
  VERBATIM)
add_custom_target(zav_readme ALL DEPENDS ${zav_readme})

# Only the "user" component goes into the zip, whatever else may install.
install(TARGETS zavx zav RUNTIME DESTINATION . COMPONENT user)
install(FILES ${zav_readme} DESTINATION . COMPONENT user)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME zavx)
set(CPACK_PACKAGE_VENDOR zavx)
set(CPACK_PACKAGE_FILE_NAME zavx-${PROJECT_VERSION}-win32)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};zavx;user;/")
include(CPack)
