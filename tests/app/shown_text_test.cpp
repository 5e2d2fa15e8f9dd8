// The program's texts on every ANSI code page: where it is 932 the narrow
// calls get the texts' bytes; elsewhere the wide calls get the same
// Japanese, and a path in a message is read in the ANSI code page.
#include <string>
#include <vector>

#include "app/module_path.h"
#include "app/seed_messages.h"
#include "res/resource_ids.h"
#include "tests/app/app_fixture.h"

namespace {

using recording::script;

struct CodePageCase {
  UINT code_page;
  const char* folder;  // a folder name in the code page's bytes
  std::wstring wide_folder;
};

// Łódź is in no code page but UTF-8; é is in 1252, 中文 in 936, 表 in 932.
std::vector<CodePageCase> const code_page_cases = {
    {932, "\x95\x5C", L"表"},
    {1252, "caf\xE9", L"café"},
    {936, "\xD6\xD0\xCE\xC4", L"中文"},
    {65001,
     "\xC5\x81\xC3\xB3"
     "d\xC5\xBA",
     L"Łódź"},
};

std::wstring widened(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

class ShownTextTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    create_window();
  }
  // One box, in the form the code page asks for.
  void expect_box(UINT code_page, const std::string& text, const std::wstring& wide_text) {
    auto const boxes = recording::message_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].wide, code_page != 932);
    if (code_page == 932) {
      EXPECT_EQ(boxes[0].text, text);
      EXPECT_EQ(boxes[0].caption, "error");
    } else {
      EXPECT_EQ(boxes[0].wide_text, wide_text);
      EXPECT_EQ(boxes[0].wide_caption, L"error");
    }
    EXPECT_EQ(boxes[0].style, MB_OK);
  }
};

TEST_F(ShownTextTest, TheBoxesReadAsTheSameJapanese) {
  write_file(dir + "small.bin", pattern(1000));
  for (const CodePageCase& c : code_page_cases) {
    SCOPED_TRACE(c.code_page);
    script().ansi_code_page = c.code_page;

    recording::clear_journal();
    script().dialog_answers.assign({{true, dir + "small.bin"}, {true, dir + "small.sed"}});
    command(IDM_CREATE_SEED);
    expect_box(c.code_page, seed_too_small_text, L"もっとサイズの大きいファイルにしてください");

    recording::clear_journal();
    std::string const kept = settings_path;
    settings_path = dir + c.folder + "/zav.ini";  // no such folder
    command(IDM_USE_SYMBOLS);
    settings_path = kept;
    expect_box(c.code_page, settings_unwritable_text + (dir + c.folder + "/zav.ini"),
               L"設定ファイルに書き込めません: " + widened(dir) + c.wide_folder + L"/zav.ini");

    recording::clear_journal();
    script().dialog_answers.assign({{true, "C:\\seeds\\zav.sed", L"zav.sed.", L"C:\\seeds"}});
    command(IDM_SELECT_SEED);
    expect_box(c.code_page, stripped_name_text,
               L"ファイル名かフォルダー名が、ピリオドかスペースで終わっています。"
               L"別の名前を指定してください。");
    if (c.code_page == CP_UTF8) continue;  // it holds every name
    recording::clear_journal();
    script().dialog_answers.assign({{true, "C:\\seeds\\Lodz.sed", L"Łódź.sed", L"C:\\seeds"}});
    command(IDM_SELECT_SEED);
    expect_box(c.code_page, inexact_name_text,
               L"ファイル名かフォルダー名に、このシステムの文字コードで表せない文字があります。"
               L"別の名前を指定してください。");
  }
}

TEST_F(ShownTextTest, TheDialogsShowTheirTitlesAndFileTypesAsTheSameJapanese) {
  write_file(dir + "source.bin", pattern(39936));
  for (const CodePageCase& c : code_page_cases) {
    SCOPED_TRACE(c.code_page);
    script().ansi_code_page = c.code_page;
    recording::clear_journal();
    script().dialog_answers.assign({{false, ""}});
    command(IDM_SELECT_SEED);
    script().dialog_answers.assign({{true, dir + "source.bin"}, {false, ""}});
    command(IDM_CREATE_SEED);

    auto const dialogs = recording::file_dialogs();
    ASSERT_EQ(dialogs.size(), 3u);
    // The select dialog keeps the platform's own title.
    EXPECT_EQ(dialogs[0].shown_title, L"");
    EXPECT_EQ(dialogs[0].shown_file_types,
              (std::vector<std::wstring>{L"シードファイル(*.sed)", L"ファイル(*.*)"}));
    EXPECT_EQ(dialogs[1].shown_title,
              L"シードの元にするファイルの指定 100kb以上のファイルを指定してください");
    EXPECT_EQ(dialogs[1].shown_file_types, std::vector<std::wstring>{L"ファイル(*.*)"});
    EXPECT_EQ(dialogs[2].shown_title, L"作成するシードファイルの指定");
    EXPECT_EQ(dialogs[2].shown_file_types, std::vector<std::wstring>{L"シードファイル(*.*)"});
    // The record stays as it is, its bytes code page 932's.
    ASSERT_TRUE(dialogs[2].title);
    EXPECT_EQ(*dialogs[2].title, destination_dialog_title);
    EXPECT_EQ(dialogs[2].file_types, (std::vector<std::string>{"シードファイル(*.*)", "*.*"}));
    // On 932 the dialog reads the record itself; the hook touches nothing.
    EXPECT_EQ(recording::lines({"DefWindowProcW", "GetDlgItem"}).empty(), c.code_page == 932);
  }
}

// The entries keep the data the dialog filters by (here each one's index),
// and the one chosen.
TEST_F(ShownTextTest, TheFileTypesKeepTheirDataAndChoice) {
  script().ansi_code_page = 1252;
  script().dialog_answers.assign({{false, ""}});
  command(IDM_SELECT_SEED);
  HWND const types = GetDlgItem(recording::file_dialog_window(), cmb1);
  EXPECT_EQ(SendMessageW(types, CB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(SendMessageW(types, CB_GETITEMDATA, 0, 0), 0);
  EXPECT_EQ(SendMessageW(types, CB_GETITEMDATA, 1, 0), 1);
}

}  // namespace
