// Also runs under Wine, against the real lead-byte table of code page 932.
#include "app/module_path.h"

#include <gtest/gtest.h>

#include "platform/win32.h"

namespace {

struct PathCase {
  const char* executable;
  const char* folder;
};

// In code page 932 "ソ" is 83 5C and "表" is 95 5C: their second byte is a
// backslash that must not count.
const PathCase path_cases[] = {
    {"C:\\tools\\app.exe", "C:\\tools\\"},
    {"D:\\app.exe", "D:\\"},
    {"C:\\a\\b\\c\\app.exe", "C:\\a\\b\\c\\"},
    {"C:\\tools\\ソフト.exe", "C:\\tools\\"},
    {"C:\\表\\app.exe", "C:\\表\\"},
    {"C:\\ソフト\\表.exe", "C:\\ソフト\\"},
    {"app.exe", ""},
};

TEST(ModuleFolder, EndsAtTheLastBackslashThatIsACharacter) {
#ifdef _WIN32
  if (GetACP() != 932) GTEST_SKIP() << "needs a Japanese system locale, code page " << GetACP();
#endif
  for (const PathCase& c : path_cases) {
    EXPECT_EQ(module_folder_of(c.executable), c.folder) << c.executable;
  }
}

}  // namespace
