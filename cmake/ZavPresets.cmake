# The build folders are the presets' binaryDir in CMakePresets.json, and only
# there: the build and the scripts read them from it.
#   include(ZavPresets) + zav_preset_binary_dir(PRESET VAR)    in CMake
#   cmake -D ZAV_PRESET=PRESET -P cmake/ZavPresets.cmake        prints it, for a script

function(zav_preset_binary_dir preset out)
  get_filename_component(root ${CMAKE_CURRENT_FUNCTION_LIST_DIR} DIRECTORY)
  file(READ ${root}/CMakePresets.json presets)
  if(NOT CMAKE_SCRIPT_MODE_FILE)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${root}/CMakePresets.json)
  endif()
  string(JSON count LENGTH "${presets}" configurePresets)
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON name GET "${presets}" configurePresets ${i} name)
    if(name STREQUAL preset)
      string(JSON dir ERROR_VARIABLE missing GET "${presets}" configurePresets ${i} binaryDir)
      if(missing)
        message(FATAL_ERROR "the preset ${preset} states no binaryDir of its own")
      endif()
      string(REPLACE "\${sourceDir}" "${root}" dir "${dir}")
      set(${out} ${dir} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "CMakePresets.json has no configure preset ${preset}")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND DEFINED ZAV_PRESET)
  zav_preset_binary_dir(${ZAV_PRESET} dir)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo ${dir})
endif()
