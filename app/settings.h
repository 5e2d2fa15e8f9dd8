// The settings file: section "zavx" of settings_path, through the platform's
// private-profile functions.
#pragma once

#include <cstdint>

#include "platform/win32.h"

// Non-zero means on. Their keys and initial values are in app/options.h.
extern std::int32_t use_symbols;
extern std::int32_t random_shift;

extern char const settings_section[];  // "zavx"

// True while the box that a failed write shows is up.
extern bool settings_box_shown;

// Whether zav.ini holds `text` as one value: a control character (a line
// feed) would add lines, sections or keys. Narrow trail bytes are never one.
bool fits_one_value(LPCSTR text);

void load_settings();
void store_int_setting(LPCSTR section, LPCSTR key, std::int32_t value, LPCSTR path);
void store_seed_setting(LPCSTR seed_path);
