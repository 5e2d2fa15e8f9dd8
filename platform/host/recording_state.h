// The recording window system's shared state, for the stand-in's own files
// and the companion's host fake. Tests use recording.h instead.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/recording.h"

namespace recording::internal {

// The handles the stand-in gives out.
HINSTANCE const the_module = reinterpret_cast<HINSTANCE>(0x400000);
HWND const the_window = reinterpret_cast<HWND>(0x10010);
HMENU const the_window_menu = reinterpret_cast<HMENU>(0x20001);
HMENU const the_popup_menu = reinterpret_cast<HMENU>(0x20002);
HICON const application_icon = reinterpret_cast<HICON>(0x7F00);
HICON const program_icon = reinterpret_cast<HICON>(0x30065);
HCURSOR const arrow_cursor = reinterpret_cast<HCURSOR>(0x7F01);
HGDIOBJ const white_brush = reinterpret_cast<HGDIOBJ>(0x40000);
HWND const the_file_dialog = reinterpret_cast<HWND>(0x10020);
HWND const the_hook_dialog = reinterpret_cast<HWND>(0x10021);  // the hook's child of it
HWND const the_file_types = reinterpret_cast<HWND>(0x10022);   // its file-type combo box

struct State {
  Script script;
  std::vector<Call> journal;
  std::optional<WNDCLASSEXA> window_class;
  bool alive = false;
  bool has_menu = false;
  std::deque<MSG> posted;
  std::optional<int> quit_code;
  // The popup's check marks by command id, from the menu resource on load.
  std::map<UINT, bool> checks;
  std::map<std::string, UINT> registered_messages;
  // The file dialog on show: what its hook reads, and the result it set.
  std::optional<DialogAnswer> shown_answer;
  LONG_PTR dialog_result = 0;
  // The shown dialog's title, and its file types' entries with their data.
  std::wstring dialog_title;
  std::vector<std::pair<std::wstring, LRESULT>> dialog_types;
  LRESULT dialog_type_chosen = CB_ERR;
  // The procedure put in front of the dialog's own, an ANSI one; or none.
  WNDPROC dialog_procedure = nullptr;
};

State& state();

// Journals a call; the caller may add the records it passed, then notify.
Call& record(std::string name, std::vector<std::string> args);
// Lets the script's observer see the call.
void notify(const Call& call);

std::string number(long long value);
std::string text_or_null(LPCSTR text);

// A message's arguments as the journal shows them: the message in hex.
std::vector<std::string> message_args(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Calls the window procedure for the one window while it exists.
LRESULT deliver(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Loads the class menu of this name from the scripted resource, with its
// check marks; false when the module has no such menu.
bool load_class_menu(LPCSTR name);

}  // namespace recording::internal
