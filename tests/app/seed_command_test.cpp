// The menu command's builder: what the user is shown, and the mask it reads
// through GetCurrentHwProfileA and GetTickCount, which the tests script.
#include "app/seed_command.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>

#include "app/seed_messages.h"
#include "seed/seed_builder.h"
#include "tests/app/app_fixture.h"

namespace {

class CreateSeedFileTest : public AppTest {
 protected:
  // Builds the reference file by calling the builder directly with a known mask, so a difference
  // from create_seed_file's output points at the mask or the call. The file is removed again to
  // leave the folder as it was.
  std::string built_with(const SeedMask& mask, const std::string& source) {
    std::string const expected = dir + "expected.sed";
    build_seed_file(seed_hasher, source.c_str(), expected.c_str(), mask);
    std::string bytes = read_file(expected);
    std::filesystem::remove(expected);
    return bytes;
  }
};

TEST_F(CreateSeedFileTest, SuccessIsSilentAndUsesTheScriptedMask) {
  struct Case {
    const char* what;
    std::optional<std::string> guid;  // none: GetCurrentHwProfileA fails
    DWORD tick;
  };
  Case const cases[] = {
      {"a hardware profile", "{12340001-1234-1234-1234-123456789012}", 4242},
      {"no hardware profile: identity words 0", std::nullopt, 0},
  };
  std::string const source = dir + "source";
  write_file(source, pattern(40000));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    recording::clear_journal();
    recording::script().hw_profile_guid = c.guid;
    recording::script().tick = c.tick;
    create_seed_file(source.c_str(), (dir + "zav.sed").c_str());
    EXPECT_TRUE(recording::message_boxes().empty());

    // Starts as all zeros, so without a profile the identity words stay 0, which is what the
    // second case expects.
    SeedMask mask{};
    if (c.guid) identity_words_from_guid(c.guid->c_str(), mask.identity);
    mask.tick = c.tick;
    EXPECT_EQ(read_file(dir + "zav.sed"), built_with(mask, source));
  }
}

TEST_F(CreateSeedFileTest, EachFailureShowsOneErrorBoxNamingIt) {
  struct Case {
    const char* what;
    std::size_t source_size;  // 0: no source file
    const char* destination;
    std::string text;
  };
  std::string const source = dir + "source";
  std::string const nowhere = dir + "nowhere/zav.sed";
  // The sizes sit on both sides of the limit: 39935 bytes are refused as too small, while 39936
  // get past that check and fail only at the destination, whose folder does not exist.
  Case const cases[] = {
      {"too small", 39935, "zav.sed", seed_too_small_text},
      {"unreadable source", 0, "zav.sed", std::string(seed_source_unreadable_text) + "\n" + source},
      {"unwritable destination", 39936, "nowhere/zav.sed",
       std::string(seed_destination_unwritable_text) + "\n" + nowhere},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the source of the case before; with size 0 none is written again, and that makes it
    // unreadable.
    std::filesystem::remove(source);
    if (c.source_size) write_file(source, pattern(c.source_size));
    recording::clear_journal();
    create_seed_file(source.c_str(), (dir + c.destination).c_str());
    auto const boxes = recording::message_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_EQ(boxes[0].text, c.text);
    EXPECT_EQ(boxes[0].caption, "error");
    EXPECT_EQ(boxes[0].style, MB_OK);
  }
}

TEST_F(CreateSeedFileTest, TooSmallTextIsTheProgramsCodePage932Bytes) {
  // "もっと" in code page 932.
  EXPECT_EQ(std::string(seed_too_small_text).substr(0, 6), "\x82\xe0\x82\xc1\x82\xc6");
}

// A write that fails on the disk (here: the file size limit) is reported and
// loses nothing.
TEST_F(CreateSeedFileTest, FailedWriteKeepsTheOldSeedFile) {
  Bytes const old_seed(100, 0x33);
  std::string const destination = dir + "zav.sed";
  write_file(dir + "source", pattern(39936));
  write_file(destination, old_seed);

  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ ends the process when a write passes the limit; ignored, the write fails
  // with an error that the program can report.
  auto const old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // 1000 bytes is less than the 2496 that a source of 39936 bytes yields, so the write must fail
  // part way. Only the soft limit is lowered, which lets the process raise it again.
  small.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  create_seed_file((dir + "source").c_str(), destination.c_str());
  // Restored before the results are checked, because a failing ASSERT leaves the test at once and
  // the limit would then hold for later tests.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);

  auto const boxes = recording::message_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, std::string(seed_destination_unwritable_text) + "\n" + destination);
  EXPECT_EQ(read_bytes(destination), old_seed);
  // A temporary or partial file left behind would make the count three.
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) ++files;
  EXPECT_EQ(files, 2) << "the source and the old seed file alone";
}

}  // namespace
