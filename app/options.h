// The menu's on/off options, one row each: the load, the toggle and the check
// marks read this table, so nothing else in the program changes for a new
// option. It takes its flag (declared in app/settings.h, defined among the
// program objects), its command id in res/resource_ids.h, a row here, its
// line in the menu resource and that line's copy in the tests' menu
// (tests/app/program_resources.h).
#pragma once

#include <cstdint>

#include "app/settings.h"
#include "platform/win32.h"
#include "res/resource_ids.h"

struct Option {
  UINT command;  // its menu item
  LPCSTR key;    // in settings_section
  std::int32_t* flag;
  std::int32_t initial;  // before the settings are read, and when the key is missing
};

inline constexpr Option options[] = {
    {IDM_USE_SYMBOLS, "Kigou", &use_symbols, 1},
    {IDM_RANDOM_SHIFT, "Shift", &random_shift, 1},
};

// The row's initial value, for the flag's own definition.
constexpr std::int32_t initial_value(std::int32_t const* flag) {
  for (Option const& option : options) {
    if (option.flag == flag) return option.initial;
  }
  return 0;
}

// The row of a menu command, or null for a command that is no option.
inline Option const* option_of_command(UINT command) {
  for (Option const& option : options) {
    if (option.command == command) return &option;
  }
  return nullptr;
}
