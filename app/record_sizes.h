// The sizes the program writes into the records it hands to the platform:
// those of 32-bit Windows, whatever the build's own structures measure (the
// host's are larger). The icon's record takes the platform's own
// NOTIFYICONDATAA_V1_SIZE, the size of its first version.
#pragma once

#include "platform/win32.h"

UINT const window_class_size = 48;   // WNDCLASSEXA
DWORD const open_file_size = 88;     // OPENFILENAMEA in full, up to FlagsEx
DWORD const choose_color_size = 36;  // CHOOSECOLORA
DWORD const choose_font_size = 60;   // CHOOSEFONTA

#ifdef _WIN32
static_assert(sizeof(WNDCLASSEXA) == window_class_size);
static_assert(sizeof(OPENFILENAMEA) == open_file_size, "the full record, up to FlagsEx");
static_assert(sizeof(CHOOSECOLORA) == choose_color_size);
static_assert(sizeof(CHOOSEFONTA) == choose_font_size);
static_assert(NOTIFYICONDATAA_V1_SIZE == 88);
#endif
