#include "app/tray_window.h"

#include "app/dialog_state.h"
#include "app/module_path.h"
#include "app/options.h"
#include "app/seed_dialogs.h"
#include "app/seed_messages.h"
#include "app/settings.h"
#include "companion/zav.h"
#include "res/resource_ids.h"

namespace {

void add_tray_icon(HWND window) {
  tray_icon_data.cbSize = NOTIFYICONDATAA_V1_SIZE;
  tray_icon_data.uID = tray_icon_id;
  tray_icon_data.hWnd = window;
  tray_icon_data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  tray_icon_data.hIcon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDI_APP));
  tray_icon_data.uCallbackMessage = WM_TRAY_NOTIFY;
  lstrcpyA(tray_icon_data.szTip, tray_icon_tip);
  taskbar_created_message = RegisterWindowMessageA("TaskbarCreated");
  Shell_NotifyIconA(NIM_ADD, &tray_icon_data);
}

// update_menu_checks comes last because it needs both the loaded flags and tray_menu.
void on_create(HWND window) {
  load_settings();
  tray_menu = GetSubMenu(GetMenu(window), 0);
  zav_ordinal_2();
  dialog_state.attach(window);
  add_tray_icon(window);
  update_menu_checks();
}

// The icon goes while its window still exists. DestroyWindow then sends WM_DESTROY, which posts
// the quit message that ends the loop.
void on_close(HWND window) {
  Shell_NotifyIconA(NIM_DELETE, &tray_icon_data);
  zav_ordinal_3();
  DestroyWindow(window);
}

void show_tray_menu(HWND window) {
  POINT cursor{};
  GetCursorPos(&cursor);
  // Without the foreground the menu would not close when the user clicks elsewhere.
  SetForegroundWindow(window);
  // With no return-command flag, the choice arrives as WM_COMMAND and ends in on_command.
  TrackPopupMenu(tray_menu, 0, cursor.x, cursor.y, 0, window, nullptr);
  // Forces a task switch so that the next click on the icon opens the menu again.
  PostMessageA(window, WM_NULL, 0, 0);
}

void on_tray_notify(HWND window, LPARAM mouse_message) {
  switch (mouse_message) {
    case WM_LBUTTONDOWN:
      show_tray_menu(window);
      break;
    case WM_RBUTTONDOWN:
      SendMessageA(window, WM_CLOSE, 0, 0);
      break;
    default:
      break;
  }
}

void toggle_option(Option const& option) {
  *option.flag = *option.flag == 0 ? 1 : 0;
  update_menu_checks();
  store_int_setting(settings_section, option.key, *option.flag, settings_path.c_str());
}

// One flow at a time: a second would rewrite the one record that the open
// dialog uses, and a close would destroy the dialog's owner under it (and
// under any box the dialog shows), so the close waits for the flow's end.
void run_seed_flow(HWND window, void (*flow)()) {
  if (seed_flow_running) return;
  seed_flow_running = true;
  flow();
  seed_flow_running = false;
  if (close_requested) on_close(window);
}

void on_command(HWND window, UINT id) {
  switch (id) {
    case IDM_SELECT_SEED:
      run_seed_flow(window, select_seed_flow);
      break;
    case IDM_CREATE_SEED:
      run_seed_flow(window, create_seed_flow);
      break;
    case IDM_EXIT:
      SendMessageA(window, WM_CLOSE, 0, 0);
      break;
    default:
      if (Option const* option = option_of_command(id)) toggle_option(*option);
      break;
  }
}

}  // namespace

void update_menu_checks() {
  for (Option const& option : options) {
    CheckMenuItem(tray_menu, option.command,
                  MF_BYCOMMAND | (*option.flag != 0 ? MF_CHECKED : MF_UNCHECKED));
  }
}

LRESULT CALLBACK main_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE:
      on_create(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_CLOSE:
      if (seed_flow_running)
        close_requested = true;
      else
        on_close(window);
      return 0;
    case WM_COMMAND:
      on_command(window, LOWORD(wparam));
      return 0;
    case WM_TRAY_NOTIFY:
      on_tray_notify(window, lparam);
      return 0;
    default:
      break;
  }
  if (message == taskbar_created_message && message != 0) {
    Shell_NotifyIconA(NIM_ADD, &tray_icon_data);
    return 0;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}
