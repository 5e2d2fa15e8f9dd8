# Compile options shared by every target of the project, and the toolchain
# quirks in one place.

# The program's narrow strings are code page 932 bytes in every GCC build; the
# sources stay UTF-8. Clang knows no code page 932: the fuzz build, the only
# clang one, builds nothing that prints a Japanese text.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(ZAV_EXEC_CHARSET)
else()
  set(ZAV_EXEC_CHARSET -finput-charset=UTF-8 -fexec-charset=CP932)
endif()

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
  # Stripped once, here, when linked: the zip carries the very files the build made.
  add_link_options(-s)
  # No path of the build folder inside the binaries.
  add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
  # The build's Python steps (the users' readme, the checks of the binaries):
  # Debian's interpreter first, the one that has python3-pefile.
  find_program(ZAV_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
  find_program(ZAV_PYTHON3 python3 REQUIRED)
endif()
