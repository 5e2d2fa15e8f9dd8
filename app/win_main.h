// Start-up: paths, the window class, the hidden window and the message loop.
#pragma once

#include "platform/win32.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command_line, int show_command);

ATOM register_main_window_class(HINSTANCE instance);
// 1 when the window exists and is hidden, 0 when it could not be created.
int create_main_window(HINSTANCE instance, int show_command);
