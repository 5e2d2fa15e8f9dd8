// The one parameter record of every file dialog.
#pragma once

#include <cstdint>

#include "platform/win32.h"

struct DialogState {
  OPENFILENAMEA open_file;
  CHOOSECOLORA choose_color;  // no command shows it
  CHOOSEFONTA choose_font;    // no command shows it
  char path_buffer[512];      // where each dialog starts and returns its path
  char title_buffer[512];
  COLORREF custom_colors;
  std::int32_t attached;
  LOGFONTA log_font;
  HFONT font;

  DialogState();
  ~DialogState();

  // The state of construction, again: empty buffers, zero blocks, not attached.
  void clear();
  void attach(HWND owner);
  // 1 when the user confirmed a file name, 0 on cancel or failure.
  int show_save();
};

extern DialogState dialog_state;

DWORD const dialog_path_capacity = 260;

DWORD const open_dialog_flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;  // 0x1004
DWORD const save_dialog_flags =
    OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;  // 0x806
