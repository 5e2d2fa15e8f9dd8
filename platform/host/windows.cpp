// The stand-in's window class, its one window and the message queue: the
// procedure runs inside CreateWindowExA, SendMessageA and DestroyWindow, as
// on Windows.
#include <cstdio>
#include <cstring>

#include "platform/host/recording_state.h"

namespace recording {

namespace internal {

std::vector<std::string> message_args(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%X", message);
  return {render(window), hex, number(static_cast<long long>(wparam)), number(lparam)};
}

// Keeps one window class, one window and a queue of posted messages in the shared recording state,
// and journals each Win32 call before acting on it. RegisterClassExA has to succeed before
// CreateWindowExA can, which is why a live window always has a class whose procedure can be called
// here. Sent and dispatched messages run that procedure at once, while posted ones wait for
// GetMessageA. A message for another window or a dead one yields 0 without a call.
LRESULT deliver(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  State& s = state();
  if (window != the_window || !s.alive) return 0;
  return s.window_class->lpfnWndProc(window, message, wparam, lparam);
}

}  // namespace internal

bool window_alive() { return internal::state().alive; }

std::vector<MSG> posted_messages() {
  auto const& posted = internal::state().posted;
  return std::vector<MSG>(posted.begin(), posted.end());
}

}  // namespace recording

using namespace recording::internal;
using recording::render;

namespace {

ATOM const the_atom = 0xC001;
UINT const first_registered_message = 0xC100;

}  // namespace

ATOM RegisterClassExA(const WNDCLASSEXA* record_in) {
  recording::Call& call = record("RegisterClassExA", {render(record_in)});
  // Attached before notify, so the observer sees the class, and kept in the journal even if the
  // script makes the registration fail.
  call.window_class = *record_in;
  notify(call);
  if (state().script.fail_register_class) return 0;
  // A later registration replaces this one. The name strings are not duplicated, so they must
  // outlive the window's creation.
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
  // Has to precede WM_CREATE, or deliver would discard the message.
  s.alive = true;
  s.has_menu = !menu && load_class_menu(s.window_class->lpszMenuName);
  // Windows hands WM_CREATE a CREATESTRUCT; the program does not read it.
  if (deliver(the_window, WM_CREATE, 0, 0) == -1) {
    // When the procedure answers -1, it gets WM_DESTROY to clean up before the window is marked
    // dead.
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

// Serves posted messages before a quit and a quit before scripted input, so input left over after
// PostQuitMessage is not handed out.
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
    // The quit code is not cleared, so further calls keep returning FALSE once the posted messages
    // are gone.
    msg->wParam = static_cast<WPARAM>(*s.quit_code);
    return FALSE;
  }
  if (s.script.input.empty()) {
    msg->wParam = recording::queue_ran_dry;
    return FALSE;
  }
  *msg = s.script.input.front();
  s.script.input.pop_front();
  // Fills in the one window for input scripted without a handle.
  if (!msg->hwnd) msg->hwnd = the_window;
  return TRUE;
}

BOOL TranslateMessage(const MSG* msg) {
  notify(
      record("TranslateMessage", message_args(msg->hwnd, msg->message, msg->wParam, msg->lParam)));
  // No character messages are made from key messages; a script that wants WM_CHAR must supply it.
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
  // Bypasses the queue: the procedure has finished by the time this returns.
  return deliver(window, message, wparam, lparam);
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  notify(record("PostMessageA", message_args(window, message, wparam, lparam)));
  state().posted.push_back(MSG{window, message, wparam, lparam, 0, {}});
  return TRUE;
}

void PostQuitMessage(int code) {
  notify(record("PostQuitMessage", {number(code)}));
  state().quit_code = code;
}

BOOL DestroyWindow(HWND window) {
  notify(record("DestroyWindow", {render(window)}));
  State& s = state();
  if (window != the_window || !s.alive) return FALSE;
  // Sent while the window still counts as alive; with the two steps swapped, deliver would drop
  // it.
  deliver(window, WM_DESTROY, 0, 0);
  s.alive = false;
  return TRUE;
}

UINT RegisterWindowMessageA(LPCSTR name) {
  notify(record("RegisterWindowMessageA", {text_or_null(name)}));
  auto& messages = state().registered_messages;
  auto const found = messages.find(name);
  if (found != messages.end()) return found->second;
  // Derived from the number of names so far: with two registered, the third gets 0xC102.
  UINT const id = first_registered_message + static_cast<UINT>(messages.size());
  messages.emplace(name, id);
  return id;
}
