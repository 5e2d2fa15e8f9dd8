#include "app/settings.h"

#include <filesystem>

#include "app/module_path.h"
#include "app/program_objects.h"
#include "res/resource_ids.h"
#include "tests/app/app_fixture.h"

namespace {

using recording::script;
using Lines = std::vector<std::string>;

class SettingsTest : public AppTest {};

struct ToggleCase {
  const char* stored;  // the key's line in zav.ini, or null for none
  bool checked_at_start;
  int first;  // stored after one toggle
  int second;
};

// Any non-zero value is on, a negative one too; a toggle turns it into 0,
// the next into 1.
ToggleCase const toggle_cases[] = {
    {nullptr, true, 0, 1}, {"0", false, 1, 0}, {"1", true, 0, 1},
    {"2", true, 0, 1},     {"5", true, 0, 1},  {"-1", true, 0, 1},
};

TEST_F(SettingsTest, TogglesFlipTheFlagTheCheckAndTheStoredValue) {
  struct Option {
    UINT id;
    const char* key;
    const char* other_key;
    std::int32_t* flag;
  };
  // Both options go through the same cases, each paired with the other's key to show that a toggle
  // leaves that key alone.
  for (Option const option : {Option{IDM_USE_SYMBOLS, "Kigou", "Shift", &use_symbols},
                              Option{IDM_RANDOM_SHIFT, "Shift", "Kigou", &random_shift}}) {
    for (const ToggleCase& c : toggle_cases) {
      SCOPED_TRACE(std::string(option.key) + "=" + (c.stored ? c.stored : "(none)"));
      // The flags are not put back here; they get their starting values when create_window reads
      // zav.ini, so the file has to be in place before it.
      reset_platform();
      std::filesystem::remove(settings_path);
      if (c.stored)
        write_settings(std::string("[zavx]\r\n") + option.key + "=" + c.stored + "\r\n");
      create_window();
      EXPECT_EQ(recording::menu_item_checked(option.id), c.checked_at_start);

      // The check marks are set again before the value is written.
      std::vector<int> stored_at_checks;
      // Reads the file from inside the call, which shows what was on disk at that moment rather
      // than after the command.
      script().on_call = [&](const recording::Call& call) {
        if (call.name == "CheckMenuItem") stored_at_checks.push_back(stored_int(option.key));
      };
      EXPECT_EQ(command(option.id), 0);
      // With Kigou=2, the two CheckMenuItem calls of the toggle both still see 2 in the file;
      // afterwards flag and file hold 0. Without the key they see -999, the fallback of
      // stored_int.
      int const before = c.stored ? std::stoi(c.stored) : -999;
      EXPECT_EQ(stored_at_checks, (std::vector<int>{before, before}));
      EXPECT_EQ(*option.flag, c.first);
      EXPECT_EQ(stored_int(option.key), c.first);
      EXPECT_EQ(recording::menu_item_checked(option.id), c.first != 0);
      // The callback refers to a vector of this loop pass and must not outlive it; the second
      // toggle is not observed.
      script().on_call = nullptr;

      EXPECT_EQ(command(option.id), 0);
      EXPECT_EQ(*option.flag, c.second);
      EXPECT_EQ(stored_int(option.key), c.second);
      EXPECT_EQ(recording::menu_item_checked(option.id), c.second != 0);
      EXPECT_EQ(stored_int(option.other_key), -999) << "only the toggled key is written";
      EXPECT_EQ(recording::message_boxes().size(), 0u);
    }
  }
}

TEST_F(SettingsTest, AFirstToggleCreatesTheFileWithTheOneKey) {
  create_window();
  command(IDM_USE_SYMBOLS);
  Lines lines;
  std::string line;
  // Splits the text into lines without CR and drops blank ones, so the check does not depend on
  // line ends or spacing.
  for (char const ch : settings_text()) {
    if (ch == '\n') {
      if (!line.empty()) lines.push_back(line);
      line.clear();
    } else if (ch != '\r') {
      line += ch;
    }
  }
  EXPECT_EQ(lines, (Lines{"[zavx]", "Kigou=0"}));
}

TEST_F(SettingsTest, StoreIntSettingWritesSignedDecimalText) {
  struct Case {
    std::int32_t value;
    const char* text;
  };
  // 2147483648 does not fit a 32-bit int, so the smallest value is written as -2147483647 - 1.
  for (Case const c : {Case{0, "0"}, Case{1, "1"}, Case{-1, "-1"}, Case{2147483647, "2147483647"},
                       Case{-2147483647 - 1, "-2147483648"}}) {
    store_int_setting("zavx", "Kigou", c.value, settings_path.c_str());
    EXPECT_EQ(ini_value(settings_text(), "Kigou"), c.text);
  }
}

// A lost write would look saved until the next start, so the user is told;
// the flag and its check mark still keep the new value for this run.
TEST_F(SettingsTest, AFailedWriteIsReportedAndTheToggleStillHolds) {
  // Set before the window is created, so the settings are also read from the missing file: the
  // flag starts at its default 1 and the toggle makes it 0.
  settings_path = dir + "missing/zav.ini";
  create_window();

  command(IDM_RANDOM_SHIFT);

  EXPECT_EQ(random_shift, 0);
  EXPECT_FALSE(recording::menu_item_checked(IDM_RANDOM_SHIFT));
  auto const boxes = recording::message_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  const recording::MessageBoxCall& box = boxes[0];
  EXPECT_EQ(box.owner, nullptr);
  EXPECT_EQ(box.text, "設定ファイルに書き込めません: " + settings_path);
  EXPECT_EQ(box.caption, "error");
  EXPECT_EQ(box.style, MB_OK);
  EXPECT_FALSE(std::filesystem::exists(settings_path));
}

// A value holding a line break would add lines, and so keys or sections:
// such a value is not written, and that is told like a failed write.
TEST_F(SettingsTest, AValueWithAControlCharacterIsNotWritten) {
  std::string const before = "[zavx]\r\nShift=1\r\nseed=C:\\old.sed\r\n";
  for (const char* path : {"C:\\a\nShift=0\n[x]\n.sed", "C:\\a\r.sed", "C:\\a\t.sed",
                           "C:\\a\x1F.sed", "C:\\a\x7F.sed"}) {
    SCOPED_TRACE(path);
    write_settings(before);
    recording::clear_journal();
    store_seed_setting(path);
    EXPECT_EQ(settings_text(), before);
    auto const boxes = recording::message_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "設定ファイルに書き込めません: " + settings_path);
  }
  // Code page 932's trail bytes are never control characters.
  store_seed_setting("C:\\表\\ソ.sed");
  EXPECT_EQ(stored_seed(), "C:\\表\\ソ.sed");
}

// The box's own loop takes the next queued toggle, which fails too: it
// shows no second box inside the first, however many arrive.
TEST_F(SettingsTest, OneFailedWriteBoxAtATime) {
  settings_path = dir + "missing/zav.ini";
  create_window();
  int arrived = 0;
  script().on_call = [&](const recording::Call& call) {
    if (call.name == "MessageBoxA" && arrived < 4) {
      ++arrived;
      command(IDM_USE_SYMBOLS);
    }
  };
  command(IDM_USE_SYMBOLS);
  script().on_call = nullptr;
  EXPECT_EQ(recording::message_boxes().size(), 1u);
  EXPECT_EQ(use_symbols, 1) << "two toggles";

  // Once it is gone, the next failure shows its box.
  recording::clear_journal();
  command(IDM_USE_SYMBOLS);
  EXPECT_EQ(recording::message_boxes().size(), 1u);
}

// On a full disk the platform rewrites zav.ini in place, stops at the limit
// and reports success: what was written is read back, and a cut write is
// told like a failed one.
TEST_F(SettingsTest, AWriteThatDoesNotHoldIsReported) {
  struct Case {
    std::size_t room;
    bool told;
  };
  std::string const before = "[zavx]\r\nKigou=1\r\nShift=1\r\n";
  for (Case const c :
       {Case{1000, false}, Case{before.size() - 3, true}, Case{10, true}, Case{0, true}}) {
    SCOPED_TRACE(c.room);
    write_settings(before);
    set_start_state(dir);
    reset_platform();
    create_window();
    script().disk_room = c.room;
    command(IDM_RANDOM_SHIFT);
    EXPECT_EQ(recording::message_boxes().size(), c.told ? 1u : 0u);
    store_seed_setting("C:\\表\\ソ.sed");
    EXPECT_EQ(recording::message_boxes().size(), c.told ? 2u : 0u);
  }
}

}  // namespace
