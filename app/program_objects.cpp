// Every program-wide object, in one translation unit so that they are set up
// in this order before WinMain and torn down in reverse after it.
#include "app/program_objects.h"

#include <cstdint>
#include <string>

#include "app/dialog_state.h"
#include "app/module_path.h"
#include "app/options.h"
#include "app/seed_command.h"
#include "app/settings.h"
#include "app/tray_window.h"

std::string module_dir;
std::string settings_path;
DialogState dialog_state;
Sha512Hasher seed_hasher;

// Constant-initialised, so their place in the order does not matter.
std::int32_t use_symbols = initial_value(&use_symbols);
std::int32_t random_shift = initial_value(&random_shift);
HMENU tray_menu = nullptr;
NOTIFYICONDATAA tray_icon_data = {};
UINT taskbar_created_message = 0;
bool seed_flow_running = false;
bool close_requested = false;
bool settings_box_shown = false;

void set_start_state(const std::string& folder) {
  module_dir = folder;
  settings_path = module_dir + "zav.ini";
  for (Option const& option : options) *option.flag = option.initial;
  tray_menu = nullptr;
  tray_icon_data = NOTIFYICONDATAA{};
  taskbar_created_message = 0;
  seed_flow_running = false;
  close_requested = false;
  settings_box_shown = false;
  dialog_state.clear();
}
