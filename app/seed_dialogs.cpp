#include "app/seed_dialogs.h"

#include <string>

#include "app/dialog_state.h"
#include "app/exact_name_hook.h"
#include "app/module_path.h"
#include "app/seed_command.h"
#include "app/seed_messages.h"
#include "app/settings.h"
#include "app/tray_window.h"
#include "platform/win32.h"

namespace {

// Each open dialog sets its own flags and title, so that an earlier save
// dialog's 0x806 and title do not carry over.
BOOL show_open(LPCSTR title, LPCSTR file_types) {
  OPENFILENAMEA& dialog = dialog_state.open_file;
  dialog.Flags = open_dialog_flags | exact_name_hook_flags;
  dialog.lpstrTitle = title;
  dialog.lpstrFilter = file_types;
  return GetOpenFileNameA(&dialog);
}

}  // namespace

void select_seed_flow() {
  if (!show_open(nullptr, seed_file_types)) return;
  store_seed_setting(dialog_state.path_buffer);
}

void create_seed_flow() {
  if (!show_open(source_dialog_title, source_file_types)) return;
  std::string const source_path = dialog_state.path_buffer;
  // The program is to end once this dialog is gone: no second one.
  if (close_requested) return;

  OPENFILENAMEA& dialog = dialog_state.open_file;
  dialog.lpstrTitle = destination_dialog_title;
  dialog.lpstrFilter = destination_file_types;
  // Copied whole (a module path has at most 259 characters, so the 512 bytes
  // hold it); the dialog reads only its nMaxFile of 260. With the program's
  // own name the proposal has at most 258 characters. Renamed to six
  // characters or less, the program may sit in a folder of 252 or more:
  // Wine's dialog then opens in that folder with the name cut to the 259th
  // character ("zav.s" beside a folder of 253), and OK returns the cut name.
  std::string const proposed = module_dir + "zav.sed";
  lstrcpyA(dialog_state.path_buffer, proposed.c_str());
  if (!dialog_state.show_save()) return;

  create_seed_file(source_path.c_str(), dialog_state.path_buffer);
}
