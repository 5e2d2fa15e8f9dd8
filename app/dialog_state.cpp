#include "app/dialog_state.h"

#include <algorithm>
#include <iterator>

#include "app/exact_name_hook.h"
#include "app/record_sizes.h"

DialogState::DialogState() { clear(); }

DialogState::~DialogState() { DeleteObject(font); }

// Field by field rather than from a fresh record, whose release would be a
// platform call.
void DialogState::clear() {
  open_file = {};
  choose_color = {};
  choose_font = {};
  std::fill(std::begin(path_buffer), std::end(path_buffer), '\0');
  std::fill(std::begin(title_buffer), std::end(title_buffer), '\0');
  custom_colors = 0;
  attached = 0;
  log_font = {};
  font = nullptr;
}

void DialogState::attach(HWND owner) {
  open_file.lStructSize = open_file_size;
  open_file.hwndOwner = owner;
  open_file.lpstrFilter = "";
  open_file.lpstrCustomFilter = nullptr;
  open_file.nMaxCustFilter = 0;
  open_file.nFilterIndex = 1;
  // The record points into this object, so a copied DialogState would still use the original's
  // buffer.
  open_file.lpstrFile = path_buffer;
  open_file.nMaxFile = dialog_path_capacity;
  open_file.lpstrFileTitle = nullptr;
  open_file.nMaxFileTitle = dialog_path_capacity;
  open_file.lpstrInitialDir = nullptr;
  open_file.lpstrTitle = nullptr;
  open_file.Flags = open_dialog_flags;
  open_file.nFileOffset = 0;
  open_file.nFileExtension = 0;
  open_file.lpstrDefExt = nullptr;
  // Used by every dialog, each of which adds exact_name_hook_flags.
  open_file.lpfnHook = exact_name_hook;

  choose_color.lStructSize = choose_color_size;
  choose_color.hwndOwner = owner;
  choose_color.lpCustColors = &custom_colors;
  choose_color.Flags = CC_SOLIDCOLOR;

  choose_font.lStructSize = choose_font_size;
  choose_font.hwndOwner = owner;
  choose_font.lpLogFont = &log_font;
  choose_font.Flags = CF_SCREENFONTS | CF_USESTYLE;

  attached = 1;
}

int DialogState::show_save() {
  // Replaces the flags whole: OFN_FILEMUSTEXIST left from an open dialog would refuse a new file
  // name.
  open_file.Flags = save_dialog_flags | exact_name_hook_flags;
  return GetSaveFileNameA(&open_file) ? 1 : 0;
}
