// The builder on POSIX systems: modes, owners, links and long names.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/seed/seed_builder_test.h"
#include "tests/support/other_user.h"

int seek_to(std::FILE* file, std::int64_t offset) { return fseeko(file, offset, SEEK_SET); }

void set_modified_time(const std::string& path, const std::string& like, std::int64_t later) {
  struct stat status {};
  ASSERT_EQ(stat(like.c_str(), &status), 0);
  std::int64_t const at =
      status.st_mtim.tv_sec * std::int64_t{1000000000} + status.st_mtim.tv_nsec + later;
  timespec const times[2] = {{0, UTIME_OMIT}, {at / 1000000000, at % 1000000000}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

std::string second_view_folder(const ScratchFolder& here) {
  static ScratchFolder const in_memory("/dev/shm");
  struct stat ours {};
  struct stat theirs {};
  EXPECT_TRUE(stat(here.path().c_str(), &ours) == 0 &&
              stat(in_memory.path().c_str(), &theirs) == 0 && ours.st_dev != theirs.st_dev)
      << "the scratch folders share a device";
  return in_memory.path();
}

namespace {

// One file system numbers each file once: a copy of the source beside it,
// byte for byte and of the same time, is another file, and replaced.
TEST_F(SeedFileTest, ACopyOnTheSourcesFileSystemIsReplaced) {
  Bytes const source = source_of_size(102400);
  write_file(path_of("source"), source);
  write_file(path_of("copy"), source);
  set_modified_time(path_of("copy"), path_of("source"), 0);
  EXPECT_EQ(build(path_of("source"), path_of("copy"), zero_mask()).outcome, SeedOutcome::written);
  EXPECT_EQ(read_bytes(path_of("source")), source);
  EXPECT_EQ(read_bytes(path_of("copy")).size(), 2496u);
}

// The destination is not a seed file: a device, a link to one, a pipe, or the
// source itself by any name or link. Nothing is written and the folder stays
// as it was.
TEST_F(SeedFileTest, RefusesWhatIsNotASeedFile) {
  write_file(path_of("source"), source_of_size(39936));
  bool const device = make_device_node(path_of("null"));
  std::filesystem::create_symlink("null", path_of("null-link"));
  std::filesystem::create_symlink("source", path_of("source-link"));
  std::filesystem::create_hard_link(path_of("source"), path_of("source-hard"));
  ASSERT_EQ(mkfifo(path_of("fifo").c_str(), 0644), 0);
  expect_refused({
      {"a device", "null", SeedOutcome::destination_not_regular},
      {"a link to a device", "null-link", SeedOutcome::destination_not_regular},
      {"a pipe", "fifo", SeedOutcome::destination_not_regular},
      {"the source", "source", SeedOutcome::same_file},
      {"a link to the source", "source-link", SeedOutcome::same_file},
      {"the source through a link", "source", SeedOutcome::same_file, "source-link"},
      {"a hard link of the source", "source-hard", SeedOutcome::same_file},
  });
  struct stat node {};
  EXPECT_TRUE(lstat(path_of("null").c_str(), &node) == 0 &&
              (device ? S_ISCHR(node.st_mode) : S_ISFIFO(node.st_mode)));
}

struct stat status_of(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
  return status;
}

// Every path below the test's folder, sorted: no temporary may stay anywhere.
std::vector<std::string> tree_of(const std::filesystem::path& root) {
  std::vector<std::string> names;
  for (auto const& entry : std::filesystem::recursive_directory_iterator(root))
    names.push_back(entry.path().lexically_relative(root).string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(SeedFileTest, NewSeedFileIsPrivateWhateverTheUmask) {
  write_file(path_of("source"), source_of_size(39936));
  for (mode_t const mask : {0000, 0022, 0077, 0277}) {
    SCOPED_TRACE("umask " + std::to_string(mask));
    std::filesystem::remove(path_of("zav.sed"));
    mode_t const before = umask(mask);
    SeedOutcome const outcome = build(path_of("source"), path_of("zav.sed"), zero_mask()).outcome;
    umask(before);
    ASSERT_EQ(outcome, SeedOutcome::written);
    EXPECT_EQ(status_of(path_of("zav.sed")).st_mode & 07777, 0600u);
  }
}

// What the user set on the seed file survives its replacement. Root may
// replace a read-only file (as it may write one) and leaves another user's
// file theirs.
TEST_F(SeedFileTest, ReplacingKeepsModeOwnerAndGroup) {
  OtherUser other{};
  bool const has_other = other_user(other);
  struct Case {
    mode_t mode;
    bool other_users;
  };
  for (Case const c : {Case{0600, false}, Case{0640, false}, Case{0444, false}, Case{0640, true},
                       Case{0444, true}}) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + (c.other_users ? ", zavtest's" : ""));
    if ((c.mode == 0444 || c.other_users) && geteuid() != 0) continue;
    if (c.other_users && !has_other) continue;
    write_file(path_of("source"), source_of_size(39936));
    write_file(path_of("zav.sed"), Bytes(10, 0x42));
    ASSERT_EQ(chmod(path_of("zav.sed").c_str(), c.mode), 0);
    if (c.other_users) {
      ASSERT_EQ(chown(path_of("zav.sed").c_str(), other.uid, other.gid), 0);
    }
    struct stat const before = status_of(path_of("zav.sed"));

    ASSERT_EQ(build(path_of("source"), path_of("zav.sed"), zero_mask()).outcome,
              SeedOutcome::written);
    struct stat const after = status_of(path_of("zav.sed"));
    EXPECT_EQ(read_bytes(path_of("zav.sed")).size(), 2496u);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(entries(), (std::vector<std::string>{"source", "zav.sed"}));
  }
}

// The links stay as they are and the file at the end of the chain gets the
// seed; relative targets count from the link's own folder, and `..` after a
// link to a folder leads to that folder's parent, as in the kernel's walk.
TEST_F(SeedFileTest, LinksAreKeptAndTheirTargetReplaced) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>>
        links;  // name, target ("/" = the test's folder)
    std::string target;
    bool target_exists;
    std::string destination = "a/zav.sed";
  };
  Case const cases[] = {
      {"absolute link", {{"a/zav.sed", "/b/real.sed"}}, "b/real.sed", true},
      {"relative link", {{"a/zav.sed", "../b/real.sed"}}, "b/real.sed", true},
      {"chain of two",
       {{"a/zav.sed", "../b/middle"}, {"b/middle", "real.sed"}},
       "b/real.sed",
       true},
      {"dangling link", {{"a/zav.sed", "../b/new.sed"}}, "b/new.sed", false},
      {"link to a folder", {{"a/to-b", "../b"}}, "b/real.sed", true, "a/to-b/real.sed"},
      {"links to folders, then ..",
       {{"a/to-b", "/b"}, {"b/up", "../a/.."}},
       "b/real.sed",
       true,
       "a/to-b/up/b/real.sed"},
      {"a link to a folder and a link in it",
       {{"a/to-b", "../b/"}, {"b/zav.sed", "real.sed"}},
       "b/real.sed",
       true,
       "a/to-b/zav.sed"},
  };
  Bytes const old_seed(2496, 0x5c);
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    for (auto const& entry : std::filesystem::directory_iterator(dir_))
      std::filesystem::remove_all(entry);
    std::filesystem::create_directory(dir_ / "a");
    std::filesystem::create_directory(dir_ / "b");
    write_file(path_of("source"), source_of_size(39936));
    if (c.target_exists) write_file(path_of(c.target), old_seed);
    for (auto const& [name, target] : c.links) {
      std::string const text = target[0] == '/' ? dir_.string() + target : target;
      std::filesystem::create_symlink(text, path_of(name));
    }
    std::vector<std::string> expected = tree_of(dir_);
    if (!c.target_exists) {
      expected.push_back(c.target);
      std::sort(expected.begin(), expected.end());
    }

    ASSERT_EQ(build(path_of("source"), path_of(c.destination), zero_mask()).outcome,
              SeedOutcome::written);
    for (auto const& [name, target] : c.links) {
      ASSERT_TRUE(std::filesystem::is_symlink(path_of(name))) << name;
      EXPECT_EQ(std::filesystem::read_symlink(path_of(name)).string(),
                target[0] == '/' ? dir_.string() + target : target);
    }
    Bytes const seed = read_bytes(path_of(c.target));
    EXPECT_EQ(seed.size(), 2496u);
    EXPECT_NE(seed, old_seed);
    if (!c.target_exists) {
      EXPECT_EQ(status_of(path_of(c.target)).st_mode & 07777, 0600u);
    }
    EXPECT_EQ(tree_of(dir_), expected);
  }
}

TEST_F(SeedFileTest, LinkLoopsAndOverlongChainsAreRefused) {
  write_file(path_of("source"), source_of_size(39936));
  std::filesystem::create_symlink("y", path_of("x"));
  std::filesystem::create_symlink("x", path_of("y"));
  // 41 links in a row, one more than the system follows.
  for (int i = 0; i < 41; ++i)
    std::filesystem::create_symlink("c" + std::to_string(i + 1), path_of("c" + std::to_string(i)));
  write_file(path_of("c41"), Bytes(10, 0x42));
  std::vector<std::string> const before = entries();
  for (const char* destination : {"x", "c0"}) {
    SCOPED_TRACE(destination);
    SeedResult const result = build(path_of("source"), path_of(destination), zero_mask());
    EXPECT_EQ(result.outcome, SeedOutcome::destination_unwritable);
    EXPECT_EQ(result.error_number, ELOOP);
    EXPECT_EQ(entries(), before);
  }
  EXPECT_EQ(read_bytes(path_of("c41")), Bytes(10, 0x42));
  // Exactly as many as the system follows: the file at the end is replaced.
  EXPECT_EQ(build(path_of("source"), path_of("c1"), zero_mask()).outcome, SeedOutcome::written);
  EXPECT_EQ(read_bytes(path_of("c41")).size(), 2496u);
  EXPECT_TRUE(std::filesystem::is_symlink(path_of("c1")));
}

// Outside a shared folder a file's second name is the user's own doing: the
// seed is replaced, and the other name keeps the old file.
TEST_F(SeedFileTest, ASecondNameInTheUsersOwnFolderIsNoBar) {
  write_file(path_of("source"), source_of_size(39936));
  Bytes const old_seed(2496, 0x5c);
  write_file(path_of("zav.sed"), old_seed);
  std::filesystem::create_hard_link(path_of("zav.sed"), path_of("second"));
  ASSERT_EQ(build(path_of("source"), path_of("zav.sed"), zero_mask()).outcome,
            SeedOutcome::written);
  EXPECT_NE(read_bytes(path_of("zav.sed")), old_seed);
  EXPECT_EQ(read_bytes(path_of("second")), old_seed);
}

// A path that leads through a file as if it were a folder, a trailing slash
// included, names no file: the seed file of that name stays as it was.
TEST_F(SeedFileTest, AFileUsedAsAFolderIsRefused) {
  write_file(path_of("source"), source_of_size(39936));
  Bytes const old_seed(2496, 0x5c);
  write_file(path_of("zav.sed"), old_seed);
  for (const char* destination : {"zav.sed/", "zav.sed/.", "zav.sed/x"}) {
    SCOPED_TRACE(destination);
    SeedResult const result = build(path_of("source"), path_of(destination), zero_mask());
    EXPECT_EQ(result.outcome, SeedOutcome::destination_unwritable);
    EXPECT_EQ(result.error_number, ENOTDIR);
    EXPECT_EQ(read_bytes(path_of("zav.sed")), old_seed);
    EXPECT_EQ(entries(), (std::vector<std::string>{"source", "zav.sed"}));
  }
}

// The temporary's name does not grow with the destination's.
TEST_F(SeedFileTest, NameOfTheLongestLengthBuilds) {
  write_file(path_of("source"), source_of_size(39936));
  std::string const name(255, 'n');
  ASSERT_EQ(build(path_of("source"), path_of(name), zero_mask()).outcome, SeedOutcome::written);
  EXPECT_EQ(read_bytes(path_of(name)).size(), 2496u);
  EXPECT_EQ(entries(), (std::vector<std::string>{name, "source"}));
}

// However little room the folder leaves below the path limit, a name of one
// byte builds: every call goes by the folder's descriptor, so the temporary's
// full name needs only the room of a name.
TEST_F(SeedFileTest, EveryRoomBelowThePathLimitBuilds) {
  write_file(path_of("source"), source_of_size(39936));
  std::size_t const limit = PATH_MAX - 1;
  for (std::size_t const room :
       {std::size_t{17}, std::size_t{16}, std::size_t{2}, std::size_t{1}}) {
    SCOPED_TRACE("room " + std::to_string(room));
    // Components of up to 200 bytes until the folder, with its slash, leaves `room`.
    std::size_t const folder_length = limit - room - 1;
    std::string folder = dir_.string() + "/r" + std::to_string(room);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    while (folder.size() < folder_length) {
      std::size_t const left = folder_length - folder.size() - 1;
      std::size_t take = std::min<std::size_t>(left, 200);
      if (left - take == 1) --take;  // no empty last component
      folder += "/" + std::string(take, 'd');
      ASSERT_EQ(mkdir(folder.c_str(), 0755), 0) << folder.size();
    }
    ASSERT_EQ(folder.size(), folder_length);
    std::string const destination = folder + "/s";
    SeedResult const result = build(path_of("source"), destination, zero_mask());
    std::vector<std::string> names;
    for (auto const& entry : std::filesystem::directory_iterator(folder))
      names.push_back(entry.path().filename().string());
    EXPECT_EQ(result.outcome, SeedOutcome::written) << "error " << result.error_number;
    EXPECT_EQ(names, std::vector<std::string>{"s"});
  }
}

}  // namespace
