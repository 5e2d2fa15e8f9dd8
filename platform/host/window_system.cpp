// The recording window system (see recording.h), the module calls, the string
// helpers of user32 and kernel32, and the companion's two entry points.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>

#include "companion/zav.h"
#include "platform/host/recording.h"

namespace recording {
namespace {

// Answers a program's Win32 calls from one in-memory State, with no real desktop behind it. Apart
// from the string helpers, a call is first journaled by record, then shown to the script's
// observer by notify, and then answered from the script and the state, so an observer can still
// change the answer. CreateWindowExA succeeds after a matching RegisterClassExA. From then on
// deliver runs the window procedure directly while the window is alive, and PostMessageA and
// TrackPopupMenu queue messages that GetMessageA hands out later.
HINSTANCE const the_module = reinterpret_cast<HINSTANCE>(0x400000);
HWND const the_window = reinterpret_cast<HWND>(0x10010);
HMENU const the_window_menu = reinterpret_cast<HMENU>(0x20001);
HMENU const the_popup_menu = reinterpret_cast<HMENU>(0x20002);
HICON const application_icon = reinterpret_cast<HICON>(0x7F00);
HICON const program_icon = reinterpret_cast<HICON>(0x30065);
HCURSOR const arrow_cursor = reinterpret_cast<HCURSOR>(0x7F01);
HGDIOBJ const white_brush = reinterpret_cast<HGDIOBJ>(0x40000);
ATOM const the_atom = 0xC001;
// Win32 keeps 0xC000 through 0xFFFF for registered messages; ids here count up from 0xC100, well
// clear of WM_APP.
UINT const first_registered_message = 0xC100;

// Everything that outlives a single call. While alive is true, window_class holds a value, because
// CreateWindowExA checks for one before setting the flag; deliver dereferences it on that ground.
struct State {
  Script script;
  std::vector<Call> journal;
  std::optional<WNDCLASSEXA> window_class;
  bool alive = false;
  bool has_menu = false;
  std::deque<MSG> posted;
  // Empty until PostQuitMessage is called. Exit code 0 is a real code, so it could not double as
  // "not quitting".
  std::optional<int> quit_code;
  // The popup's two check marks as the resource sets them.
  std::map<UINT, bool> checks{{40009, true}, {40011, true}};
  // Entries are not erased one by one: the next id comes from the size, and a removal would hand
  // out an id twice.
  std::map<std::string, UINT> registered_messages;
};

// Never destroyed: the program's static objects may still call in at exit.
State& state() {
  // Made on first use, so static objects of other units may call in before main as well.
  static State* const instance = new State;
  return *instance;
}

std::string number(long long value) { return std::to_string(value); }

// WM_COMMAND becomes "0x111". The longest text, "0x" with eight digits and the terminator, takes
// 11 of the 16 bytes.
std::string message_number(UINT message) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", message);
  return text;
}

std::string text_or_null(LPCSTR text) { return text ? std::string(text) : "null"; }

// Resource names are either numbers ("#101") or texts.
std::string resource_name(LPCSTR name) {
  // MAKEINTRESOURCE stores a 16-bit number in the pointer itself, so a value below 0x10000 must
  // not be read as text. A null name falls in that range too and gives "#0".
  auto const value = reinterpret_cast<UINT_PTR>(name);
  if (value < 0x10000) return "#" + number(static_cast<long long>(value));
  return name;
}

// The returned reference points into the journal vector and dies when the vector next grows.
// Callers therefore attach their snapshot and call notify before anything else can be recorded.
Call& record(std::string name, std::vector<std::string> args) {
  State& s = state();
  s.journal.push_back(Call{std::move(name), std::move(args), {}, {}, {}});
  return s.journal.back();
}

// A copy: the observer may call in again and grow the journal.
void notify(const Call& call) {
  if (!state().script.on_call) return;
  Call const seen = call;  // NOLINT(performance-unnecessary-copy-initialization): see above
  state().script.on_call(seen);
}

// Calls the procedure synchronously, on the caller's stack. A message for another window, or for
// one not alive, is dropped with result 0.
LRESULT deliver(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  State& s = state();
  if (window != the_window || !s.alive) return 0;
  return s.window_class->lpfnWndProc(window, message, wparam, lparam);
}

// The parameters are decimal: WM_COMMAND with id 2353 gives "window", "0x111", "2353", "0".
std::vector<std::string> message_args(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return {render(window), message_number(message), number(static_cast<long long>(wparam)),
          number(lparam)};
}

// Copies the texts and reduces some pointers to flags, since the caller's buffers may change or
// vanish before the journal is read. The file text is the one the program proposed, taken before
// file_dialog writes its answer over it.
FileDialog snapshot(const OPENFILENAMEA& r) {
  FileDialog d;
  d.struct_size = r.lStructSize;
  d.owner = r.hwndOwner;
  d.file_types = split_file_types(r.lpstrFilter);
  d.filter_index = r.nFilterIndex;
  if (r.lpstrFile) d.file = r.lpstrFile;
  d.max_file = r.nMaxFile;
  d.has_file_title = r.lpstrFileTitle != nullptr;
  d.max_file_title = r.nMaxFileTitle;
  d.has_initial_dir = r.lpstrInitialDir != nullptr;
  if (r.lpstrTitle) d.title = r.lpstrTitle;
  d.flags = r.Flags;
  d.has_default_extension = r.lpstrDefExt != nullptr;
  return d;
}

// Both dialogs draw on the same queue of answers, in the order they are opened. With the queue
// empty the dialog counts as cancelled.
BOOL file_dialog(const char* name, OPENFILENAMEA* r) {
  Call& call = record(name, {render(r)});
  call.dialog = snapshot(*r);
  notify(call);
  auto& answers = state().script.dialog_answers;
  if (answers.empty()) return FALSE;
  // Copied before the pop, which destroys the element. The answer is used up even if it is then
  // refused or too long.
  DialogAnswer const answer = answers.front();
  answers.pop_front();
  // A path that does not fit is the platform's failure, not a confirmation.
  if (!answer.confirm || answer.path.size() + 1 > r->nMaxFile) return FALSE;
  // The extra byte is the terminator, already counted in the check above: a path of 259 characters
  // just fits a buffer of 260.
  std::memcpy(r->lpstrFile, answer.path.c_str(), answer.path.size() + 1);
  auto const last_backslash = answer.path.rfind('\\');
  // Index of the file name within the path: for C:\a\seed.txt the last backslash is at 4, so the
  // offset is 5.
  r->nFileOffset = static_cast<WORD>(last_backslash == std::string::npos ? 0 : last_backslash + 1);
  auto const dot = answer.path.rfind('.');
  // Index just after the last dot: 10 for C:\a\seed.txt. A dot in a folder name does not count: in
  // C:\v1.2\seed it is at 5, before the name at 8, so the result is 0.
  r->nFileExtension =
      static_cast<WORD>(dot == std::string::npos || dot < r->nFileOffset ? 0 : dot + 1);
  return TRUE;
}

}  // namespace

std::string Call::str() const {
  std::string line = name + "(";
  for (std::size_t i = 0; i < args.size(); ++i) line += (i ? ", " : "") + args[i];
  return line + ")";
}

void reset() {
  State& s = state();
  // Assigns into the same object, so references from script() and journal() stay valid and see the
  // fresh contents. The check marks return to their resource defaults.
  s = State{};
}

// The script, the window and the queued messages stay as they are.
void clear_journal() { state().journal.clear(); }

// A live reference: changes take effect from the next call that reads the script.
Script& script() { return state().script; }
const std::vector<Call>& journal() { return state().journal; }

// An empty list of names selects every call. The order is the journal's, and a call appears once
// even if its name is listed twice.
std::vector<std::string> lines(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const Call& call : state().journal) {
    bool wanted = names.empty();
    for (const std::string& name : names) wanted = wanted || call.name == name;
    if (wanted) out.push_back(call.str());
  }
  return out;
}

std::vector<FileDialog> file_dialogs() {
  std::vector<FileDialog> out;
  for (const Call& call : state().journal) {
    if (call.dialog) out.push_back(*call.dialog);
  }
  return out;
}

HWND main_window() { return the_window; }
HMENU window_menu() { return the_window_menu; }
HMENU popup_menu() { return the_popup_menu; }
HINSTANCE module() { return the_module; }

// Known handles get fixed names; any other pointer goes through %p, so its text can differ from
// run to run.
std::string render(const void* pointer) {
  // A plain array: the program's static objects may render at exit.
  struct Named {
    const void* handle;
    const char* name;
  };
  static Named const names[] = {
      {nullptr, "null"},
      {the_module, "module"},
      {the_window, "window"},
      {the_window_menu, "menu"},
      {the_popup_menu, "popup"},
      {application_icon, "application-icon"},
      {program_icon, "program-icon"},
      {arrow_cursor, "arrow-cursor"},
      {white_brush, "white-brush"},
  };
  for (Named const& named : names) {
    if (named.handle == pointer) return named.name;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%p", pointer);
  return text;
}

bool window_alive() { return state().alive; }

bool menu_item_checked(UINT id) { return state().checks[id]; }

// A copy, oldest first; looking at the queue does not consume it.
std::vector<MSG> posted_messages() {
  return std::vector<MSG>(state().posted.begin(), state().posted.end());
}

// The list is a run of terminated strings closed by an empty one: "Text\0*.txt\0\0" gives "Text"
// and "*.txt". Null gives an empty result.
std::vector<std::string> split_file_types(LPCSTR list) {
  std::vector<std::string> out;
  if (!list) return out;
  for (LPCSTR entry = list; *entry; entry += std::strlen(entry) + 1) out.emplace_back(entry);
  return out;
}

}  // namespace recording

using namespace recording;

// kernel32

HMODULE GetModuleHandleA(LPCSTR name) {
  notify(record("GetModuleHandleA", {text_or_null(name)}));
  // Null asks for the program's own module; a named module is reported as not loaded.
  return name ? nullptr : the_module;
}

// As Windows does since Vista: a path that does not fit is cut and terminated.
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
  notify(record("GetModuleFileNameA", {render(module), number(size)}));
  if (size == 0) return 0;
  const std::string& name = state().script.module_file_name;
  // One byte is kept for the terminator. A name of 10 characters fits a size of 11 whole; with
  // size 10, 9 characters are copied.
  DWORD const length = static_cast<DWORD>(name.size() < size ? name.size() : size - 1);
  std::memcpy(buffer, name.data(), length);
  buffer[length] = '\0';
  // Returning the full size tells the caller that the name was cut, as 10 does in the second case.
  return name.size() < size ? length : size;
}

// Unbounded, as Win32's own is.
LPSTR lstrcpyA(LPSTR to, LPCSTR from) {
  return std::strcpy(to, from);
}  // NOLINT(clang-analyzer-security.insecureAPI.strcpy)

// Code page 932.
BOOL IsDBCSLeadByte(BYTE byte) {
  // The bytes between the two ranges, such as half-width katakana at 0xA1 to 0xDF, stand alone.
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// user32

ATOM RegisterClassExA(const WNDCLASSEXA* record_in) {
  Call& call = record("RegisterClassExA", {render(record_in)});
  call.window_class = *record_in;
  notify(call);
  if (state().script.fail_register_class) return 0;
  // A shallow copy: the class and menu names still point at the caller's strings, which must live
  // until CreateWindowExA reads them.
  state().window_class = *record_in;
  return the_atom;
}

HWND CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR title, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param) {
  notify(
      record("CreateWindowExA", {number(ex_style), text_or_null(class_name), text_or_null(title),
                                 number(style), number(x), number(y), number(width), number(height),
                                 render(parent), render(menu), render(instance), render(param)}));
  State& s = state();
  if (s.script.fail_create_window || !s.window_class || !class_name ||
      std::strcmp(class_name, s.window_class->lpszClassName) != 0) {
    return nullptr;
  }
  // Set before WM_CREATE, because deliver drops messages for a window that is not alive.
  s.alive = true;
  // The class menu comes from the resource, which holds only "MYMENU".
  LPCSTR const menu_name = s.window_class->lpszMenuName;
  // A menu passed by the caller takes the place of the class menu, and GetMenu then finds none.
  s.has_menu = !menu && menu_name && std::strcmp(menu_name, "MYMENU") == 0;
  // Windows hands WM_CREATE a CREATESTRUCT; the program does not read it.
  if (deliver(the_window, WM_CREATE, 0, 0) == -1) {
    // A refused creation still sends WM_DESTROY, while alive is true so that it arrives, and then
    // fails.
    deliver(the_window, WM_DESTROY, 0, 0);
    s.alive = false;
    return nullptr;
  }
  return the_window;
}

BOOL ShowWindow(HWND window, int command) {
  notify(record("ShowWindow", {render(window), number(command)}));
  return FALSE;
}

// Posted messages come first, then a pending quit, then scripted input. The window and range
// arguments are journaled but do not filter.
BOOL GetMessageA(MSG* msg, HWND window, UINT first, UINT last) {
  notify(record("GetMessageA", {render(window), number(first), number(last)}));
  State& s = state();
  *msg = MSG{};
  if (!s.posted.empty()) {
    *msg = s.posted.front();
    s.posted.pop_front();
    return TRUE;
  }
  msg->message = WM_QUIT;
  if (s.quit_code) {
    msg->wParam = static_cast<WPARAM>(*s.quit_code);
    return FALSE;
  }
  if (s.script.input.empty()) {
    // Lets the caller tell a script that ran out from a quit the program asked for.
    msg->wParam = queue_ran_dry;
    return FALSE;
  }
  *msg = s.script.input.front();
  s.script.input.pop_front();
  // Scripted messages may leave the window out; without this, deliver would drop them.
  if (!msg->hwnd) msg->hwnd = the_window;
  return TRUE;
}

BOOL TranslateMessage(const MSG* msg) {
  notify(
      record("TranslateMessage", message_args(msg->hwnd, msg->message, msg->wParam, msg->lParam)));
  return FALSE;
}

LRESULT DispatchMessageA(const MSG* msg) {
  notify(
      record("DispatchMessageA", message_args(msg->hwnd, msg->message, msg->wParam, msg->lParam)));
  return deliver(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  notify(record("DefWindowProcA", message_args(window, message, wparam, lparam)));
  return state().script.default_result;
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  notify(record("SendMessageA", message_args(window, message, wparam, lparam)));
  return deliver(window, message, wparam, lparam);
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  notify(record("PostMessageA", message_args(window, message, wparam, lparam)));
  // The window is not checked here; deliver does that at dispatch.
  state().posted.push_back(MSG{window, message, wparam, lparam, 0, {}});
  return TRUE;
}

void PostQuitMessage(int code) {
  notify(record("PostQuitMessage", {number(code)}));
  // Nothing stops yet: GetMessageA reports the quit once the posted queue is empty.
  state().quit_code = code;
}

BOOL DestroyWindow(HWND window) {
  notify(record("DestroyWindow", {render(window)}));
  State& s = state();
  if (window != the_window || !s.alive) return FALSE;
  // The window stays alive during WM_DESTROY, so messages the procedure sends from there still
  // arrive.
  deliver(window, WM_DESTROY, 0, 0);
  s.alive = false;
  return TRUE;
}

UINT RegisterWindowMessageA(LPCSTR name) {
  notify(record("RegisterWindowMessageA", {text_or_null(name)}));
  auto& messages = state().registered_messages;
  auto const found = messages.find(name);
  if (found != messages.end()) return found->second;
  // The first name gets 0xC100, the second 0xC101; asking again for the first gives 0xC100.
  UINT const id = first_registered_message + static_cast<UINT>(messages.size());
  messages.emplace(name, id);
  return id;
}

HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
  notify(record("LoadIconA", {render(instance), resource_name(name)}));
  // Compares pointers, not text, as these names are numbers.
  if (!instance && name == IDI_APPLICATION) return application_icon;
  if (instance == the_module && name == MAKEINTRESOURCEA(101)) return program_icon;
  return nullptr;
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
  notify(record("LoadCursorA", {render(instance), resource_name(name)}));
  return !instance && name == IDC_ARROW ? arrow_cursor : nullptr;
}

HMENU GetMenu(HWND window) {
  notify(record("GetMenu", {render(window)}));
  State& s = state();
  return window == the_window && s.alive && s.has_menu ? the_window_menu : nullptr;
}

HMENU GetSubMenu(HMENU menu, int position) {
  notify(record("GetSubMenu", {render(menu), number(position)}));
  return menu == the_window_menu && position == 0 ? the_popup_menu : nullptr;
}

DWORD CheckMenuItem(HMENU menu, UINT id, UINT flags) {
  notify(record("CheckMenuItem", {render(menu), number(id), number(flags)}));
  auto& checks = state().checks;
  // Only by command id, as the program asks.
  if (menu != the_popup_menu || (flags & 0x400) || !checks.count(id)) return static_cast<DWORD>(-1);
  // Read before the overwrite, since the result is the earlier state: clearing 40009 on a fresh
  // state returns MF_CHECKED.
  bool const was_checked = checks[id];
  checks[id] = (flags & MF_CHECKED) != 0;
  return was_checked ? MF_CHECKED : MF_UNCHECKED;
}

BOOL GetCursorPos(POINT* point) {
  notify(record("GetCursorPos", {}));
  *point = state().script.cursor;
  return TRUE;
}

BOOL SetForegroundWindow(HWND window) {
  notify(record("SetForegroundWindow", {render(window)}));
  return TRUE;
}

// The menu's choice arrives as a posted WM_COMMAND, as it does without
// TPM_RETURNCMD.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND window,
                    const RECT* rect) {
  notify(record("TrackPopupMenu", {render(menu), number(flags), number(x), number(y),
                                   number(reserved), render(window), render(rect)}));
  auto& choices = state().script.menu_choices;
  if (menu != the_popup_menu || choices.empty()) return FALSE;
  UINT const id = choices.front();
  choices.pop_front();
  // A choice of 0 is a menu closed without a pick: it is used up, but nothing is posted.
  if (id != 0) state().posted.push_back(MSG{window, WM_COMMAND, id, 0, 0, {}});
  return TRUE;
}

// wsprintfA writes at most 1024 bytes; the program uses "%d" and "%s".
int wsprintfA(LPSTR out, LPCSTR format, ...) {  // NOLINT(cert-dcl50-cpp): Win32's signature
  std::va_list args;
  va_start(args, format);
  int const length = std::vsnprintf(out, 1024, format, args);
  va_end(args);
  // vsnprintf returns the length it wanted; the cap reports what was written, 1023 characters at
  // most.
  return length < 0 ? 0 : (length > 1023 ? 1023 : length);
}

// Lead-byte aware: the previous character may be two bytes.
LPSTR CharPrevA(LPCSTR start, LPCSTR current) {
  // Scans forward from the start, as a trail byte can look like a lead byte when read backwards.
  // For 41 82 A0 with current at the end, previous stops at 82.
  LPCSTR previous = start;
  for (LPCSTR p = start; p < current;) {
    previous = p;
    // A lead byte right before the terminator counts as one byte, so the scan does not step over
    // the end.
    p += IsDBCSLeadByte(static_cast<BYTE>(*p)) && p[1] ? 2 : 1;
  }
  return const_cast<LPSTR>(previous);
}

// gdi32

HGDIOBJ GetStockObject(int object) {
  notify(record("GetStockObject", {number(object)}));
  return object == WHITE_BRUSH ? white_brush : nullptr;
}

BOOL DeleteObject(HGDIOBJ object) {
  notify(record("DeleteObject", {render(object)}));
  return object != nullptr;
}

// shell32

BOOL Shell_NotifyIconA(DWORD message, NOTIFYICONDATAA* data) {
  Call& call = record("Shell_NotifyIconA", {number(message), render(data)});
  // Copied, so the journal keeps the icon data as it was at this call.
  call.icon = *data;
  notify(call);
  return TRUE;
}

// comdlg32

BOOL GetOpenFileNameA(OPENFILENAMEA* r) { return file_dialog("GetOpenFileNameA", r); }
BOOL GetSaveFileNameA(OPENFILENAMEA* r) { return file_dialog("GetSaveFileNameA", r); }

// The companion library: the program calls each entry once, with no arguments.

extern "C" int WINAPI zav_ordinal_2(void) {
  notify(record("zav_ordinal_2", {}));
  return 0;
}

extern "C" int WINAPI zav_ordinal_3(void) {
  notify(record("zav_ordinal_3", {}));
  return 0;
}
