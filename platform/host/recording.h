// The recording window system of the host build: every window, menu, shell,
// dialog, message-box and companion call goes into one journal with its
// arguments, the questions a file dialog's hook asks of its dialog included,
// and what the "user" and the platform answer comes from a script. The
// settings file, string, code-page, tick and hardware-profile calls are not
// journaled: tests see their results. Tests reset it, script it, run the
// program's code and read the journal.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32.h"

namespace recording {

// The OPENFILENAMEA fields as they were when a file dialog was called.
struct FileDialog {
  DWORD struct_size = 0;
  HWND owner = nullptr;
  std::vector<std::string> file_types;  // description, pattern, description, ...
  DWORD filter_index = 0;
  std::string file;  // the path buffer's content
  DWORD max_file = 0;
  bool has_file_title = false;
  DWORD max_file_title = 0;
  bool has_initial_dir = false;
  std::optional<std::string> title;  // none: the platform's default title
  DWORD flags = 0;
  bool has_default_extension = false;
  bool has_hook = false;
};

// A message box as it was called.
struct MessageBoxCall {
  HWND owner = nullptr;
  std::string text;  // code page 932 bytes, as passed
  std::string caption;
  UINT style = 0;
};

struct Call {
  std::string name;  // as the platform spells it
  std::vector<std::string>
      args;  // rendered: numbers in decimal, handles by name, texts as they are
  std::optional<FileDialog> dialog;         // GetOpenFileNameA, GetSaveFileNameA
  std::optional<NOTIFYICONDATAA> icon;      // Shell_NotifyIconA: the record's content
  std::optional<WNDCLASSEXA> window_class;  // RegisterClassExA
  std::optional<MessageBoxCall> box;        // MessageBoxA

  // "name(arg, arg)", for readable orders in tests.
  std::string str() const;
};

// How a file dialog ends: the "user" confirms `path` or cancels. `path` is
// what the dialog returns in the record; `name` is the name field's wide
// text as the dialog's hook reads it (empty: `path` as typed), `folder` the
// folder the dialog shows (none: one without a file-system path). Before
// the answer the dialog sends its hook `notices`, those of the user's moves
// in it (CDN_SELCHANGE, CDN_FOLDERCHANGE), with the same name and folder
// shown; a confirmation then sends CDN_FILEOK. A dialog that its hook keeps
// open takes the next answer.
struct DialogAnswer {
  DialogAnswer() = default;
  DialogAnswer(bool confirm_in, std::string path_in, std::wstring name_in = {},
               std::optional<std::wstring> folder_in = {}, std::vector<UINT> notices_in = {})
      : confirm(confirm_in),
        path(std::move(path_in)),
        name(std::move(name_in)),
        folder(std::move(folder_in)),
        notices(std::move(notices_in)) {}
  bool confirm = false;
  std::string path;
  std::wstring name;
  std::optional<std::wstring> folder;
  std::vector<UINT> notices;
};

// The module's menu resource: its name and, by command id, whether each item
// starts checked.
struct MenuResource {
  std::string name;
  std::map<UINT, bool> checked;
};

struct Script {
  std::string module_file_name = "C:\\tools\\app.exe";
  // The module's resources, as the test scripts them: without them the
  // window gets no class menu and LoadIconA on the module finds nothing.
  std::optional<MenuResource> class_menu;
  std::optional<WORD> icon_resource;
  bool fail_register_class = false;
  bool fail_create_window = false;  // no window and no WM_CREATE
  POINT cursor{640, 480};
  LRESULT default_result = 0;  // what DefWindowProcA answers
  // Taken in order; a dialog with no answer left is cancelled.
  std::deque<DialogAnswer> dialog_answers;
  // Taken by TrackPopupMenu, which posts WM_COMMAND for a non-zero id;
  // none left or 0: the menu is dismissed.
  std::deque<UINT> menu_choices;
  // The "user's" input, read by GetMessageA once the posted messages and the
  // quit request have been taken. hwnd null means the main window.
  std::deque<MSG> input;
  // What GetTickCount answers, and the GUID text that GetCurrentHwProfileA
  // reports (at most 38 characters; none: the call fails).
  DWORD tick = 0;
  std::optional<std::string> hw_profile_guid{"{00000000-0000-0000-0000-000000000000}"};
  // The bytes a settings write finds room for; none: room for all. With a
  // limit, the write rewrites the file in place up to it and reports
  // success, as Wine does on a full disk.
  std::optional<std::size_t> disk_room;
  // Called after each call is journaled, to look at the program's state then.
  std::function<void(const Call&)> on_call;
};

// GetMessageA's exit code when the queue is empty and nothing asked to quit:
// the real one would wait for ever.
WPARAM const queue_ran_dry = 0xDEAD;

// Forgets every call, window, class and message; the script starts anew.
void reset();
// Forgets the calls so far and keeps everything else.
void clear_journal();
Script& script();
const std::vector<Call>& journal();

// The journal as "name(args)" lines, only the calls with these names when given.
std::vector<std::string> lines(const std::vector<std::string>& names = {});
// The journal's file dialogs and message boxes, in order.
std::vector<FileDialog> file_dialogs();
std::vector<MessageBoxCall> message_boxes();

// The handles the stand-in gives out, and how they appear in the journal.
HWND main_window();         // the window CreateWindowExA makes
HWND file_dialog_window();  // the Explorer dialog, owner of its hook's messages
HMENU popup_menu();
HINSTANCE module();
std::string render(const void* pointer);

bool window_alive();
// The check mark of a popup item as CheckMenuItem left it, or as the menu
// resource set it.
bool menu_item_checked(UINT id);
// Messages posted and not yet taken by GetMessageA.
std::vector<MSG> posted_messages();

}  // namespace recording
