// A fresh program for each test: program-wide objects as at start, the
// recording window system reset, and a temporary folder that holds zav.ini.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/recording.h"
#include "platform/win32.h"
#include "tests/support/files.h"
#include "tests/support/scratch_folder.h"

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Forgets every call, window and message, and gives the module the
  // program's resources again.
  static void reset_platform();
  // Registers the class and creates the window, as WinMain does, then
  // forgets the calls so far.
  void create_window();
  // What the platform would call for a message of the main window.
  LRESULT proc(UINT message, WPARAM wparam = 0, LPARAM lparam = 0);
  LRESULT command(UINT id) { return proc(WM_COMMAND, id, 0); }

  void write_settings(const std::string& text);  // the whole of zav.ini
  std::string settings_text();                   // "" when there is no file
  // Read from zav.ini's bytes.
  int stored_int(const char* key, int fallback = -999);
  std::string stored_seed();  // "<none>" when missing

  ScratchFolder folder_;
  std::string const dir = folder_.path() + "/";  // the program's folder, ending in '/'
};

// The journal line of the program's CreateWindowExA.
std::string const created_window_line =
    "CreateWindowExA(0, zavx, zavx, 13565952, -2147483648, -2147483648, -2147483648, "
    "-2147483648, null, null, module, null)";

// `lines` without any line equal to `left_out`.
std::vector<std::string> without(std::vector<std::string> lines, const std::string& left_out);
