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
endif()

# The build's Python steps (the users' readme, the checks of the binaries, the
# replace tests): Debian's interpreter first, the one that has python3-pefile.
find_program(ZAV_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(ZAV_PYTHON3 python3 REQUIRED)

# AddressSanitizer and UndefinedBehaviorSanitizer on every target (the
# host-sanitize and fuzz presets); the fuzz build adds libFuzzer's coverage.
if(ZAV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  # Programs only: the fault shim, preloaded, takes the run time from its program.
  string(APPEND CMAKE_EXE_LINKER_FLAGS " -fsanitize=address,undefined")
endif()
if(ZAV_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# The x86 processors, where the MMX transform and its probe build.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86_64|AMD64|amd64)$")
  set(ZAV_X86 ON)
else()
  set(ZAV_X86 OFF)
endif()

# zav_mmx_transform(target source): on x86, the MMX transform's source joins
# the target, compiled for MMX alone, and the dispatch offers it.
function(zav_mmx_transform target source)
  if(ZAV_X86)
    target_sources(${target} PRIVATE ${source})
    set_source_files_properties(${source} PROPERTIES COMPILE_OPTIONS -mmmx)
    target_compile_definitions(${target} PRIVATE ZAV_SEED_MMX)
  endif()
endfunction()
