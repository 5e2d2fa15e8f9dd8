// The program-wide objects' state at start, set in one place.
#pragma once

#include <string>

// The program as it starts in `folder` (ending in a separator): module_dir
// and settings_path from it, the option flags at their initial values, and
// no menu, icon record, restart message, attached dialogs or running flow yet. WinMain calls it
// with the executable's folder before the window class exists, the tests with theirs.
void set_start_state(const std::string& folder);
