// The settings under faults: files and folders that refuse writes, a folder
// in place of the file, very long values and a file of several megabytes.
// Each run is a fresh program in a child process, so that it can run as
// another user; what it saw comes back through a pipe.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>

#include "app/program_objects.h"
#include "app/settings.h"
#include "app/tray_window.h"
#include "app/win_main.h"
#include "platform/host/recording.h"
#include "res/resource_ids.h"
#include "tests/app/program_resources.h"
#include "tests/faults/fault_support.h"
#include "tests/support/message_boxes.h"

namespace {

// The argument that makes this binary run one session instead of the tests.
char const session_mode[] = "--session";

std::string const failed_write_prefix = "設定ファイルに書き込めません: ";

struct Seen {
  int use_symbols = -1;
  int random_shift = -1;
  bool symbols_checked = false;
  bool shift_checked = false;
  std::string boxes;  // one line per box: the text, or a note when not in the error form
  int exit_code = -1;
};

// A fresh program with its settings in `folder` and its window created as
// WinMain creates it: 0, or the exit code that names the step that failed.
int start_program(const std::string& folder) {
  recording::reset();
  script_program_resources();
  set_start_state(folder + "/");
  if (register_main_window_class(recording::module()) == 0) return 2;
  if (create_main_window(recording::module(), SW_SHOWNORMAL) != 1) return 3;
  return 0;
}

// Starts the program with its settings in `folder`, runs `user` and reports.
Seen run_program(
    const std::string& folder, bool as_other_user, const std::function<void()>& user = [] {}) {
  faults::ChildSetup setup;
  setup.as_other_user = as_other_user;
  faults::ChildResult const result = faults::run_child(setup, [&](int fd) {
    if (int const failed = start_program(folder)) return failed;
    user();
    std::string report = std::to_string(use_symbols) + " " + std::to_string(random_shift) + " " +
                         (recording::menu_item_checked(IDM_USE_SYMBOLS) ? "1" : "0") + " " +
                         (recording::menu_item_checked(IDM_RANDOM_SHIFT) ? "1" : "0") + "\n";
    faults::write_all(fd, report + message_box_report());
    return 0;
  });
  Seen seen;
  seen.exit_code = result.exit_code;
  std::size_t const line_end = result.output.find('\n');
  if (line_end == std::string::npos) return seen;
  int symbols_checked = 0;
  int shift_checked = 0;
  std::istringstream(result.output) >> seen.use_symbols >> seen.random_shift >> symbols_checked >>
      shift_checked;
  seen.symbols_checked = symbols_checked != 0;
  seen.shift_checked = shift_checked != 0;
  seen.boxes = result.output.substr(line_end + 1);
  return seen;
}

void toggle_symbols() {
  main_window_proc(recording::main_window(), WM_COMMAND, IDM_USE_SYMBOLS, 0);
}

void select_seed(const std::string& path) {
  recording::script().dialog_answers.push_back({true, path});
  main_window_proc(recording::main_window(), WM_COMMAND, IDM_SELECT_SEED, 0);
}

class SettingsFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!faults::permissions_can_be_tested())
      GTEST_SKIP() << "root without the user " ZAV_TEST_USER;
  }
  ScratchFolder folder;
  std::string ini = folder / "zav.ini";
};

// A refused write is reported once per write, and the toggle still holds
// for the run; the file keeps what it had.
TEST_F(SettingsFaults, RefusedWritesAreReportedAndTheToggleHolds) {
  struct Case {
    const char* name;
    const char* contents;  // null: no settings file
    bool folder_writable;
    bool file_writable;
    int symbols_at_start;
  };
  Case const table[] = {
      {"read-only file", "[zavx]\r\nKigou=0\r\nseed=C:\\old.sed\r\n", true, false, 0},
      {"read-only folder, no file yet", nullptr, false, false, 1},
      {"settings file is a folder", nullptr, true, true, 1},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.name);
    remove_tree(ini);
    if (geteuid() == 0) {
      ASSERT_EQ(chown(folder.path().c_str(), 0, 0), 0);
    }
    if (std::string(c.name) == "settings file is a folder") {
      mkdir(ini.c_str(), 0755);
    } else if (c.contents != nullptr) {
      write_file(ini, c.contents);
    }
    if (c.file_writable) faults::give_to_other_user(ini);
    if (c.folder_writable) faults::give_to_other_user(folder.path());
    chmod(ini.c_str(), c.file_writable ? 0755 : 0444);
    faults::Snapshot const before = faults::snapshot(folder.path());

    Seen const seen = run_program(folder.path(), true, [] {
      toggle_symbols();
      select_seed("C:\\new.sed");
    });

    ASSERT_EQ(seen.exit_code, 0);
    int const toggled = c.symbols_at_start == 0 ? 1 : 0;
    EXPECT_EQ(seen.use_symbols, toggled);
    EXPECT_EQ(seen.symbols_checked, toggled != 0);
    std::string const box = failed_write_prefix + folder.path() + "/zav.ini\n";
    EXPECT_EQ(seen.boxes, box + box);
    EXPECT_EQ(faults::difference(before, faults::snapshot(folder.path())), "")
        << "nothing may change";
  }
}

// Values far beyond any buffer, and a file of megabytes: the options read,
// a toggle writes its key, and every other line stays as it was.
TEST_F(SettingsFaults, LongValuesAndLargeFilesKeepEveryOtherLine) {
  std::string const long_seed = "C:\\" + std::string(1 << 20, 'x') + ".sed";
  std::string many_sections;
  for (int i = 0; many_sections.size() < (6u << 20); ++i) {
    many_sections += "[section " + std::to_string(i) +
                     "]\r\nkey=" + std::string(100, static_cast<char>('a' + i % 26)) +
                     "\r\nKigou=" + std::to_string(i) + "\r\n";
  }
  struct Case {
    const char* name;
    std::string before;  // in the profile functions' normal form, so that only the key changes
    int symbols_at_start;
  };
  Case const table[] = {
      {"a very long number",
       "[zavx]\r\nKigou=" + std::string(1 << 20, '0') + "\r\nseed=" + long_seed + "\r\n", 0},
      {"a very long seed path", "[zavx]\r\nseed=" + long_seed + "\r\nKigou=0\r\n", 0},
      {"several megabytes, the section last", many_sections + "[zavx]\r\nKigou=0\r\n", 0},
      {"several megabytes, the section first", "[zavx]\r\nKigou=0\r\n" + many_sections, 0},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.name);
    write_file(ini, c.before);
    Seen const seen = run_program(folder.path(), false, toggle_symbols);
    ASSERT_EQ(seen.exit_code, 0);
    EXPECT_EQ(seen.use_symbols, 1);
    EXPECT_EQ(seen.boxes, "");

    std::string expected = c.before;
    std::size_t const zavx = expected.find("[zavx]\r\n");
    std::size_t const key = expected.find("Kigou=", zavx);
    std::size_t const end = expected.find("\r\n", key);
    expected.replace(key, end - key, "Kigou=1");
    std::string const after = read_file(ini);
    EXPECT_EQ(after.size(), expected.size());
    EXPECT_TRUE(after == expected) << "a line other than the toggled key changed";
  }
}

// A seed path as long as the dialog allows, with double-byte characters
// whose second byte is a backslash, is written unchanged.
TEST_F(SettingsFaults, TheLongestSeedPathIsWrittenUnchanged) {
  std::string path = "C:\\表\\ソフト\\";
  while (path.size() < 255) path += "表";
  path += ".sed";
  Seen const seen = run_program(folder.path(), false, [&] { select_seed(path); });
  ASSERT_EQ(seen.exit_code, 0);
  EXPECT_EQ(seen.boxes, "");
  EXPECT_EQ(ini_value(read_file(ini), "seed"), path);
}

// The user's whole session with the program, run by the test below under
// strace as this binary's child mode: 0 when it went without an error box
// and left a seed file.
int run_session(const std::string& program_folder, const std::string& seed_folder) {
  if (int const failed = start_program(program_folder)) return failed;
  toggle_symbols();
  main_window_proc(recording::main_window(), WM_COMMAND, IDM_RANDOM_SHIFT, 0);
  select_seed(seed_folder + "/zav.sed");
  recording::script().dialog_answers.push_back({true, seed_folder + "/source"});
  recording::script().dialog_answers.push_back({true, seed_folder + "/zav.sed"});
  main_window_proc(recording::main_window(), WM_COMMAND, IDM_CREATE_SEED, 0);
  main_window_proc(recording::main_window(), WM_COMMAND, IDM_EXIT, 0);
  if (!recording::message_boxes().empty()) {
    std::fprintf(stderr, "session: %zu message boxes, none expected\n",
                 recording::message_boxes().size());
    return 4;
  }
  std::size_t const seed_size = read_file(seed_folder + "/zav.sed").size();
  if (seed_size != 2496) {
    std::fprintf(stderr, "session: a seed file of %zu bytes, 2496 expected\n", seed_size);
    return 5;
  }
  return 0;
}

// Nothing is written but the chosen seed file's folder and the settings
// file (which the profile functions replace through a new file beside it).
TEST(ProgramWrites, OnlyTheSeedFilesFolderAndTheSettingsFile) {
  if (!faults::strace_available()) GTEST_SKIP() << "no strace";
  ScratchFolder program;
  ScratchFolder seeds;
  write_file(seeds / "source", pattern(102400));
  char self[4096];
  ssize_t const n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = '\0';

  int exit_code = -1;
  std::vector<faults::FileWrite> const writes =
      faults::traced_file_writes({self, session_mode, program.path(), seeds.path()}, exit_code);
  ASSERT_EQ(exit_code, 0) << "the session failed";

  std::string const settings_prefix = program / "zav.ini";
  int settings_writes = 0;
  int seed_writes = 0;
  for (const faults::FileWrite& write : writes) {
    for (const std::string& path : write.paths) {
      bool const settings = path.rfind(settings_prefix, 0) == 0;
      bool const seed = path.rfind(seeds.path() + "/", 0) == 0;
      settings_writes += settings;
      seed_writes += seed;
      EXPECT_TRUE(settings || seed) << write.line;
    }
    bool const opens_in_seeds = (write.call == "open" || write.call == "openat") &&
                                write.paths.at(0).rfind(seeds.path() + "/", 0) == 0;
    if (opens_in_seeds) {
      EXPECT_TRUE(write.exclusive) << "the seed file's temporary file must be new: " << write.line;
    }
  }
  EXPECT_GT(settings_writes, 0);
  EXPECT_GT(seed_writes, 0);
}

}  // namespace

// The tests, or with "--session PROGRAM_FOLDER SEED_FOLDER" one session of the
// program, as the traced child of the test above.
int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == session_mode) return run_session(argv[2], argv[3]);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
