// Where the program lives and where its settings file is.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/win32.h"

// Both set by set_start_state (app/program_objects.h); both empty when the
// program's folder has no narrow name, and then no settings are kept.
extern std::string module_dir;     // the executable's folder, ending in a backslash
extern std::string settings_path;  // module_dir followed by "zav.ini"

// The longest module_dir: the dialogs' 512-byte path buffer takes it with
// "zav.sed" and the terminator.
std::size_t const longest_module_dir = 504;

// The folder part of an executable's path, up to and including the last
// backslash that is a character of its own: in code page 932 the byte 0x5C is
// also the second byte of characters such as "ソ" and "表".
std::string module_folder_of(const char* executable_path);

// The narrow name of the program's own folder that leads to it, or none.
// The narrow module path is best-fitted (Łódź as Lodz, a look-alike folder)
// and cut at 260 bytes (an ancestor), so the folder is taken from the wide
// path: its exact narrow form, else that of its short (8.3) form, and only
// when it fits longest_module_dir.
std::optional<std::string> program_folder(HMODULE module);
