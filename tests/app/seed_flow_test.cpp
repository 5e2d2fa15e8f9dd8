// While a seed flow's dialog or box is up, its message loop still delivers
// the icon's menu, commands and WM_CLOSE to the main window: here they
// arrive from inside the stand-in's dialog and box calls.
#include <filesystem>
#include <functional>

#include "app/dialog_state.h"
#include "app/program_objects.h"
#include "app/tray_window.h"
#include "res/resource_ids.h"
#include "tests/app/app_fixture.h"

namespace {

using recording::script;
using Lines = std::vector<std::string>;

recording::DialogAnswer confirm(const std::string& path) { return {true, path}; }
recording::DialogAnswer const cancel{false, ""};

Lines const dialog_calls = {"GetOpenFileNameA", "GetSaveFileNameA"};
Lines const close_calls = {"Shell_NotifyIconA", "zav_ordinal_3", "DestroyWindow",
                           "PostQuitMessage"};

class SeedFlowTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    create_window();
    write_file(source, pattern(39936));
  }
  // Runs `arrive` once, when the call named `during` is made.
  void on_first(const std::string& during, const std::function<void()>& arrive) {
    script().on_call = [this, during, arrive, done = false](const recording::Call& call) mutable {
      if (done || call.name != during) return;
      done = true;
      arrive();
    };
  }
  Lines close_steps() { return recording::lines(close_calls); }

  std::string const source = dir + "source.bin";
  std::string const seed = dir + "new.sed";
};

// The record as the open dialog uses it.
struct RecordSeen {
  DWORD flags;
  LPCSTR title;
  LPCSTR file_types;
  std::string file;
  bool operator==(const RecordSeen& o) const {
    return flags == o.flags && title == o.title && file_types == o.file_types && file == o.file;
  }
};
RecordSeen record_now() {
  const OPENFILENAMEA& r = dialog_state.open_file;
  return {r.Flags, r.lpstrTitle, r.lpstrFilter, r.lpstrFile};
}

// By menu or posted, a seed command inside a dialog of either flow does
// nothing: the dialog's record is as it was, and no other dialog opens.
TEST_F(SeedFlowTest, ASeedCommandInsideAFlowDoesNothing) {
  struct Case {
    const char* what;
    UINT outer;
    std::vector<recording::DialogAnswer> answers;
    const char* during;  // the dialog inside which the second command arrives
    std::size_t dialogs;
  };
  std::vector<Case> const cases = {
      {"select inside the save dialog",
       IDM_CREATE_SEED,
       {confirm(source), confirm(seed)},
       "GetSaveFileNameA",
       2},
      {"create inside the select dialog",
       IDM_SELECT_SEED,
       {confirm(dir + "x.sed")},
       "GetOpenFileNameA",
       1},
      {"create inside the source dialog",
       IDM_CREATE_SEED,
       {confirm(source), confirm(seed)},
       "GetOpenFileNameA",
       2},
      {"select inside the select dialog",
       IDM_SELECT_SEED,
       {confirm(dir + "x.sed")},
       "GetOpenFileNameA",
       1},
  };
  for (const Case& c : cases) {
    for (UINT const inner : {IDM_SELECT_SEED, IDM_CREATE_SEED}) {
      SCOPED_TRACE(std::string(c.what) + (inner == IDM_SELECT_SEED ? " (select)" : " (create)"));
      std::filesystem::remove(seed);
      recording::clear_journal();
      script().dialog_answers.assign(c.answers.begin(), c.answers.end());
      std::optional<RecordSeen> before, after;
      on_first(c.during, [&] {
        before = record_now();
        // As the menu posts it and as another program sends it.
        command(inner);
        after = record_now();
      });
      EXPECT_EQ(command(c.outer), 0);
      ASSERT_TRUE(before && after);
      EXPECT_TRUE(*before == *after) << "the open dialog's record was rewritten";
      EXPECT_EQ(recording::lines(dialog_calls).size(), c.dialogs);
      if (c.outer == IDM_CREATE_SEED) {
        EXPECT_EQ(read_file(seed).size(), 2496u);
      }
      EXPECT_TRUE(recording::window_alive());
    }
  }
  // Once the flow has ended, a command runs again.
  script().on_call = nullptr;
  recording::clear_journal();
  command(IDM_SELECT_SEED);
  EXPECT_EQ(recording::lines(dialog_calls).size(), 1u);
}

// Exit, a right click and WM_CLOSE from outside, arriving inside a dialog
// or a box of the flow, end the program once the flow has ended: the close
// steps once, in order, and no dialog after the one that was open.
TEST_F(SeedFlowTest, ACloseInsideAFlowWaitsForItsEnd) {
  struct Close {
    const char* what;
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
  };
  Close const closes[] = {
      {"exit command", WM_COMMAND, IDM_EXIT, 0},
      {"right click", WM_TRAY_NOTIFY, 1, WM_RBUTTONDOWN},
      {"close request", WM_CLOSE, 0, 0},
  };
  struct Case {
    const char* what;
    UINT command;
    std::vector<recording::DialogAnswer> answers;
    const char* during;
    std::size_t dialogs;
    bool built;
  };
  std::vector<Case> const cases = {
      {"at the select dialog",
       IDM_SELECT_SEED,
       {confirm(dir + "x.sed")},
       "GetOpenFileNameA",
       1,
       false},
      // The source chosen, the program ends without the save dialog.
      {"at the source dialog",
       IDM_CREATE_SEED,
       {confirm(source), confirm(seed)},
       "GetOpenFileNameA",
       1,
       false},
      {"at the save dialog",
       IDM_CREATE_SEED,
       {confirm(source), confirm(seed)},
       "GetSaveFileNameA",
       2,
       true},
      // The hook's refusal, a box owned by the dialog, which then takes a name.
      {"at the hook's box",
       IDM_CREATE_SEED,
       {confirm(source), {true, seed, L"new.sed.", L"C:\\seeds"}, confirm(seed)},
       "MessageBoxA",
       2,
       true},
  };
  for (const Case& c : cases) {
    for (const Close& close : closes) {
      SCOPED_TRACE(std::string(c.what) + ", " + close.what);
      reset_platform();
      std::filesystem::remove(seed);
      set_start_state(dir);
      create_window();
      script().dialog_answers.assign(c.answers.begin(), c.answers.end());
      std::optional<Lines> closed_inside;
      on_first(c.during, [&] {
        proc(close.message, close.wparam, close.lparam);
        closed_inside = close_steps();
      });
      EXPECT_EQ(command(c.command), 0);
      ASSERT_TRUE(closed_inside);
      EXPECT_EQ(*closed_inside, Lines{}) << "closed under the open dialog";
      EXPECT_EQ(close_steps(),
                (Lines{"Shell_NotifyIconA(2, " + recording::render(&tray_icon_data) + ")",
                       "zav_ordinal_3()", "DestroyWindow(window)", "PostQuitMessage(0)"}));
      EXPECT_FALSE(recording::window_alive());
      EXPECT_EQ(recording::lines(dialog_calls).size(), c.dialogs);
      EXPECT_EQ(std::filesystem::exists(seed), c.built);
    }
  }
}

}  // namespace
