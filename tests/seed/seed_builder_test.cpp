// The builder: records, block positions, masks, and files left intact on failure.
#include "tests/seed/seed_builder_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

// Checks seed building at two levels: first the arithmetic alone (rotations, identity words, mask
// terms, stride), then whole builds run through the SeedFileTest fixture in a scratch folder. The
// file tests write patterned source bytes, call build and compare the 2496-byte result, 39 records
// of 64 bytes, with records worked out separately from the usual digest of each sampled block.
// With a zero mask a record depends on its block alone; some_mask brings the identity and tick
// terms in. Failure tests compare the folder's names and the old bytes before and after the build.
Bytes source_of_size(std::int64_t size) {
  std::string const bytes = pattern(static_cast<std::size_t>(size));
  return Bytes(bytes.begin(), bytes.end());
}

// The caller must have written the 39936-byte "source" first. The listing is taken once, before
// the first case, so a file left behind by one case also fails the cases after it.
void SeedFileTest::expect_refused(const std::vector<Refusal>& cases) {
  std::vector<std::string> const before = entries();
  for (Refusal const& c : cases) {
    SCOPED_TRACE(c.what);
    // An absolute destination is passed on unchanged; others are placed in the test's folder. The
    // source name gets no such choice and is always taken as relative.
    std::string const destination =
        std::filesystem::path(c.destination).is_absolute() ? c.destination : path_of(c.destination);
    EXPECT_EQ(build(path_of(c.source), destination, zero_mask()).outcome, c.outcome);
    EXPECT_EQ(entries(), before);
    EXPECT_EQ(read_bytes(path_of("source")), source_of_size(39936));
  }
}

namespace {

// Sets every part of the mask from a fixed GUID and the given tick, so two masks made here differ
// in their tick alone.
SeedMask some_mask(std::uint32_t tick) {
  SeedMask mask{};
  identity_words_from_guid("{12340001-1234-1234-1234-123456789012}", mask.identity);
  mask.tick = tick;
  return mask;
}

// With no mask a record is the block's usual digest with each 8-byte group reversed.
Bytes unmasked_record(const unsigned char* block) {
  // The usual digest has each 64-bit word's high byte first, while a record has its low byte
  // first. So record byte 0 is digest byte 7, and record byte 8 (i = 1, j = 0) is digest byte 15.
  Bytes const usual = usual_digest(block, seed_block_size);
  Bytes record(64);
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 8; ++j) record[8 * i + j] = usual[8 * i + 7 - j];
  }
  return record;
}

// The sampled blocks start at k (1024 + stride); what lies beyond the last one
// is never read.
TEST_F(SeedFileTest, SamplesTheBlocksOfEachSize) {
  struct Case {
    std::int64_t size;
    std::int64_t block_step;
    std::int64_t last_block_start;
  };
  // The last block is number 38, so it starts at 38 steps: 38 * 1025 = 38950, and 38 * 2585 =
  // 98230. At 39936 it ends exactly at the end of the file and there is nothing to scramble.
  for (Case c : {Case{39936, 1024, 38912}, Case{39975, 1024, 38912}, Case{39976, 1025, 38950},
                 Case{102400, 2585, 98230}}) {
    SCOPED_TRACE("size " + std::to_string(c.size));
    Bytes source = source_of_size(c.size);
    // Bytes past the last block must not matter: scramble them.
    for (auto i = static_cast<std::size_t>(c.last_block_start + 1024); i < source.size(); ++i)
      source[i] ^= 0xa5;
    write_file(path_of("source"), source);

    ASSERT_EQ(build(path_of("source"), path_of("zav.sed"), zero_mask()).outcome,
              SeedOutcome::written);
    Bytes const seed = read_bytes(path_of("zav.sed"));
    ASSERT_EQ(seed.size(), 2496u);
    for (int k = 0; k < 39; ++k) {
      std::int64_t const start = k * c.block_step;
      // Keeps unmasked_record from reading past the buffer if a step in the table is too large.
      ASSERT_LE(start + 1024, c.size);
      Bytes const expected = unmasked_record(source.data() + start);
      ASSERT_EQ(hex_of(seed.data() + 64 * k, 64), hex_of(expected)) << "record " << k;
    }
    EXPECT_EQ(38 * c.block_step, c.last_block_start);
  }
}

// A file whose ids cannot tell it from a second view of the source, and
// that shows what such a view would (the source's bytes at every sampled
// block), is taken for the source and left alone, whatever its time or its
// length says: a view may round a time to any unit, or show none, and
// cache a length. One that differs in a sampled byte is replaced, with
// records of the source's own blocks.
TEST_F(SeedFileTest, ACopyThatShowsTheSourceIsRefused) {
  struct Case {
    const char* what;
    std::int64_t changed_byte;  // -1: none
    std::int64_t later;         // the copy's time after the source's
    bool refused;
    bool longer = false;  // a byte more at the end
  };
  Bytes const source = source_of_size(102400);  // blocks 2585 bytes apart
  write_file(path_of("source"), source);
  std::string const view_folder = second_view_folder(folder_);
  std::string const copy_path = view_folder + "/copy";
  bool const copy_here = view_folder == folder_.path();
  for (Case const c :
       {Case{"the same bytes and time", -1, 0, true}, Case{"a time one unit later", -1, 1, true},
        Case{"a time one unit earlier", -1, -1, true},
        Case{"a byte of the first block changed", 0, 0, false},
        Case{"a byte of the last block changed", 98230 + 1023, 0, false},
        Case{"a byte longer, with the same time", -1, 0, true, true}}) {
    SCOPED_TRACE(c.what);
    Bytes copy = source;
    if (c.changed_byte >= 0) copy[static_cast<std::size_t>(c.changed_byte)] ^= 1;
    if (c.longer) copy.push_back(0x42);
    write_file(copy_path, copy);
    set_modified_time(copy_path, path_of("source"), c.later);
    SeedOutcome const outcome = build(path_of("source"), copy_path, zero_mask()).outcome;
    EXPECT_EQ(read_bytes(path_of("source")), source);
    EXPECT_EQ(entries(), copy_here ? (std::vector<std::string>{"copy", "source"})
                                   : std::vector<std::string>{"source"});
    if (c.refused) {
      EXPECT_EQ(outcome, SeedOutcome::same_file);
      EXPECT_EQ(read_bytes(copy_path), copy);
      continue;
    }
    ASSERT_EQ(outcome, SeedOutcome::written);
    Bytes const seed = read_bytes(copy_path);
    ASSERT_EQ(seed.size(), 2496u);
    for (int k = 0; k < 39; ++k)
      ASSERT_EQ(hex_of(seed.data() + 64 * k, 64), hex_of(unmasked_record(source.data() + 2585 * k)))
          << "record " << k;
  }
}

TEST_F(SeedFileTest, RecordsFromEqualBlocks32ApartAreEqual) {
  Bytes source = source_of_size(39936);
  // Blocks 0 to 6 are copied over blocks 32 to 38, the only pairs 32 apart among 39. Rotation
  // counts repeat every 32 records, so equal blocks there give equal records even under a full
  // mask. The stride is 0 at this size, which puts block k at k * 1024.
  for (int k = 0; k < 7; ++k) {
    std::memcpy(source.data() + (k + 32) * 1024, source.data() + k * 1024, 1024);
  }
  write_file(path_of("source"), source);
  ASSERT_EQ(build(path_of("source"), path_of("zav.sed"), some_mask(0x5a5a1234)).outcome,
            SeedOutcome::written);
  Bytes const seed = read_bytes(path_of("zav.sed"));
  for (int k = 0; k < 7; ++k) {
    EXPECT_EQ(hex_of(seed.data() + 64 * k, 64), hex_of(seed.data() + 64 * (k + 32), 64))
        << "record " << k;
  }
  // Offset 64 * 39 - 64 is record 38, made from the copy of block 6. It must differ from record 7,
  // or the equalities above could come from records that are all alike.
  EXPECT_NE(hex_of(seed.data() + 64 * 7, 64), hex_of(seed.data() + 64 * 39 - 64, 64));
}

TEST_F(SeedFileTest, TwoBuildsDifferOnlyByTheirTickTerms) {
  write_file(path_of("source"), source_of_size(50000));
  std::uint32_t const t1 = 123456789, t2 = 0xfedcba98;
  ASSERT_EQ(build(path_of("source"), path_of("one.sed"), some_mask(t1)).outcome,
            SeedOutcome::written);
  ASSERT_EQ(build(path_of("source"), path_of("two.sed"), some_mask(t2)).outcome,
            SeedOutcome::written);
  Bytes const one = read_bytes(path_of("one.sed"));
  Bytes const two = read_bytes(path_of("two.sed"));
  ASSERT_EQ(one.size(), 2496u);
  ASSERT_EQ(two.size(), 2496u);
  for (std::uint32_t k = 0; k < 39; ++k) {
    for (std::uint32_t i = 0; i < 16; ++i) {
      // Both builds share the source and the identity, so XOR of their records cancels the digest
      // and identity terms and leaves the two tick terms. The check needs no digest of its own.
      std::uint32_t const terms = rotl32(t1, k + t1 + i) ^ rotl32(t2, k + t2 + i);
      ASSERT_EQ(word_at(one, 64 * k + 4 * i) ^ word_at(two, 64 * k + 4 * i), terms)
          << "record " << k << " word " << i;
    }
  }
}

TEST_F(SeedFileTest, ReplacesAnExistingSeedFileAndLeavesNothingElse) {
  write_file(path_of("source"), source_of_size(39936));
  // Ten bytes are fewer than a seed's 2496, so the size alone shows that the old content is gone.
  write_file(path_of("zav.sed"), Bytes(10, 0x42));
  ASSERT_EQ(build(path_of("source"), path_of("zav.sed"), zero_mask()).outcome,
            SeedOutcome::written);
  EXPECT_EQ(read_bytes(path_of("zav.sed")).size(), 2496u);
  EXPECT_EQ(entries(), (std::vector<std::string>{"source", "zav.sed"}));
}

// Every failure leaves the destination as it was, absent stays absent, and no
// temporary file stays behind.
TEST_F(SeedFileTest, FailuresLeaveTheDestinationAsItWas) {
  Bytes const old_seed(2496, 0x5c);
  struct Case {
    const char* what;
    std::int64_t source_size;  // -1: no source file
    const char* destination;   // relative to the folder
    bool destination_exists;
    SeedOutcome outcome;
    int error_number;  // the reason the messages give
  };
  // 39935 is one byte below the 39 * 1024 that the blocks need. Where the size is the reason for
  // the refusal, the error number stays 0.
  Case const cases[] = {
      {"missing source", -1, "zav.sed", true, SeedOutcome::source_unreadable, ENOENT},
      {"missing source, no destination", -1, "zav.sed", false, SeedOutcome::source_unreadable,
       ENOENT},
      {"empty source", 0, "zav.sed", true, SeedOutcome::source_too_small, 0},
      {"one byte short", 39935, "zav.sed", true, SeedOutcome::source_too_small, 0},
      {"one byte short, no destination", 39935, "zav.sed", false, SeedOutcome::source_too_small, 0},
      {"destination folder missing", 39936, "nowhere/zav.sed", false,
       SeedOutcome::destination_unwritable, ENOENT},
      {"destination is a folder", 39936, "folder", false, SeedOutcome::destination_unwritable,
       EISDIR},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an empty folder, so a source or seed of the case before cannot satisfy
    // this one.
    for (auto const& entry : std::filesystem::directory_iterator(dir_))
      std::filesystem::remove_all(entry);
    std::vector<std::string> expected_entries;
    // Size 0 still creates an empty file; only -1 leaves the source absent.
    if (c.source_size >= 0) {
      write_file(path_of("source"), source_of_size(c.source_size));
      expected_entries.push_back("source");
    }
    if (c.destination_exists) {
      write_file(path_of(c.destination), old_seed);
      expected_entries.push_back(c.destination);
    }
    if (std::string(c.destination) == "folder") {
      std::filesystem::create_directory(path_of("folder"));
      expected_entries.push_back("folder");
    }
    // Names were added in order of creation ("source" before "folder"), while entries() is
    // compared as a sorted list.
    std::sort(expected_entries.begin(), expected_entries.end());

    SeedResult const result = build(path_of("source"), path_of(c.destination), some_mask(77));
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.error_number, c.error_number);
    if (c.destination_exists) {
      EXPECT_EQ(read_bytes(path_of(c.destination)), old_seed);
    }
    EXPECT_EQ(entries(), expected_entries);
    if (std::string(c.destination) == "folder") {
      // The listing of the test's folder does not show a temporary left inside the destination
      // folder, so that one is checked by itself.
      EXPECT_TRUE(std::filesystem::is_empty(path_of("folder")));
    }
  }
}

// A source of 8 GiB and more: 64-bit sizes and seeks, checked on a sparse file
// whose sampled blocks alone hold data.
TEST_F(SeedFileTest, SamplesASourceBeyondFourGibibytes) {
  // The spare length is 8 GiB + 217, so the stride is 214748370 and the step 214749394. Block 20
  // starts at 4294987880, the first start past 4 GiB, and block 38 at 8160476972.
  std::int64_t const size = (std::int64_t{8} << 30) + 39936 + 40 * 5 + 17;
  std::int64_t const step = 1024 + seed_stride(size);
  {
    std::FILE* f = std::fopen(path_of("big").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    std::filesystem::resize_file(path_of("big"), static_cast<std::uintmax_t>(size));
  }
  std::vector<Bytes> blocks;
  {
    // Opened with "r+b" because "wb" would cut the file back to length zero.
    std::FILE* f = std::fopen(path_of("big").c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    for (int k = 0; k < 39; ++k) {
      Bytes block(1024);
      for (int i = 0; i < 1024; ++i) block[i] = pattern_byte(k * 1031 + i);
      ASSERT_EQ(seek_to(f, k * step), 0);
      ASSERT_EQ(std::fwrite(block.data(), 1, 1024, f), 1024u);
      // Kept in memory so that the expected records need no second read of the big file.
      blocks.push_back(block);
    }
    // Buffered bytes may reach the disk only at the close, so a write that failed for lack of
    // space can first show here.
    ASSERT_EQ(std::fclose(f), 0);
  }
  ASSERT_EQ(static_cast<std::int64_t>(std::filesystem::file_size(path_of("big"))), size);

  ASSERT_EQ(build(path_of("big"), path_of("zav.sed"), zero_mask()).outcome, SeedOutcome::written);
  Bytes const seed = read_bytes(path_of("zav.sed"));
  ASSERT_EQ(seed.size(), 2496u);
  for (int k = 0; k < 39; ++k) {
    ASSERT_EQ(hex_of(seed.data() + 64 * k, 64), hex_of(unmasked_record(blocks[k].data())))
        << "record " << k;
  }
}

}  // namespace
