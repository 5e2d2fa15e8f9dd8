// Where the program lives and where its settings file is.
#pragma once

#include <string>

// Both set by set_start_state (app/program_objects.h).
extern std::string module_dir;     // the executable's folder, ending in a backslash
extern std::string settings_path;  // module_dir followed by "zav.ini"

// The folder part of an executable's path, up to and including the last
// backslash that is a character of its own: in code page 932 the byte 0x5C is
// also the second byte of characters such as "ソ" and "表".
std::string module_folder_of(const char* executable_path);
