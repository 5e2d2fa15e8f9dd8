// The stand-in's class menu, its popup with the check marks, and the popup
// menu shown at the cursor.
#include "platform/host/recording_state.h"

using namespace recording::internal;
using recording::render;

namespace recording {

namespace internal {

// A null name, no scripted menu or another name gives false and leaves the check marks as they
// were.
bool load_class_menu(LPCSTR name) {
  State& s = state();
  if (!name) return false;
  const std::optional<MenuResource>& resource = s.script.class_menu;
  if (!resource || resource->name != name) return false;
  // A copy, so later toggles change the state's marks and not the script's.
  s.checks = resource->checked;
  return true;
}

}  // namespace internal

bool menu_item_checked(UINT id) {
  auto const& checks = state().checks;
  // Looked up with find, since operator[] would add the id and CheckMenuItem would then take it
  // for a known item.
  auto const found = checks.find(id);
  return found != checks.end() && found->second;
}

}  // namespace recording

HMENU GetMenu(HWND window) {
  // Journaled before the test, so a call that gets null is recorded too.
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
  State& s = state();
  // Only by command id, as the program asks.
  bool const known = s.checks.count(id) != 0;
  // Must come before the operator[] below, which would insert an unknown id.
  if (menu != the_popup_menu || (flags & 0x400) || !known) return static_cast<DWORD>(-1);
  bool const was_checked = s.checks[id];
  s.checks[id] = (flags & MF_CHECKED) != 0;
  // The mark before this call: checking an unchecked item twice returns MF_UNCHECKED, then
  // MF_CHECKED.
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
  // A call with another menu uses up no choice.
  if (menu != the_popup_menu || choices.empty()) return FALSE;
  UINT const id = choices.front();
  choices.pop_front();
  // Id 0 is used up but posts nothing, and the call still succeeds: with choices 0 and 5, the
  // first call posts no message and the second posts WM_COMMAND with 5.
  if (id != 0) state().posted.push_back(MSG{window, WM_COMMAND, id, 0, 0, {}});
  return TRUE;
}
