#include "tests/app/app_fixture.h"

#include <algorithm>

#include "app/module_path.h"
#include "app/program_objects.h"
#include "app/tray_window.h"
#include "app/win_main.h"
#include "tests/app/program_resources.h"

void AppTest::reset_platform() {
  recording::reset();
  script_program_resources();
}

void AppTest::SetUp() {
  recording::reset();  // no observer of an earlier test may see these

  set_start_state(dir);
  reset_platform();
}

void AppTest::TearDown() { recording::reset(); }

void AppTest::create_window() {
  // A failed ASSERT leaves only this helper; the calling test runs on.
  ASSERT_NE(register_main_window_class(recording::module()), 0);
  ASSERT_EQ(create_main_window(recording::module(), SW_SHOWNORMAL), 1);
  recording::clear_journal();
}

LRESULT AppTest::proc(UINT message, WPARAM wparam, LPARAM lparam) {
  return main_window_proc(recording::main_window(), message, wparam, lparam);
}

void AppTest::write_settings(const std::string& text) { write_file(settings_path, text); }

std::string AppTest::settings_text() { return read_file(settings_path); }

int AppTest::stored_int(const char* key, int fallback) {
  std::optional<std::string> const value = ini_value(settings_text(), key);
  // The fallback stands for a missing key alone; text that does not start with a number makes
  // std::stoi throw.
  return value ? std::stoi(*value) : fallback;
}

std::string AppTest::stored_seed() { return ini_value(settings_text(), "seed").value_or("<none>"); }

std::vector<std::string> without(std::vector<std::string> lines, const std::string& left_out) {
  lines.erase(std::remove(lines.begin(), lines.end(), left_out), lines.end());
  return lines;
}
