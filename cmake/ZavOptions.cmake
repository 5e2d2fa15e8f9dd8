# Compile options shared by every target of the project, and the toolchain
# quirks in one place.

# The program's narrow strings are code page 932 bytes in every build; the
# sources stay UTF-8.
set(ZAV_EXEC_CHARSET -finput-charset=UTF-8 -fexec-charset=CP932)

function(zav_target_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra ${ZAV_EXEC_CHARSET})
  if(ZAV_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()

if(WIN32)
  # A program that imports only system DLLs: static libgcc, libstdc++ and winpthread.
  add_link_options(-static -static-libgcc -static-libstdc++)
  # Keep ASLR and DEP on, and leave no time stamp so that builds are reproducible.
  add_link_options(-Wl,--dynamicbase -Wl,--nxcompat -Wl,--no-insert-timestamp)
  # Users get no symbol tables: the zip strips them anyway.
  add_link_options(-s)
  # No path of the build folder inside the binaries.
  add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
endif()
