// The one seam to the operating system: the real headers on Windows, our own
// stand-in of the same subset everywhere else.
#pragma once

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
// windows.h first: the others build on its types.
// clang-format off
#include <windows.h>
#include <commdlg.h>
#include <shellapi.h>
// clang-format on
#else
#include "host/win32_host.h"
#endif
