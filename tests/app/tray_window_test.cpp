#include "app/tray_window.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "app/dialog_state.h"
#include "app/program_objects.h"
#include "app/settings.h"
#include "app/win_main.h"
#include "res/resource_ids.h"
#include "tests/app/app_fixture.h"

namespace {

using recording::script;
using Lines = std::vector<std::string>;

std::string icon_record() { return recording::render(&tray_icon_data); }

// Filters the journal down to the close steps. DefWindowProcA is included so that a close request
// passed on to default processing would show up as an extra line.
std::vector<std::string> const icon_and_close = {
    "Shell_NotifyIconA", "zav_ordinal_3", "DestroyWindow", "PostQuitMessage", "DefWindowProcA"};

// The record's fields, padding left out.
std::string fields(const NOTIFYICONDATAA& d) {
  // Takes the whole tip array, including the bytes after its terminating zero, so leftovers there
  // count as a difference too.
  return std::to_string(d.cbSize) + " " + recording::render(d.hWnd) + " " + std::to_string(d.uID) +
         " " + std::to_string(d.uFlags) + " " + std::to_string(d.uCallbackMessage) + " " +
         recording::render(d.hIcon) + " " + std::string(d.szTip, sizeof d.szTip);
}

NOTIFYICONDATAA last_icon_call() {
  auto const& journal = recording::journal();
  // Searches from the end, for the newest call that carried an icon record; without one the result
  // is an empty record.
  auto const call = std::find_if(journal.rbegin(), journal.rend(),
                                 [](const recording::Call& c) { return c.icon.has_value(); });
  return call == journal.rend() ? NOTIFYICONDATAA{} : *call->icon;
}

class TrayWindowTest : public AppTest {};

TEST_F(TrayWindowTest, CreationRunsItsStepsInOrder) {
  write_settings("[zavx]\r\nKigou=0\r\nShift=2\r\n");
  // What the program holds at the moment of some calls.
  struct Seen {
    std::int32_t symbols = -1, shift = -1, attached = -1;
    HMENU menu = nullptr;
  };
  std::map<std::string, Seen> seen;
  script().on_call = [&](const recording::Call& call) {
    seen[call.name] = Seen{use_symbols, random_shift, dialog_state.attached, tray_menu};
  };
  ASSERT_NE(register_main_window_class(recording::module()), 0);
  recording::clear_journal();

  EXPECT_EQ(create_main_window(recording::module(), SW_SHOWNORMAL), 1);

  // The steps exactly and in their order. The restart message is registered
  // once on the way; where is the program's own choice.
  std::string const register_restart = "RegisterWindowMessageA(TaskbarCreated)";
  Lines const calls = recording::lines();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), register_restart), 1);
  EXPECT_EQ(without(calls, register_restart),
            (Lines{created_window_line, "GetMenu(window)", "GetSubMenu(menu, 0)", "zav_ordinal_2()",
                   "GetModuleHandleA(null)", "LoadIconA(module, #101)",
                   "Shell_NotifyIconA(0, " + icon_record() + ")", "CheckMenuItem(popup, 40009, 0)",
                   "CheckMenuItem(popup, 40011, 8)", "ShowWindow(window, 0)"}));
  // The settings are read first; the menu is fetched before ordinal 2; the
  // dialogs are attached after it and before the icon.
  EXPECT_EQ(seen["GetMenu"].symbols, 0);
  EXPECT_EQ(seen["GetMenu"].shift, 2);
  EXPECT_EQ(seen["zav_ordinal_2"].menu, recording::popup_menu());
  EXPECT_EQ(seen["zav_ordinal_2"].attached, 0);
  EXPECT_EQ(seen["Shell_NotifyIconA"].attached, 1);

  NOTIFYICONDATAA const icon = last_icon_call();
  EXPECT_EQ(icon.cbSize, 88u);
  EXPECT_EQ(icon.hWnd, recording::main_window());
  EXPECT_EQ(icon.uID, 1u);
  EXPECT_EQ(icon.uFlags, 7u);
  EXPECT_EQ(icon.uCallbackMessage, 0x8064u);
  EXPECT_EQ(recording::render(icon.hIcon), "program-icon");
  EXPECT_STREQ(icon.szTip, "ZAV");
  EXPECT_FALSE(recording::menu_item_checked(IDM_USE_SYMBOLS));
  EXPECT_TRUE(recording::menu_item_checked(IDM_RANDOM_SHIFT));
}

TEST_F(TrayWindowTest, WithoutSettingsBothOptionsStartChecked) {
  create_window();
  EXPECT_EQ(use_symbols, 1);
  EXPECT_EQ(random_shift, 1);
  EXPECT_TRUE(recording::menu_item_checked(IDM_USE_SYMBOLS));
  EXPECT_TRUE(recording::menu_item_checked(IDM_RANDOM_SHIFT));
  EXPECT_EQ(settings_text(), "") << "reading must not create the file";
}

// Exit, a right click and any WM_CLOSE run the same close steps, with the
// record that added the icon.
TEST_F(TrayWindowTest, EveryCloseRequestRunsTheCloseStepsInOrder) {
  struct CloseCase {
    const char* name;
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
  };
  CloseCase const cases[] = {
      {"exit command", WM_COMMAND, IDM_EXIT, 0},
      {"right click", WM_TRAY_NOTIFY, 1, WM_RBUTTONDOWN},
      {"close request", WM_CLOSE, 0, 0},
  };
  for (const CloseCase& c : cases) {
    SCOPED_TRACE(c.name);
    reset_platform();
    create_window();
    NOTIFYICONDATAA const added = tray_icon_data;

    EXPECT_EQ(proc(c.message, c.wparam, c.lparam), 0);

    EXPECT_EQ(recording::lines(icon_and_close),
              (Lines{"Shell_NotifyIconA(2, " + icon_record() + ")", "zav_ordinal_3()",
                     "DestroyWindow(window)", "PostQuitMessage(0)"}));
    EXPECT_EQ(fields(last_icon_call()), fields(added));
    EXPECT_FALSE(recording::window_alive());
  }
}

TEST_F(TrayWindowTest, LeftClickShowsTheMenuAtTheCursor) {
  create_window();
  script().cursor = POINT{120, 340};
  // What the user picks once the menu is up; the recorder posts it as WM_COMMAND.
  script().menu_choices.push_back(IDM_USE_SYMBOLS);

  EXPECT_EQ(proc(WM_TRAY_NOTIFY, 1, WM_LBUTTONDOWN), 0);

  // The window is brought to the front before the menu opens and gets an empty message after it.
  // Windows needs both for a tray menu to close properly when the user clicks elsewhere.
  EXPECT_EQ(recording::lines(), (Lines{"GetCursorPos()", "SetForegroundWindow(window)",
                                       "TrackPopupMenu(popup, 0, 120, 340, 0, window, null)",
                                       "PostMessageA(window, 0x0, 0, 0)"}));
  auto const posted = recording::posted_messages();
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0].message, WM_COMMAND);
  EXPECT_EQ(posted[0].wParam, IDM_USE_SYMBOLS);
  EXPECT_EQ(posted[1].message, WM_NULL);
}

TEST_F(TrayWindowTest, OtherMouseMessagesOverTheIconDoNothing) {
  create_window();
  for (UINT const mouse : {WM_MOUSEMOVE, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONUP,
                           WM_RBUTTONDBLCLK, WM_MBUTTONDOWN, WM_MBUTTONUP}) {
    EXPECT_EQ(proc(WM_TRAY_NOTIFY, 1, mouse), 0) << mouse;
  }
  // An empty journal also rules out DefWindowProcA: the messages are swallowed, not passed on.
  EXPECT_EQ(recording::lines(), Lines{});
}

TEST_F(TrayWindowTest, UnknownCommandsAreHandledAndGetNoDefaultProcessing) {
  create_window();
  for (WPARAM const wparam : {WPARAM{0}, WPARAM{40007}, WPARAM{65535}, WPARAM{2354}}) {
    EXPECT_EQ(command(static_cast<UINT>(wparam)), 0) << wparam;
  }
  EXPECT_EQ(recording::lines(), Lines{});
}

// Only the low 16 bits name the command.
TEST_F(TrayWindowTest, TheCommandIdIsTheLowWordOfWParam) {
  create_window();
  // The high word 1 and the lparam 77 must be ignored. The flag starts at 1, so 0 shows that the
  // toggle ran.
  EXPECT_EQ(proc(WM_COMMAND, (1u << 16) | IDM_USE_SYMBOLS, 77), 0);
  EXPECT_EQ(use_symbols, 0);
}

// Log-off and shut-down included: nothing of the close steps runs for them.
TEST_F(TrayWindowTest, OtherMessagesGoToTheDefaultProcedureUnchanged) {
  create_window();
  // An unusual value, so that a procedure returning its own 0 instead of the default result would
  // fail.
  script().default_result = 0x1234;
  struct Other {
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
    const char* line;
  };
  // The last entry, WM_APP + 99, is 0x8063, one below the icon's callback message 0x8064, so a
  // neighbouring number is not taken for it.
  Other const others[] = {
      {WM_NULL, 0, 0, "DefWindowProcA(window, 0x0, 0, 0)"},
      {WM_QUERYENDSESSION, 0, 1, "DefWindowProcA(window, 0x11, 0, 1)"},
      {WM_ENDSESSION, 1, 0, "DefWindowProcA(window, 0x16, 1, 0)"},
      {WM_MOUSEMOVE, 3, 0x00200010, "DefWindowProcA(window, 0x200, 3, 2097168)"},
      {WM_APP + 99, 7, -5, "DefWindowProcA(window, 0x8063, 7, -5)"},
  };
  for (const Other& m : others) {
    recording::clear_journal();
    EXPECT_EQ(proc(m.message, m.wparam, m.lparam), 0x1234) << m.line;
    EXPECT_EQ(recording::lines(), Lines{m.line});
  }
  EXPECT_TRUE(recording::window_alive());
}

// After Explorer restarts, the icon comes back with the same record.
TEST_F(TrayWindowTest, TheIconIsAddedAgainWhenTheNotificationAreaRestarts) {
  create_window();
  NOTIFYICONDATAA const added = tray_icon_data;
  UINT const taskbar_created = RegisterWindowMessageA("TaskbarCreated");
  recording::clear_journal();

  EXPECT_EQ(proc(taskbar_created), 0);

  EXPECT_EQ(recording::lines(), Lines{"Shell_NotifyIconA(0, " + icon_record() + ")"});
  EXPECT_EQ(fields(last_icon_call()), fields(added));

  // A program started again knows no restart message until its window has
  // registered it: the same number is then just another message.
  set_start_state(dir);
  recording::clear_journal();
  proc(taskbar_created);
  EXPECT_EQ(recording::lines({"Shell_NotifyIconA"}), Lines{});
}

}  // namespace
