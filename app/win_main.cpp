#include "app/win_main.h"

#include "app/module_path.h"
#include "app/program_objects.h"
#include "app/record_sizes.h"
#include "app/seed_messages.h"
#include "app/shown_text.h"
#include "app/tray_window.h"
#include "res/resource_ids.h"

namespace {

char main_window_class[] = "zavx";

int run_message_loop() {
  MSG message{};
  while (GetMessageA(&message, nullptr, 0, 0)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  // The loop ends on WM_QUIT, whose wParam is the value given to PostQuitMessage, here 0.
  return static_cast<int>(message.wParam);
}

}  // namespace

ATOM register_main_window_class(HINSTANCE instance) {
  WNDCLASSEXA window_class{};
  window_class.cbSize = window_class_size;
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = main_window_proc;
  window_class.cbClsExtra = 0;
  window_class.cbWndExtra = 0;
  window_class.hInstance = instance;
  window_class.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
  window_class.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  // The window gets its menu from the class; on_create takes the popup out of it.
  window_class.lpszMenuName = tray_menu_name;
  window_class.lpszClassName = main_window_class;
  window_class.hIconSm = LoadIconA(nullptr, IDI_APPLICATION);
  return RegisterClassExA(&window_class);
}

int create_main_window(HINSTANCE instance, int /*show_command*/) {
  // WM_CREATE is handled inside this call, so the settings are loaded and the icon requested
  // before it returns.
  HWND const window = CreateWindowExA(0, main_window_class, main_window_title, WS_OVERLAPPEDWINDOW,
                                      CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                      nullptr, nullptr, instance, nullptr);
  if (!window) return 0;
  // Never shown, whatever the show command asks: the icon is the program's face.
  ShowWindow(window, SW_HIDE);
  return 1;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE /*previous*/, LPSTR /*command_line*/,
                   int show_command) {
  std::optional<std::string> const folder = program_folder(GetModuleHandleA(nullptr));
  set_start_state(folder.value_or(std::string()));

  if (!register_main_window_class(instance)) return 0;
  if (!create_main_window(instance, show_command)) return 0;
  // Once, with the icon in place: the program runs on, keeping no settings.
  if (!folder) show_error_box(nullptr, unnamed_folder_text);
  return run_message_loop();
}
