// The settings file: section "zavx" of settings_path, through the platform's
// private-profile functions.
#pragma once

#include <cstdint>

#include "platform/win32.h"

// Non-zero means on. Their keys and initial values are in app/options.h.
extern std::int32_t use_symbols;
extern std::int32_t random_shift;

extern char const settings_section[];  // "zavx"

void load_settings();
void store_int_setting(LPCSTR section, LPCSTR key, std::int32_t value, LPCSTR path);
void store_seed_setting(LPCSTR seed_path);
