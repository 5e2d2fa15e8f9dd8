// The hidden main window: its procedure, the notification-area icon and the
// popup menu.
#pragma once

#include "platform/win32.h"

extern HMENU tray_menu;                 // first popup of the window's menu "MYMENU"
extern NOTIFYICONDATAA tray_icon_data;  // filled at creation, passed again to remove the icon

LRESULT CALLBACK main_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Check marks follow the flags; the menu never remembers them.
void update_menu_checks();

UINT const tray_icon_id = 1;
