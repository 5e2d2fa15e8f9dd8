// What the stand-in's writes do to the file system: a write that cannot be
// done leaves the old file as it was, and a write that can keeps the file's
// mode and link and leaves nothing else behind.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/win32.h"
#include "tests/support/files.h"
#include "tests/support/other_user.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

const std::string old_content = "[zavx]\r\nKigou=1\r\n";

void put(const fs::path& path, const std::string& content, fs::perms mode) {
  write_file(path, content);
  fs::permissions(path, mode);
}

// Others may enter the folder when the checks run as another user.
class ProfileFiles : public ScratchFolderTest {
 protected:
  fs::path const& root = dir_;
};

// Runs in a child process as an ordinary user, since root writes anywhere.
// Exit code 0 when every write failed and changed nothing.
[[noreturn]] void try_writes_as_ordinary_user(const fs::path& root) {
  if (geteuid() == 0) {
    OtherUser user{};
    if (!other_user(user)) {
      std::fprintf(stderr, "no user " ZAV_TEST_USER " (scripts/install-deps.sh makes it)\n");
      std::_Exit(2);
    }
    if (setgroups(0, nullptr) != 0 || setresgid(user.gid, user.gid, user.gid) != 0 ||
        setresuid(user.uid, user.uid, user.uid) != 0) {
      std::perror("dropping root");
      std::_Exit(2);
    }
  }
  int faults = 0;
  auto expect_refused = [&](const fs::path& path, bool existed) {
    std::string text = path.string();
    if (WritePrivateProfileStringA("zavx", "Kigou", "0", text.c_str()) != FALSE) {
      std::fprintf(stderr, "write to %s succeeded\n", text.c_str());
      ++faults;
    }
    if (existed && read_file(path) != old_content) {
      std::fprintf(stderr, "%s changed\n", text.c_str());
      ++faults;
    }
    if (!existed && fs::exists(path)) {
      std::fprintf(stderr, "%s created\n", text.c_str());
      ++faults;
    }
    // The old value still reads back.
    if (existed && GetPrivateProfileIntA("zavx", "Kigou", 7, text.c_str()) != 1) {
      std::fprintf(stderr, "%s no longer reads 1\n", text.c_str());
      ++faults;
    }
  };
  expect_refused(root / "open" / "zav.ini", true);     // read-only file, open folder
  expect_refused(root / "closed" / "zav.ini", true);   // writable file, closed folder
  expect_refused(root / "closed" / "new.ini", false);  // no file, closed folder
  for (const fs::path& folder : {root / "open", root / "closed"}) {
    for (const auto& entry : fs::directory_iterator(folder)) {
      std::string name = entry.path().filename().string();
      if (name != "zav.ini") {
        std::fprintf(stderr, "left behind: %s\n", entry.path().c_str());
        ++faults;
      }
    }
  }
  std::_Exit(faults == 0 ? 0 : 1);
}

TEST_F(ProfileFiles, UnwritableFileOrFolderRefusesAndKeepsTheOldFile) {
  fs::create_directory(root / "open");
  fs::permissions(root / "open", fs::perms(0777));
  put(root / "open" / "zav.ini", old_content, fs::perms(0444));
  fs::create_directory(root / "closed");
  put(root / "closed" / "zav.ini", old_content, fs::perms(0666));
  fs::permissions(root / "closed", fs::perms(0555));

  EXPECT_EXIT(try_writes_as_ordinary_user(root), testing::ExitedWithCode(0), "");
}

TEST_F(ProfileFiles, WriteKeepsModeAndLeavesNoTemporaryFile) {
  fs::path path = root / "zav.ini";
  put(path, old_content, fs::perms(0640));
  ASSERT_EQ(WritePrivateProfileStringA("zavx", "Kigou", "0", path.c_str()), TRUE);
  EXPECT_EQ(read_file(path), "[zavx]\r\nKigou=0\r\n");
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms(0640));
  int files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(root)) ++files;
  EXPECT_EQ(files, 1);
}

TEST_F(ProfileFiles, WriteThroughALinkChangesTheTarget) {
  fs::path target = root / "real.ini";
  fs::path link = root / "zav.ini";
  put(target, old_content, fs::perms(0644));
  fs::create_symlink(target, link);
  ASSERT_EQ(WritePrivateProfileStringA("zavx", "Kigou", "0", link.c_str()), TRUE);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read_file(target), "[zavx]\r\nKigou=0\r\n");
}

// A lead byte before a blank ends a header: once trimmed, it would take the
// closing bracket for its trail byte, so a rewrite must keep them apart.
TEST_F(ProfileFiles, ALoneLeadByteStillEndsItsHeaderAfterARewrite) {
  fs::path path = root / "zav.ini";
  put(path, "[k]\x9F ]\r\nk=5\r\n", fs::perms(0644));
  ASSERT_EQ(WritePrivateProfileStringA("other", "x", "1", path.c_str()), TRUE);
  EXPECT_EQ(GetPrivateProfileIntA("k]\x9F", "k", 7, path.c_str()), 5u);
}

// A code page 932 name with the bytes of the UTF-8 mark, first in the file
// once trimmed: a rewrite must not turn the file into UTF-8.
TEST_F(ProfileFiles, AFileStaysCodePage932WhenANameBeginsWithTheMark) {
  fs::path path = root / "zav.ini";
  put(path, " \xEF\xBB\xBF=5\r\n[s]\r\n\x95\x5C=6\r\n", fs::perms(0644));
  ASSERT_EQ(WritePrivateProfileStringA("s", "k", "1", path.c_str()), TRUE);
  EXPECT_EQ(GetPrivateProfileIntA("", "\xEF\xBB\xBF", 7, path.c_str()), 5u);
  EXPECT_EQ(GetPrivateProfileIntA("s", "\x95\x5C", 7, path.c_str()), 6u);
}

}  // namespace
