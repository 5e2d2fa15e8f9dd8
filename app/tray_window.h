// The hidden main window: its procedure, the notification-area icon and the
// popup menu.
#pragma once

#include "platform/win32.h"

extern HMENU tray_menu;                 // first popup of the window's menu "MYMENU"
extern NOTIFYICONDATAA tray_icon_data;  // filled at creation, passed again to remove the icon
// Broadcast when the notification area starts again (after Explorer
// restarts); it has dropped every icon by then. 0 until registered.
extern UINT taskbar_created_message;
// A seed flow's file dialogs and boxes run message loops that still deliver
// the icon's menu, commands and WM_CLOSE here: true while one runs, and once
// a close waits for its end.
extern bool seed_flow_running;
extern bool close_requested;

LRESULT CALLBACK main_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Check marks follow the flags; the menu never remembers them.
void update_menu_checks();

UINT const tray_icon_id = 1;
UINT const WM_TRAY_NOTIFY = WM_APP + 100;  // the icon's callback message
