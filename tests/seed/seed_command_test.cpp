// The menu command's builder on the host: what the user is shown, and the
// stand-in's tick and hardware profile that it reads.
#include "seed/seed_command.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <string>

#include "platform/host/system_control.h"
#include "seed/seed_builder.h"
#include "seed/seed_messages.h"
#include "tests/seed/test_support.h"
#include "tests/support/scratch_folder.h"

// The instance that create_seed_file uses, as the program defines it.
Sha512Hasher seed_hasher;

namespace {

class CreateSeedFileTest : public ScratchFolderTest {
 protected:
  void SetUp() override {
    host_system::reset_controls();
    host_system::echo_message_boxes(false);
  }
  void TearDown() override { host_system::reset_controls(); }
};

TEST_F(CreateSeedFileTest, SuccessIsSilentAndUsesThePlatformMask) {
  const char guid[] = "{12340001-1234-1234-1234-123456789012}";
  host_system::fix_hw_profile_guid(guid);
  host_system::fix_tick(4242);
  write_file(path_of("source"), pattern(40000));
  create_seed_file(path_of("source").c_str(), path_of("zav.sed").c_str());
  EXPECT_TRUE(host_system::message_boxes().empty());

  SeedMask mask{};
  identity_words_from_guid(guid, mask.identity);
  mask.tick = 4242;
  build_seed_file(seed_hasher, path_of("source").c_str(), path_of("expected.sed").c_str(), mask);
  EXPECT_EQ(read_file(path_of("zav.sed")), read_file(path_of("expected.sed")));
}

TEST_F(CreateSeedFileTest, NoHardwareProfileMeansZeroIdentityWords) {
  host_system::fix_hw_profile_guid(nullptr);
  // The expected file is built from SeedMask{}, so the tick is pinned to the 0 it holds.
  host_system::fix_tick(0);
  write_file(path_of("source"), pattern(39936));
  create_seed_file(path_of("source").c_str(), path_of("zav.sed").c_str());
  build_seed_file(seed_hasher, path_of("source").c_str(), path_of("expected.sed").c_str(),
                  SeedMask{});
  EXPECT_EQ(read_file(path_of("zav.sed")), read_file(path_of("expected.sed")));
}

TEST_F(CreateSeedFileTest, EachFailureShowsOneErrorBoxNamingIt) {
  struct Case {
    const char* what;
    std::size_t source_size;  // 0: no source file
    const char* destination;
    std::string text;
  };
  std::string const source = path_of("source");
  std::string const nowhere = path_of("nowhere/zav.sed");
  // 39935 and 39936 are the two sides of the size limit: one byte short gives the too-small box,
  // while 39936 gets far enough to fail on the destination.
  Case const cases[] = {
      {"too small", 39935, "zav.sed", seed_too_small_text},
      {"unreadable source", 0, "zav.sed", std::string(seed_source_unreadable_text) + "\n" + source},
      {"unwritable destination", 39936, "nowhere/zav.sed",
       std::string(seed_destination_unwritable_text) + "\n" + nowhere},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    // Drops the source of the previous case, so a size of 0 really leaves none; removing an absent
    // file is no error.
    std::filesystem::remove(source);
    if (c.source_size) write_file(source, pattern(c.source_size));
    host_system::clear_message_boxes();
    create_seed_file(source.c_str(), path_of(c.destination).c_str());
    // Stops here on a wrong count, because front() on an empty list is undefined.
    ASSERT_EQ(host_system::message_boxes().size(), 1u);
    auto const& box = host_system::message_boxes().front();
    EXPECT_EQ(box.owner, nullptr);
    EXPECT_EQ(box.text, c.text);
    EXPECT_EQ(box.caption, "error");
    EXPECT_EQ(box.style, MB_OK);
  }
}

TEST_F(CreateSeedFileTest, TooSmallTextIsTheProgramsCodePage932Bytes) {
  // "もっと" in code page 932.
  EXPECT_EQ(std::string(seed_too_small_text).substr(0, 6), "\x82\xe0\x82\xc1\x82\xc6");
}

// A write that fails on the disk (here: the file size limit) loses nothing.
TEST_F(CreateSeedFileTest, FailedWriteKeepsTheOldSeedFile) {
  Bytes const old_seed(100, 0x33);
  write_file(path_of("source"), pattern(39936));
  write_file(path_of("zav.sed"), old_seed);

  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // SIGXFSZ ends the process by default; ignored, it lets the oversized write return an error
  // instead.
  auto const old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit drops, so it can be raised again afterwards. 1000 bytes leaves room for
  // the old 100-byte file but not for a new seed file.
  small.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  SeedResult const result = build_seed_file(seed_hasher, path_of("source").c_str(),
                                            path_of("zav.sed").c_str(), SeedMask{});
  // Restored before the checks, so that the limit cannot hit anything the test framework writes.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);

  EXPECT_EQ(result.outcome, SeedOutcome::destination_unwritable);
  EXPECT_NE(result.error_number, 0);
  EXPECT_EQ(read_bytes(path_of("zav.sed")), old_seed);
  // The exact listing also proves that no temporary file stays behind.
  EXPECT_EQ(entries(), (std::vector<std::string>{"source", "zav.sed"}));
}

TEST(HostSystem, HardwareProfileGuidComesFromTheMachineId) {
  host_system::reset_controls();
  HW_PROFILE_INFOA info;
  // Fills the buffer with non-zero bytes, so the string ends at 38 characters only if the call
  // writes the terminator itself.
  std::memset(&info, 0x7f, sizeof info);
  ASSERT_TRUE(GetCurrentHwProfileA(&info));
  std::string const guid = info.szHwProfileGuid;
  ASSERT_EQ(guid.size(), 38u);
  EXPECT_EQ(guid.front(), '{');
  EXPECT_EQ(guid.back(), '}');
  for (std::size_t i = 1; i < 37; ++i) {
    char const c = guid[i];
    // Groups of 8-4-4-4-12 after the brace put the dashes at 1 + 8 = 9, then every fifth place:
    // 14, 19 and 24.
    bool const dash = i == 9 || i == 14 || i == 19 || i == 24;
    EXPECT_TRUE(dash ? c == '-' : ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) << guid;
  }
}

TEST(HostSystem, FixedControlsAndRealTick) {
  host_system::reset_controls();
  DWORD const a = GetTickCount();
  DWORD const b = GetTickCount();
  // The unsigned difference survives a wrap: from 0xfffffffe to 3 is 5.
  EXPECT_LE(static_cast<DWORD>(b - a), 1000u);
  host_system::fix_tick(0xffffffffu);
  EXPECT_EQ(GetTickCount(), 0xffffffffu);
  host_system::fix_hw_profile_guid("{X}");
  HW_PROFILE_INFOA info;
  ASSERT_TRUE(GetCurrentHwProfileA(&info));
  EXPECT_STREQ(info.szHwProfileGuid, "{X}");
  host_system::reset_controls();
}

}  // namespace
