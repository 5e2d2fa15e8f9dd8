#include <filesystem>

#include "app/dialog_state.h"
#include "app/module_path.h"
#include "app/seed_messages.h"
#include "res/resource_ids.h"
#include "tests/app/app_fixture.h"

namespace {

using recording::script;
using Lines = std::vector<std::string>;

Lines const seed_types = {"シードファイル(*.sed)", "*.sed", "ファイル(*.*)", "*.*"};
Lines const source_types = {"ファイル(*.*)", "*.*"};
Lines const destination_types = {"シードファイル(*.*)", "*.*"};
std::string const source_title =
    "シードの元にするファイルの指定 100kb以上のファイルを指定してください";
std::string const destination_title = "作成するシードファイルの指定";

// Leaves out the wide name and folder, which only the exact-name tests supply.
recording::DialogAnswer confirm(const std::string& path) { return {true, path}; }
recording::DialogAnswer const cancel{false, ""};

class SeedDialogsTest : public AppTest {
 protected:
  // The window must exist first: creating it attaches the dialog block that the commands use and
  // gives the dialogs their owner.
  void SetUp() override {
    AppTest::SetUp();
    create_window();
  }
  // Replaces the whole queue, so an answer left over from an earlier command cannot reach the next
  // one.
  void answer(std::initializer_list<recording::DialogAnswer> answers) {
    script().dialog_answers.assign(answers);
  }
  // The next select dialog shows what the path buffer holds now.
  std::string next_select_starts_on() {
    // A cancelled dialog leaves the path buffer alone, so looking at it does not change it. With
    // the journal cleared, the select dialog is number 0, and callers may inspect it there
    // afterwards.
    answer({cancel});
    recording::clear_journal();
    command(IDM_SELECT_SEED);
    return recording::file_dialogs().at(0).file;
  }
};

void expect_open(const recording::FileDialog& d, const Lines& types,
                 const std::optional<std::string>& title, const std::string& file) {
  EXPECT_EQ(d.struct_size, 88u);
  EXPECT_EQ(d.owner, recording::main_window());
  EXPECT_EQ(d.file_types, types);
  EXPECT_EQ(d.title, title);
  // The prepared block holds 0x1004 alone, as AttachPreparesEveryDialogBlock checks; the other two
  // bits are present only once the dialog is opened.
  EXPECT_EQ(d.flags, 0x1004u | 0x80020u) << "OFN_EXPLORER and OFN_ENABLEHOOK added";
  EXPECT_TRUE(d.has_hook);
  EXPECT_EQ(d.file, file);
  EXPECT_EQ(d.max_file, 260u);
  EXPECT_FALSE(d.has_file_title);
  EXPECT_FALSE(d.has_initial_dir);
  EXPECT_FALSE(d.has_default_extension);
}

// The state right after the window is created, before a command has run. Filter and title are
// still empty because the commands fill them in for their own dialog.
TEST_F(SeedDialogsTest, AttachPreparesEveryDialogBlock) {
  const DialogState& s = dialog_state;
  HWND const owner = recording::main_window();
  EXPECT_EQ(s.attached, 1);
  EXPECT_EQ(s.open_file.lStructSize, 88u);
  EXPECT_EQ(s.open_file.hwndOwner, owner);
  ASSERT_NE(s.open_file.lpstrFilter, nullptr);
  EXPECT_STREQ(s.open_file.lpstrFilter, "");
  EXPECT_EQ(s.open_file.lpstrCustomFilter, nullptr);
  EXPECT_EQ(s.open_file.nFilterIndex, 1u);
  // The block points into dialog_state itself, so a path the dialog returns stays there for the
  // next one.
  EXPECT_EQ(s.open_file.lpstrFile, s.path_buffer);
  EXPECT_EQ(s.open_file.nMaxFile, 260u);
  EXPECT_EQ(s.open_file.lpstrFileTitle, nullptr);
  EXPECT_EQ(s.open_file.nMaxFileTitle, 260u);
  EXPECT_EQ(s.open_file.lpstrTitle, nullptr);
  EXPECT_EQ(s.open_file.Flags, 0x1004u);
  EXPECT_NE(s.open_file.lpfnHook, nullptr);
  EXPECT_EQ(s.choose_color.lStructSize, 36u);
  EXPECT_EQ(s.choose_color.hwndOwner, owner);
  // These pointers lead to members of the same object, so the blocks hold only while dialog_state
  // stays where it is.
  EXPECT_EQ(s.choose_color.lpCustColors, &s.custom_colors);
  EXPECT_EQ(s.choose_color.Flags, 0x80u);
  EXPECT_EQ(s.choose_font.lStructSize, 60u);
  EXPECT_EQ(s.choose_font.hwndOwner, owner);
  EXPECT_EQ(s.choose_font.lpLogFont, &s.log_font);
  EXPECT_EQ(s.choose_font.Flags, 0x81u);
  EXPECT_EQ(s.font, nullptr);
}

TEST_F(SeedDialogsTest, SelectCancelledChangesNothing) {
  write_settings("[zavx]\r\nseed=C:\\old.sed\r\n");
  answer({cancel});
  EXPECT_EQ(command(IDM_SELECT_SEED), 0);

  ASSERT_EQ(recording::file_dialogs().size(), 1u);
  expect_open(recording::file_dialogs()[0], seed_types, std::nullopt, "");
  EXPECT_EQ(recording::lines({"GetOpenFileNameA", "GetSaveFileNameA"}).size(), 1u);
  EXPECT_EQ(stored_seed(), "C:\\old.sed");
  // The buffer was empty before the cancelled dialog and must still be.
  EXPECT_EQ(next_select_starts_on(), "");
}

// Spaces and multibyte characters are stored as the dialog returned them.
TEST_F(SeedDialogsTest, SelectConfirmedStoresThePathAndStartsThereNextTime) {
  std::string const chosen = "C:\\シード ファイル\\表 1.sed";
  answer({confirm(chosen)});
  command(IDM_SELECT_SEED);

  EXPECT_EQ(stored_seed(), chosen);
  EXPECT_EQ(next_select_starts_on(), chosen);
  EXPECT_EQ(recording::message_boxes().size(), 0u);
}

TEST_F(SeedDialogsTest, AFailedSeedWriteIsReported) {
  // The folder does not exist, so zav.ini cannot be created and the write fails.
  settings_path = dir + "missing/zav.ini";
  answer({confirm("C:\\a.sed")});
  command(IDM_SELECT_SEED);
  auto const boxes = recording::message_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "設定ファイルに書き込めません: " + settings_path);
  EXPECT_EQ(boxes[0].caption, "error");
}

TEST_F(SeedDialogsTest, CreateCancelledAtTheSourceBuildsNothing) {
  answer({cancel});
  EXPECT_EQ(command(IDM_CREATE_SEED), 0);

  ASSERT_EQ(recording::file_dialogs().size(), 1u);
  expect_open(recording::file_dialogs()[0], source_types, source_title, "");
  EXPECT_FALSE(std::filesystem::exists(module_dir + "zav.sed"));
  // A cancelled create must not touch the settings either.
  EXPECT_FALSE(std::filesystem::exists(settings_path));
}

// The save dialog proposes zav.sed in the program's folder, and that name
// stays in the buffer for the next dialog.
TEST_F(SeedDialogsTest, CreateCancelledAtTheDestinationLeavesTheProposedName) {
  std::string const source = dir + "source.bin";
  // Large enough to be accepted by the builder, so only the cancel can be what prevents the seed
  // file.
  write_file(source, pattern(39936));
  answer({confirm(source), cancel});
  command(IDM_CREATE_SEED);

  auto const dialogs = recording::file_dialogs();
  ASSERT_EQ(dialogs.size(), 2u);
  expect_open(dialogs[0], source_types, source_title, "");
  const recording::FileDialog& save = dialogs[1];
  // Nothing is called after the cancelled save dialog, not even a message box.
  EXPECT_EQ(recording::journal().back().name, "GetSaveFileNameA");
  EXPECT_EQ(save.file_types, destination_types);
  EXPECT_EQ(save.title, destination_title);
  // The save dialog has flags of its own, and the same two bits are added to them when it opens.
  EXPECT_EQ(save.flags, 0x806u | 0x80020u);
  EXPECT_TRUE(save.has_hook);
  EXPECT_EQ(save.file, module_dir + "zav.sed");
  EXPECT_EQ(save.max_file, 260u);
  EXPECT_FALSE(std::filesystem::exists(module_dir + "zav.sed"));

  // The open dialog after a save sets its own flags and title again.
  EXPECT_EQ(next_select_starts_on(), module_dir + "zav.sed");
  // next_select_starts_on cleared the journal, so entry 0 is the select dialog it has just opened.
  expect_open(recording::file_dialogs()[0], seed_types, std::nullopt, module_dir + "zav.sed");
}

TEST_F(SeedDialogsTest, CreateConfirmedBuildsFromTheSourceIntoTheDestination) {
  write_settings("[zavx]\r\nseed=C:\\old.sed\r\n");
  std::string const source = dir + "source.bin";
  std::string const destination = dir + "new seed.sed";
  write_file(source, pattern(39936));
  // Kept to show that the build only reads its source.
  std::string const source_bytes = read_file(source);
  answer({confirm(source), confirm(destination)});

  EXPECT_EQ(command(IDM_CREATE_SEED), 0);

  // 39936 source bytes give a seed file of 2496 bytes, a sixteenth.
  EXPECT_EQ(read_file(destination).size(), 2496u);
  EXPECT_EQ(read_file(source), source_bytes);
  EXPECT_EQ(stored_seed(), "C:\\old.sed") << "a new seed file is not selected";
  EXPECT_EQ(recording::message_boxes().size(), 0u);

  // Back to the source dialog: its flags and title are its own again.
  answer({cancel});
  recording::clear_journal();
  command(IDM_CREATE_SEED);
  // The confirmed destination was the last path put in the shared buffer, so the source dialog now
  // starts on it.
  expect_open(recording::file_dialogs().at(0), source_types, source_title, destination);
  EXPECT_EQ(next_select_starts_on(), destination);
}

// The builder decides what is too small and says so; both dialogs pass.
TEST_F(SeedDialogsTest, CreateShowsTheBuildersMessage) {
  std::string const source = dir + "small.bin";
  std::string const destination = dir + "small.sed";
  // One byte below the smallest size the builder accepts.
  write_file(source, pattern(39935));
  answer({confirm(source), confirm(destination)});

  command(IDM_CREATE_SEED);

  auto const boxes = recording::message_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  const recording::MessageBoxCall& box = boxes[0];
  EXPECT_EQ(box.owner, nullptr);
  EXPECT_EQ(box.text, seed_too_small_text);
  EXPECT_EQ(box.caption, seed_error_caption);
  EXPECT_EQ(box.style, MB_OK);
}

// What the user typed, in its wide form: a name that the ANSI code page
// holds only as a look-alike, or with a part that the system drops a dot or
// a space from, keeps the dialog open with a message owned by it; the next
// answer is then the user's. The dialog's own return is the other file.
struct NameCase {
  const char* what;
  std::wstring name;  // the name field
  std::optional<std::wstring> folder;
  const char* refusal;  // the message, or null for a name taken
};
std::vector<NameCase> const name_cases = {
    {"a plain name", L"zav.sed", L"C:\\seeds", nullptr},
    {"a name of code page 932", L"表 ソ.sed", L"C:\\シード", nullptr},
    {"a folder without a path", L"C:\\seeds\\zav.sed", std::nullopt, nullptr},
    {"dots that are the walk's own, and a hidden name", L"..\\seeds\\.\\.zav.sed", L"C:\\seeds",
     nullptr},
    {"a letter the code page lacks", L"café.sed", L"C:\\seeds", inexact_name_text},
    {"a yen sign, a separator in the code page", L"sub\\..¥..¥zav.sed", L"C:\\seeds",
     inexact_name_text},
    {"a folder the code page cannot name", L"zav.sed", L"C:\\café", inexact_name_text},
    {"a trailing dot", L"zav.sed.", L"C:\\seeds", stripped_name_text},
    {"a trailing space", L"zav.sed ", L"C:\\seeds", stripped_name_text},
    {"a folder part with a trailing dot", L"sub./zav.sed", L"C:\\seeds", stripped_name_text},
    {"a folder with a trailing space", L"zav.sed", L"C:\\seeds ", stripped_name_text},
    // The dialog takes a name in quotes without them.
    {"a name in quotes", L"\"zav.sed\"", L"C:\\seeds", nullptr},
    {"a name in quotes with a trailing dot", L"\"zav.sed.\"", L"C:\\seeds", stripped_name_text},
    {"a full path in quotes with a trailing space", L"\"C:\\seeds\\zav.sed \"", L"C:\\seeds",
     stripped_name_text},
    {"a name in quotes the code page lacks", L"\"café.sed\"", L"C:\\seeds", inexact_name_text},
    // zav.ini would take a line feed as the start of another line.
    {"a line feed", L"zav\nShift=0\n.sed", L"C:\\seeds", control_character_name_text},
    {"a folder with a tab", L"zav.sed", L"C:\\se\teds", control_character_name_text},
    {"a delete character", L"zav\x7F.sed", L"C:\\seeds", control_character_name_text},
    // The record holds 260 bytes with the terminator; 表 takes two.
    {"a path of 259 bytes", std::wstring(121, L'表') + L"zavx.sed", L"C:\\seeds", nullptr},
    {"a path of 260 bytes in 138 characters", std::wstring(122, L'表') + L"zav.sed", L"C:\\seeds",
     long_path_text},
    {"a path of 259 bytes in a drive's root", std::wstring(124, L'表') + L"zavx.sed", L"C:\\",
     nullptr},
    {"a full path of 260 bytes typed in a short folder",
     L"C:\\seeds\\" + std::wstring(122, L'表') + L"zav.sed", L"C:\\", long_path_text},
    {"a full path of 259 bytes typed in a long folder",
     L"C:\\seeds\\" + std::wstring(121, L'表') + L"zavx.sed", L"C:\\" + std::wstring(200, L'x'),
     nullptr},
};

class ExactNameTest : public SeedDialogsTest {
 protected:
  // Each user here looks about in every dialog before answering, which
  // sends the hook notices that it leaves to the dialog.
  void answer(std::initializer_list<recording::DialogAnswer> answers) {
    SeedDialogsTest::answer(answers);
    for (recording::DialogAnswer& a : script().dialog_answers)
      a.notices = {CDN_FOLDERCHANGE, CDN_SELCHANGE};
  }
  // The hook's verdict on each dialog: a message box, or none. The hook
  // asks its dialog once on each of the `oks` confirmations, and only then.
  void expect_verdict(const NameCase& c, std::size_t oks) {
    EXPECT_EQ(recording::lines({"GetParent"}), Lines(oks, "GetParent(hook-dialog)"));
    auto const boxes = recording::message_boxes();
    if (c.refusal == nullptr) {
      EXPECT_TRUE(boxes.empty());
      return;
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].owner, recording::file_dialog_window());
    EXPECT_EQ(boxes[0].text, c.refusal);
    EXPECT_EQ(boxes[0].caption, seed_error_caption);
    EXPECT_EQ(recording::lines({"SetWindowLongPtrA"}),
              Lines{"SetWindowLongPtrA(hook-dialog, 0, 1)"});
  }
};

TEST_F(ExactNameTest, TheDestinationDialogKeepsAnInexactNameOut) {
  std::string const source = dir + "source.bin";
  std::string const returned = dir + "zav.sed";  // what the dialog hands back
  write_file(source, pattern(39936));
  for (NameCase const& c : name_cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(returned);
    recording::clear_journal();
    answer({confirm(source), {true, returned, c.name, c.folder}, cancel});
    command(IDM_CREATE_SEED);
    expect_verdict(c, 2);
    EXPECT_EQ(std::filesystem::exists(returned), c.refusal == nullptr);
    EXPECT_EQ(script().dialog_answers.size(), c.refusal == nullptr ? 1u : 0u) << "the cancel taken";
  }
}

TEST_F(ExactNameTest, TheOpenDialogsKeepAnInexactNameOut) {
  std::string const source = dir + "cafe.bin";
  write_file(source, pattern(39936));
  for (NameCase const& c : name_cases) {
    SCOPED_TRACE(c.what);
    write_settings("[zavx]\r\nseed=C:\\old.sed\r\n");
    recording::clear_journal();
    answer({{true, "C:\\seeds\\cafe.sed", c.name, c.folder}, cancel});
    command(IDM_SELECT_SEED);
    expect_verdict(c, 1);
    EXPECT_EQ(stored_seed(), c.refusal == nullptr ? "C:\\seeds\\cafe.sed" : "C:\\old.sed");

    std::filesystem::remove(dir + "zav.sed");
    recording::clear_journal();
    // Kept open, the source dialog takes the second answer.
    answer({{true, source, c.name, c.folder}, confirm(dir + "zav.sed")});
    command(IDM_CREATE_SEED);
    expect_verdict(c, 2);
    EXPECT_EQ(std::filesystem::exists(dir + "zav.sed"), c.refusal == nullptr)
        << "built from another source";
  }
}

}  // namespace
