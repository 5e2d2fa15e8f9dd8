// Start-up: paths, the window class, the hidden window and the message loop.
// WinMain itself is declared by the platform's headers (platform/win32.h).
#pragma once

#include "platform/win32.h"

ATOM register_main_window_class(HINSTANCE instance);
// 1 when the window exists and is hidden, 0 when it could not be created.
int create_main_window(HINSTANCE instance, int show_command);
