// The companion library zav.dll, imported by ordinal only. The names below
// are ours: the DLL exports the two entry points without names.
#pragma once

#include "platform/win32.h"

extern "C" {
int WINAPI zav_ordinal_2(void);  // once at window creation
int WINAPI zav_ordinal_3(void);  // once at close
}
