// The menu command's builder, on the program's one hasher.
#pragma once

#include "seed/sha512/sha512.h"

// The program's one hasher. Only what calls create_seed_file defines it: the
// program among its program-wide objects, and the fault tests' child.
extern Sha512Hasher seed_hasher;

// Reads the mask, builds, and tells the user in a message box when the build
// failed.
void create_seed_file(const char* source_path, const char* destination_path);
