#include "app/win_main.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "app/module_path.h"
#include "app/seed_messages.h"
#include "app/settings.h"
#include "app/tray_window.h"
#include "res/resource_ids.h"
#include "tests/app/app_fixture.h"

namespace {

using recording::script;
using Lines = std::vector<std::string>;

// WinMain finds zav.ini beside "C:\zavx\zavx.exe"; on this host that is a
// file of that name in the current folder, which the test points at its own.
class WinMainTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // The current folder belongs to the whole process, so it is kept here for TearDown to restore.
    previous_folder = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    script().module_file_name = "C:\\zavx\\zavx.exe";
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // WinMain looks for it.
    std::ofstream("C:\\zavx\\zav.ini") << "[zavx]\nKigou=0\nShift=0\n";
  }
  void TearDown() override {
    std::filesystem::current_path(previous_folder);
    AppTest::TearDown();
  }
  int run(int show_command = SW_SHOWNORMAL) {
    return WinMain(recording::module(), nullptr, const_cast<LPSTR>(""), show_command);
  }

  std::filesystem::path previous_folder;
};

TEST_F(WinMainTest, DerivesTheFolderAndSettingsPathFromTheExecutable) {
  // In code page 932 the second byte of ソ is 0x5C, the same as a backslash. A search byte by byte
  // for the last backslash would cut inside the file name.
  script().module_file_name = "C:\\tools\\ソフト.exe";
  run();
  EXPECT_EQ(module_dir, "C:\\tools\\");
  EXPECT_EQ(settings_path, "C:\\tools\\zav.ini");
  Lines const first = {recording::lines()[0], recording::lines()[1]};
  EXPECT_EQ(first, (Lines{"GetModuleHandleA(null)", "GetModuleFileNameA(module, 260)"}));
}

// The names in a folder.
std::vector<std::string> listing(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string repeated(const std::string& unit, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += unit;
  return out;
}
std::wstring repeated(const std::wstring& unit, std::size_t count) {
  std::wstring out;
  for (std::size_t i = 0; i < count; ++i) out += unit;
  return out;
}

// The narrow module path is best-fitted into the ANSI code page and cut at
// 260 bytes; the folder comes from the wide path instead.
struct FolderCase {
  const char* what;
  UINT code_page;
  std::string narrow;  // what GetModuleFileNameA holds, before any cut
  std::wstring wide;   // empty: the wide call fails
  std::map<std::wstring, std::wstring> short_names;
  std::optional<std::string> folder;  // none: no narrow name leads there
};

// "ソ" is 83 5C in code page 932: 176 of them are 352 bytes, 250 the most
// that module_dir takes.
std::string const so = "ソ";
std::wstring const wide_so = L"ソ";
std::wstring const lodz = L"C:\\ux\\Łódź\\";
std::vector<FolderCase> const folder_cases = {
    {"a folder the code page holds",
     932,
     "C:\\tools\\ソフト.exe",
     L"C:\\tools\\ソフト.exe",
     {},
     "C:\\tools\\"},
    {"a folder the code page holds, with a short name too",
     932,
     "C:\\Program Files\\zavx\\zavx.exe",
     L"C:\\Program Files\\zavx\\zavx.exe",
     {{L"C:\\Program Files\\zavx\\", L"C:\\PROGRA~1\\zavx\\"}},
     "C:\\Program Files\\zavx\\"},
    {"no wide path: the narrow one, whole", 932, "C:\\tools\\app.exe", L"", {}, "C:\\tools\\"},
    {"no wide path, and the narrow one cut",
     932,
     "C:\\" + repeated(so, 176) + "\\zavx.exe",
     L"",
     {},
     std::nullopt},
    {"a best-fitted folder, by its short name",
     1252,
     "C:\\ux\\L\xF3"
     "dz\\zavx.exe",
     lodz + L"zavx.exe",
     {{lodz, L"C:\\ux\\LDZ~1"}},
     "C:\\ux\\LDZ~1\\"},
    {"the same on 932",
     932,
     "C:\\ux\\Lodz\\zavx.exe",
     lodz + L"zavx.exe",
     {{lodz, L"C:\\ux\\LDZ~1\\"}},
     "C:\\ux\\LDZ~1\\"},
    {"a best-fitted folder without a short name",
     1252,
     "C:\\ux\\L\xF3"
     "dz\\zavx.exe",
     lodz + L"zavx.exe",
     {},
     std::nullopt},
    {"a program name the code page lacks, in a folder it holds",
     1252,
     "C:\\tools\\Lodz.exe",
     L"C:\\tools\\Łódź.exe",
     {},
     "C:\\tools\\"},
    {"176 characters, cut by the narrow call",
     932,
     "C:\\" + repeated(so, 176) + "\\zavx.exe",
     L"C:\\" + repeated(wide_so, 176) + L"\\zavx.exe",
     {},
     "C:\\" + repeated(so, 176) + "\\"},
    {"250 characters, the longest",
     932,
     "C:\\" + repeated(so, 250) + "\\zavx.exe",
     L"C:\\" + repeated(wide_so, 250) + L"\\zavx.exe",
     {},
     "C:\\" + repeated(so, 250) + "\\"},
    {"251 characters, by the short name",
     932,
     "C:\\" + repeated(so, 251) + "\\zavx.exe",
     L"C:\\" + repeated(wide_so, 251) + L"\\zavx.exe",
     {{L"C:\\" + repeated(wide_so, 251) + L"\\", L"C:\\SO~1\\"}},
     "C:\\SO~1\\"},
    {"251 characters without a short name",
     932,
     "C:\\" + repeated(so, 251) + "\\zavx.exe",
     L"C:\\" + repeated(wide_so, 251) + L"\\zavx.exe",
     {},
     std::nullopt},
};

TEST_F(WinMainTest, TakesTheFolderThatLeadsToTheProgram) {
  for (bool const unterminated : {false, true}) {
    for (const FolderCase& c : folder_cases) {
      SCOPED_TRACE(std::string(c.what) + (unterminated ? ", a cut left unterminated" : ""));
      reset_platform();
      script().ansi_code_page = c.code_page;
      script().module_file_name = c.narrow;
      script().module_wide_name = c.wide;
      script().short_names = c.short_names;
      script().cut_module_name_unterminated = unterminated;
      run();
      EXPECT_EQ(module_dir, c.folder.value_or(""));
      EXPECT_EQ(settings_path, c.folder ? *c.folder + "zav.ini" : "");
      auto const boxes = recording::message_boxes();
      ASSERT_EQ(boxes.size(), c.folder ? 0u : 1u);
      if (!c.folder) {
        EXPECT_EQ(boxes[0].wide, c.code_page != 932);
        if (c.code_page == 932) {
          EXPECT_EQ(boxes[0].text, unnamed_folder_text);
        }
      }
    }
  }
}

// Without a folder of its own the program says so once, after the icon is
// in place, and runs on: it reads and writes no settings anywhere and
// proposes no zav.sed.
TEST_F(WinMainTest, WithoutAFolderItSaysSoOnceAndKeepsNoSettings) {
  script().ansi_code_page = 1252;
  script().module_file_name = "C:\\zavx\\zavx.exe";  // the look-alike, with its zav.ini
  script().module_wide_name = L"C:\\zavł\\zavx.exe";
  std::string const source = dir + "source.bin";
  write_file(source, pattern(39936));
  script().dialog_answers.assign({{true, source}, {false, ""}, {true, "C:\\a.sed"}});
  for (UINT const id : {IDM_USE_SYMBOLS, IDM_RANDOM_SHIFT, IDM_CREATE_SEED, IDM_SELECT_SEED})
    script().input.push_back(MSG{nullptr, WM_COMMAND, id, 0, 0, {}});
  script().input.push_back(MSG{nullptr, WM_TRAY_NOTIFY, 1, WM_RBUTTONDOWN, 0, {}});
  auto const before = listing(dir);

  EXPECT_EQ(run(), 0);
  EXPECT_EQ(listing(dir), before);
  EXPECT_EQ(read_file(dir + "C:\\zavx\\zav.ini"), "[zavx]\nKigou=0\nShift=0\n");
  EXPECT_EQ(use_symbols, 0) << "toggled from the look-alike's 0, not from the default";
  auto const boxes = recording::message_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(recording::lines({"CreateWindowExA", "MessageBoxW", "GetMessageA"}).at(1),
            "MessageBoxW(null, 0)");
  auto const dialogs = recording::file_dialogs();
  ASSERT_EQ(dialogs.size(), 3u);
  EXPECT_EQ(dialogs[1].file, "");
}

TEST_F(WinMainTest, RegistersTheClassWithTheRecordOfTheProgram) {
  run();
  auto const& journal = recording::journal();
  auto const call = std::find_if(journal.begin(), journal.end(),
                                 [](auto const& c) { return c.name == "RegisterClassExA"; });
  ASSERT_NE(call, journal.end());
  WNDCLASSEXA const& record = *call->window_class;
  EXPECT_EQ(record.cbSize, 48u);
  EXPECT_EQ(record.style, 3u);
  EXPECT_EQ(record.lpfnWndProc, &main_window_proc);
  EXPECT_EQ(record.cbClsExtra, 0);
  EXPECT_EQ(record.cbWndExtra, 0);
  EXPECT_EQ(record.hInstance, recording::module());
  EXPECT_EQ(recording::render(record.hIcon), "application-icon");
  EXPECT_EQ(recording::render(record.hIconSm), "application-icon");
  EXPECT_EQ(recording::render(record.hCursor), "arrow-cursor");
  EXPECT_EQ(recording::render(record.hbrBackground), "white-brush");
  EXPECT_STREQ(record.lpszMenuName, "MYMENU");
  EXPECT_STREQ(record.lpszClassName, "zavx");
  // The record's look-ups all come before the registration, the stock icon,
  // cursor and brush first used in that order; where the second icon load
  // falls among them is open.
  Lines looked_up;
  for (const recording::Call& c : journal) {
    if (c.name == "RegisterClassExA") break;
    if (c.name == "LoadIconA" || c.name == "LoadCursorA" || c.name == "GetStockObject") {
      looked_up.push_back(c.str());
    }
  }
  Lines first_uses;
  for (const std::string& line : looked_up) {
    if (std::find(first_uses.begin(), first_uses.end(), line) == first_uses.end()) {
      first_uses.push_back(line);
    }
  }
  EXPECT_EQ(first_uses,
            (Lines{"LoadIconA(null, #32512)", "LoadCursorA(null, #32512)", "GetStockObject(0)"}));
  std::sort(looked_up.begin(), looked_up.end());
  EXPECT_EQ(looked_up, (Lines{"GetStockObject(0)", "LoadCursorA(null, #32512)",
                              "LoadIconA(null, #32512)", "LoadIconA(null, #32512)"}));
  // The program's own icon is loaded inside the window's creation.
  EXPECT_EQ(without(recording::lines({"CreateWindowExA", "LoadIconA"}), "LoadIconA(null, #32512)"),
            (Lines{created_window_line, "LoadIconA(module, #101)"}));
}

// Either failure ends the program quietly before the window does anything.
TEST_F(WinMainTest, AFailedClassOrWindowEndsWithZeroAndTouchesNothing) {
  for (bool const class_fails : {true, false}) {
    SCOPED_TRACE(class_fails ? "class registration fails" : "window creation fails");
    reset_platform();
    script().module_file_name = "C:\\zavx\\zavx.exe";
    script().fail_register_class = class_fails;
    script().fail_create_window = !class_fails;

    EXPECT_EQ(run(), 0);
    EXPECT_EQ(use_symbols, 1) << "the settings were read";
    EXPECT_EQ(random_shift, 1) << "the settings were read";
    EXPECT_EQ(recording::lines({"zav_ordinal_2", "Shell_NotifyIconA", "ShowWindow", "GetMessageA"}),
              Lines{});
    EXPECT_EQ(recording::lines({"CreateWindowExA"}).size(), class_fails ? 0u : 1u);
  }
}

// The window stays hidden whatever the show command, and a right click on the
// icon ends the loop with exit code 0.
TEST_F(WinMainTest, RunsHiddenUntilTheIconIsRightClickedAndEndsWithZero) {
  for (int const show : {SW_SHOWNORMAL, SW_SHOWMINIMIZED, SW_SHOWMAXIMIZED}) {
    SCOPED_TRACE(show);
    reset_platform();
    script().module_file_name = "C:\\zavx\\zavx.exe";
    script().input.push_back(MSG{nullptr, WM_TRAY_NOTIFY, 1, WM_RBUTTONDOWN, 0, {}});

    EXPECT_EQ(run(show), 0);
    EXPECT_EQ(use_symbols, 0);
    EXPECT_EQ(recording::lines({"ShowWindow", "GetMessageA", "TranslateMessage", "DispatchMessageA",
                                "zav_ordinal_3", "PostQuitMessage"}),
              (Lines{"ShowWindow(window, 0)", "GetMessageA(null, 0, 0)",
                     "TranslateMessage(window, 0x8064, 1, 516)",
                     "DispatchMessageA(window, 0x8064, 1, 516)", "zav_ordinal_3()",
                     "PostQuitMessage(0)", "GetMessageA(null, 0, 0)"}));
    EXPECT_FALSE(recording::window_alive());
  }
}

// Whatever asks to quit sets the exit code; the program itself asks with 0.
TEST_F(WinMainTest, TheLoopReturnsTheCodeOfTheQuitMessage) {
  // The quit is posted before the loop starts, and 7 tells a passed-on code from a fixed 0.
  script().on_call = [](const recording::Call& call) {
    if (call.name == "ShowWindow") PostQuitMessage(7);
  };
  EXPECT_EQ(run(), 7);
}

// The Exit item arrives through the menu's own loop: the command is posted,
// then the program's WM_NULL.
TEST_F(WinMainTest, ExitFromTheMenuEndsWithZero) {
  script().input.push_back(MSG{nullptr, WM_TRAY_NOTIFY, 1, WM_LBUTTONDOWN, 0, {}});
  script().menu_choices.push_back(IDM_EXIT);
  EXPECT_EQ(run(), 0);
  // The final message is still dispatched after PostQuitMessage, since GetMessageA reports a quit
  // only once the posted messages are used up.
  EXPECT_EQ(
      recording::lines({"DispatchMessageA", "zav_ordinal_3", "PostQuitMessage"}),
      (Lines{"DispatchMessageA(window, 0x8064, 1, 513)", "DispatchMessageA(window, 0x111, 2353, 0)",
             "zav_ordinal_3()", "PostQuitMessage(0)", "DispatchMessageA(window, 0x0, 0, 0)"}));
}

}  // namespace
