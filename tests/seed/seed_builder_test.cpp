// The builder: records, block positions, masks, and files left intact on failure.
#include "seed/seed_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/seed/test_support.h"

#ifdef _WIN32
#include "platform/win32.h"
#else
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Every byte of the source depends on its offset, so a block read from the
// wrong place gives another digest.
unsigned char source_byte(std::int64_t offset) {
  std::uint64_t const x = static_cast<std::uint64_t>(offset) * 0x9e3779b97f4a7c15u;
  return static_cast<unsigned char>(x >> 56 ^ x >> 29);
}

Bytes source_of_size(std::int64_t size) {
  Bytes out(static_cast<std::size_t>(size));
  for (std::int64_t i = 0; i < size; ++i) out[static_cast<std::size_t>(i)] = source_byte(i);
  return out;
}

SeedMask zero_mask() { return SeedMask{}; }

SeedMask some_mask(std::uint32_t tick) {
  SeedMask mask{};
  identity_words_from_guid("{12340001-1234-1234-1234-123456789012}", mask.identity);
  mask.tick = tick;
  return mask;
}

// With no mask a record is the block's usual digest with each 8-byte group reversed.
Bytes unmasked_record(const unsigned char* block) {
  Bytes const usual = usual_digest(block, seed_block_size);
  Bytes record(64);
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 8; ++j) record[8 * i + j] = usual[8 * i + 7 - j];
  }
  return record;
}

std::uint32_t word_at(const Bytes& bytes, std::size_t offset) {
  return std::uint32_t{bytes[offset]} | std::uint32_t{bytes[offset + 1]} << 8 |
         std::uint32_t{bytes[offset + 2]} << 16 | std::uint32_t{bytes[offset + 3]} << 24;
}

TEST(SeedRotl32, CountsTakenModulo32) {
  struct Case {
    std::uint32_t value, count, expected;
  };
  for (Case c : {Case{0x12345678, 0, 0x12345678}, Case{0x12345678, 32, 0x12345678},
                 Case{0x12345678, 36, 0x23456781}, Case{0x12345678, 4, 0x23456781},
                 Case{0x80000001, 1, 3}, Case{0x80000001, 31, 0xc0000000}}) {
    EXPECT_EQ(rotl32(c.value, c.count), c.expected)
        << std::hex << c.value << " by " << std::dec << c.count;
  }
}

TEST(SeedRecord, IdentityWordsAreGuidBytesLittleEndian) {
  std::uint32_t identity[8];
  identity_words_from_guid("{12340001-1234-1234-1234-123456789012}", identity);
  EXPECT_EQ(identity[0], 0x3332317bu);  // "{123"
  EXPECT_EQ(identity[2], 0x32312d31u);  // "1-12"
  EXPECT_EQ(identity[7], 0x37363534u);  // "4567": the last six characters take no part
}

TEST(SeedRecord, MaskTermsLandOnTheRightWords) {
  std::uint64_t const zero_digest[8] = {};
  struct Case {
    const char* what;
    std::uint32_t block, word;
    std::uint32_t g_value;  // put in the G word that `word` uses
    std::uint32_t tick;
    std::uint32_t expected;
  };
  Case const cases[] = {
      {"tick term of word 0, record 0, T = 1", 0, 0, 0, 1, 2},
      {"identity term of word 0, record 0: G0 unrotated", 0, 0, 0x80000001, 0, 0x80000001},
      {"identity term of word 2, record 1: G2 rotated by 27", 1, 2, 0x00000001, 0, 0x08000000},
      {"word 10 uses G2 again, rotated by (k + 130) mod 32", 0, 10, 0x00000001, 0, 1u << 2},
      {"tick term of word 3, record 5, T = 7: rotated by 15", 5, 3, 0, 7, 7u << 15},
  };
  for (Case const& c : cases) {
    SeedMask mask{};
    mask.identity[c.word % 8] = c.g_value;
    mask.tick = c.tick;
    unsigned char record[64];
    make_seed_record(zero_digest, mask, c.block, record);
    Bytes const bytes(record, record + 64);
    EXPECT_EQ(word_at(bytes, 4 * c.word), c.expected) << c.what;
  }
}

TEST(SeedRecord, DigestHalvesLowFirst) {
  std::uint64_t digest[8] = {};
  digest[0] = 0x1122334455667788u;
  unsigned char record[64];
  make_seed_record(digest, zero_mask(), 0, record);
  EXPECT_EQ(hex_of(record, 8), "8877665544332211");
}

TEST(SeedStride, SpareLengthOverForty) {
  struct Case {
    std::int64_t size, stride;
  };
  for (Case c : {Case{39936, 0}, Case{39975, 0}, Case{39976, 1}, Case{102400, 1561},
                 Case{(std::int64_t{8} << 30) + 39936 + 159, 214748368}}) {
    EXPECT_EQ(seed_stride(c.size), c.stride) << c.size;
  }
}

class SeedFileTest : public TempDirTest {
 protected:
  SeedResult build(const std::string& source, const std::string& destination,
                   const SeedMask& mask) {
    return build_seed_file(hasher_, source.c_str(), destination.c_str(), mask);
  }
  Sha512Hasher hasher_;
};

// The sampled blocks start at k (1024 + stride); what lies beyond the last one
// is never read.
TEST_F(SeedFileTest, SamplesTheBlocksOfEachSize) {
  struct Case {
    std::int64_t size;
    std::int64_t block_step;
    std::int64_t last_block_start;
  };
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
    Bytes const seed = read_file(path_of("zav.sed"));
    ASSERT_EQ(seed.size(), 2496u);
    for (int k = 0; k < 39; ++k) {
      std::int64_t const start = k * c.block_step;
      ASSERT_LE(start + 1024, c.size);
      Bytes const expected = unmasked_record(source.data() + start);
      ASSERT_EQ(hex_of(seed.data() + 64 * k, 64), hex_of(expected)) << "record " << k;
    }
    EXPECT_EQ(38 * c.block_step, c.last_block_start);
  }
}

TEST_F(SeedFileTest, RecordsFromEqualBlocks32ApartAreEqual) {
  Bytes source = source_of_size(39936);
  for (int k = 0; k < 7; ++k) {
    std::memcpy(source.data() + (k + 32) * 1024, source.data() + k * 1024, 1024);
  }
  write_file(path_of("source"), source);
  ASSERT_EQ(build(path_of("source"), path_of("zav.sed"), some_mask(0x5a5a1234)).outcome,
            SeedOutcome::written);
  Bytes const seed = read_file(path_of("zav.sed"));
  for (int k = 0; k < 7; ++k) {
    EXPECT_EQ(hex_of(seed.data() + 64 * k, 64), hex_of(seed.data() + 64 * (k + 32), 64))
        << "record " << k;
  }
  EXPECT_NE(hex_of(seed.data() + 64 * 7, 64), hex_of(seed.data() + 64 * 39 - 64, 64));
}

TEST_F(SeedFileTest, TwoBuildsDifferOnlyByTheirTickTerms) {
  write_file(path_of("source"), source_of_size(50000));
  std::uint32_t const t1 = 123456789, t2 = 0xfedcba98;
  ASSERT_EQ(build(path_of("source"), path_of("one.sed"), some_mask(t1)).outcome,
            SeedOutcome::written);
  ASSERT_EQ(build(path_of("source"), path_of("two.sed"), some_mask(t2)).outcome,
            SeedOutcome::written);
  Bytes const one = read_file(path_of("one.sed"));
  Bytes const two = read_file(path_of("two.sed"));
  ASSERT_EQ(one.size(), 2496u);
  ASSERT_EQ(two.size(), 2496u);
  for (std::uint32_t k = 0; k < 39; ++k) {
    for (std::uint32_t i = 0; i < 16; ++i) {
      std::uint32_t const terms = rotl32(t1, k + t1 + i) ^ rotl32(t2, k + t2 + i);
      ASSERT_EQ(word_at(one, 64 * k + 4 * i) ^ word_at(two, 64 * k + 4 * i), terms)
          << "record " << k << " word " << i;
    }
  }
}

TEST_F(SeedFileTest, ReplacesAnExistingSeedFileAndLeavesNothingElse) {
  write_file(path_of("source"), source_of_size(39936));
  write_file(path_of("zav.sed"), Bytes(10, 0x42));
  ASSERT_EQ(build(path_of("source"), path_of("zav.sed"), zero_mask()).outcome,
            SeedOutcome::written);
  EXPECT_EQ(read_file(path_of("zav.sed")).size(), 2496u);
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
  };
  Case const cases[] = {
      {"missing source", -1, "zav.sed", true, SeedOutcome::source_unreadable},
      {"missing source, no destination", -1, "zav.sed", false, SeedOutcome::source_unreadable},
      {"empty source", 0, "zav.sed", true, SeedOutcome::source_too_small},
      {"one byte short", 39935, "zav.sed", true, SeedOutcome::source_too_small},
      {"one byte short, no destination", 39935, "zav.sed", false, SeedOutcome::source_too_small},
      {"destination folder missing", 39936, "nowhere/zav.sed", false,
       SeedOutcome::destination_unwritable},
      {"destination is a folder", 39936, "folder", false, SeedOutcome::destination_unwritable},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    for (auto const& entry : std::filesystem::directory_iterator(dir_))
      std::filesystem::remove_all(entry);
    std::vector<std::string> expected_entries;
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
    std::sort(expected_entries.begin(), expected_entries.end());

    EXPECT_EQ(build(path_of("source"), path_of(c.destination), some_mask(77)).outcome, c.outcome);
    if (c.destination_exists) {
      EXPECT_EQ(read_file(path_of(c.destination)), old_seed);
    }
    EXPECT_EQ(entries(), expected_entries);
    if (std::string(c.destination) == "folder") {
      EXPECT_TRUE(std::filesystem::is_empty(path_of("folder")));
    }
  }
}

// The destination is not a seed file: a device, a pipe, a socket, or the
// source itself by any name. Nothing is written and the folder stays as it was.
TEST_F(SeedFileTest, RefusesWhatIsNotASeedFile) {
  struct Case {
    const char* what;
    std::string destination;  // relative to the folder unless absolute
    SeedOutcome outcome;
    const char* source = "source";
  };
  write_file(path_of("source"), source_of_size(39936));
#ifndef _WIN32
  std::filesystem::create_symlink("/dev/null", path_of("null-link"));
  std::filesystem::create_symlink("source", path_of("source-link"));
  std::filesystem::create_hard_link(path_of("source"), path_of("source-hard"));
  ASSERT_EQ(mkfifo(path_of("fifo").c_str(), 0644), 0);
  Case const cases[] = {
      {"a device", "/dev/null", SeedOutcome::destination_not_regular},
      {"a link to a device", "null-link", SeedOutcome::destination_not_regular},
      {"a pipe", "fifo", SeedOutcome::destination_not_regular},
      {"the source", "source", SeedOutcome::same_file},
      {"a link to the source", "source-link", SeedOutcome::same_file},
      {"the source through a link", "source", SeedOutcome::same_file, "source-link"},
      {"a hard link of the source", "source-hard", SeedOutcome::same_file},
  };
#else
  std::filesystem::create_directory(dir_ / "sub");
  Case const cases[] = {
      {"NUL", "NUL", SeedOutcome::destination_not_regular},
      {"con in a folder", "sub\\con", SeedOutcome::destination_not_regular},
      {"COM1", "COM1", SeedOutcome::destination_not_regular},
      {"aux.sed", "aux.sed", SeedOutcome::destination_not_regular},
      {"Lpt9.txt", "Lpt9.txt", SeedOutcome::destination_not_regular},
      {"the source", "source", SeedOutcome::same_file},
      {"the source in other letters", "SOURCE", SeedOutcome::same_file},
      {"the source by another path", "sub\\..\\source", SeedOutcome::same_file},
  };
#endif
  std::vector<std::string> const before = entries();
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    std::string const destination =
        std::filesystem::path(c.destination).is_absolute() ? c.destination : path_of(c.destination);
    EXPECT_EQ(build(path_of(c.source), destination, zero_mask()).outcome, c.outcome);
    EXPECT_EQ(entries(), before);
    EXPECT_EQ(read_file(path_of("source")), source_of_size(39936));
  }
#ifndef _WIN32
  struct stat device {};
  EXPECT_TRUE(stat("/dev/null", &device) == 0 && S_ISCHR(device.st_mode));
#endif
}

#ifndef _WIN32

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
  struct passwd const* other = getpwnam("zavtest");
  struct Case {
    mode_t mode;
    bool other_users;
  };
  for (Case const c : {Case{0600, false}, Case{0640, false}, Case{0444, false}, Case{0640, true},
                       Case{0444, true}}) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + (c.other_users ? ", zavtest's" : ""));
    if ((c.mode == 0444 || c.other_users) && geteuid() != 0) continue;
    if (c.other_users && other == nullptr) continue;
    write_file(path_of("source"), source_of_size(39936));
    write_file(path_of("zav.sed"), Bytes(10, 0x42));
    ASSERT_EQ(chmod(path_of("zav.sed").c_str(), c.mode), 0);
    if (c.other_users) {
      ASSERT_EQ(chown(path_of("zav.sed").c_str(), other->pw_uid, other->pw_gid), 0);
    }
    struct stat const before = status_of(path_of("zav.sed"));

    ASSERT_EQ(build(path_of("source"), path_of("zav.sed"), zero_mask()).outcome,
              SeedOutcome::written);
    struct stat const after = status_of(path_of("zav.sed"));
    EXPECT_EQ(read_file(path_of("zav.sed")).size(), 2496u);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(entries(), (std::vector<std::string>{"source", "zav.sed"}));
  }
}

// The links stay as they are and the file at the end of the chain gets the
// seed; relative targets count from the link's own folder.
TEST_F(SeedFileTest, LinksAreKeptAndTheirTargetReplaced) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>>
        links;  // name, target ("/" = the test's folder)
    std::string target;
    bool target_exists;
  };
  Case const cases[] = {
      {"absolute link", {{"a/zav.sed", "/b/real.sed"}}, "b/real.sed", true},
      {"relative link", {{"a/zav.sed", "../b/real.sed"}}, "b/real.sed", true},
      {"chain of two",
       {{"a/zav.sed", "../b/middle"}, {"b/middle", "real.sed"}},
       "b/real.sed",
       true},
      {"dangling link", {{"a/zav.sed", "../b/new.sed"}}, "b/new.sed", false},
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

    ASSERT_EQ(build(path_of("source"), path_of("a/zav.sed"), zero_mask()).outcome,
              SeedOutcome::written);
    for (auto const& [name, target] : c.links) {
      ASSERT_TRUE(std::filesystem::is_symlink(path_of(name))) << name;
      EXPECT_EQ(std::filesystem::read_symlink(path_of(name)).string(),
                target[0] == '/' ? dir_.string() + target : target);
    }
    Bytes const seed = read_file(path_of(c.target));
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
  EXPECT_EQ(read_file(path_of("c41")), Bytes(10, 0x42));
}

// The temporary's name does not grow with the destination's.
TEST_F(SeedFileTest, NameOfTheLongestLengthBuilds) {
  write_file(path_of("source"), source_of_size(39936));
  std::string const name(255, 'n');
  ASSERT_EQ(build(path_of("source"), path_of(name), zero_mask()).outcome, SeedOutcome::written);
  EXPECT_EQ(read_file(path_of(name)).size(), 2496u);
  EXPECT_EQ(entries(), (std::vector<std::string>{name, "source"}));
}

#else

std::string full_path_of(const std::string& path) {
  char full[1024];
  DWORD const length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  EXPECT_GT(length, 0u);
  EXPECT_LT(length, sizeof full);
  return full;
}

// What the user set on the file goes to its replacement: the attributes and
// the creation time. The read-only attribute refuses everyone, as a direct
// write would.
TEST_F(SeedFileTest, AttributesAreKeptAndReadOnlyRefused) {
  struct Case {
    DWORD attributes;
    SeedOutcome outcome;
  };
  Bytes const old_seed(2496, 0x5c);
  FILETIME const created{0x12345678, 0x01d00000};  // in 2014
  for (Case const c : {Case{FILE_ATTRIBUTE_HIDDEN, SeedOutcome::written},
                       Case{FILE_ATTRIBUTE_ARCHIVE, SeedOutcome::written},
                       Case{FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE,
                            SeedOutcome::written},
                       Case{FILE_ATTRIBUTE_NOT_CONTENT_INDEXED, SeedOutcome::written},
                       Case{FILE_ATTRIBUTE_READONLY, SeedOutcome::destination_unwritable},
                       Case{FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE,
                            SeedOutcome::destination_unwritable}}) {
    SCOPED_TRACE("attributes " + std::to_string(c.attributes));
    std::string const seed = path_of("zav.sed");
    SetFileAttributesA(seed.c_str(), FILE_ATTRIBUTE_NORMAL);
    write_file(path_of("source"), source_of_size(39936));
    write_file(seed, old_seed);
    HANDLE const file =
        CreateFileA(seed.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(SetFileTime(file, &created, nullptr, nullptr));
    CloseHandle(file);
    ASSERT_TRUE(SetFileAttributesA(seed.c_str(), c.attributes));
    WIN32_FILE_ATTRIBUTE_DATA before{};
    ASSERT_TRUE(GetFileAttributesExA(seed.c_str(), GetFileExInfoStandard, &before));
    DWORD const attributes = before.dwFileAttributes;
    // Wine keeps no creation time of its own: there the file's stays its own.
    bool const keeps_creation = CompareFileTime(&before.ftCreationTime, &created) == 0;

    SeedResult const result = build(path_of("source"), seed, zero_mask());
    EXPECT_EQ(result.outcome, c.outcome);
    WIN32_FILE_ATTRIBUTE_DATA now{};
    ASSERT_TRUE(GetFileAttributesExA(seed.c_str(), GetFileExInfoStandard, &now));
    EXPECT_EQ(now.dwFileAttributes, attributes);
    if (keeps_creation) {
      EXPECT_EQ(CompareFileTime(&now.ftCreationTime, &created), 0);
    }
    if (c.outcome == SeedOutcome::written) {
      EXPECT_EQ(read_file(seed).size(), 2496u);
    } else {
      EXPECT_EQ(result.error_number, EACCES);
      EXPECT_EQ(read_file(seed), old_seed);
    }
    EXPECT_EQ(entries(), (std::vector<std::string>{"source", "zav.sed"}));
  }
  SetFileAttributesA(path_of("zav.sed").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Every full path up to the ANSI calls' 259 characters builds, however little
// room the folder leaves for the temporary's name; a longer one fails with
// nothing left.
TEST_F(SeedFileTest, EveryPathUpToTheLimitBuilds) {
  write_file(path_of("source"), source_of_size(39936));
  std::string const base = full_path_of(dir_.string());
  for (std::size_t const folder_length :
       {std::size_t{200}, std::size_t{240}, std::size_t{250}, std::size_t{254}, std::size_t{257}}) {
    // Components of up to 100 characters until the folder is that long.
    std::string folder = base;
    while (folder.size() < folder_length) {
      std::size_t const room = folder_length - folder.size() - 1;
      folder += "\\" + std::string(room < 100 ? room : 100, 'd');
    }
    ASSERT_EQ(folder.size(), folder_length);
    std::filesystem::create_directories(folder);
    for (std::size_t total = 248; total <= 262; ++total) {
      if (total < folder_length + 2) continue;
      std::string const name(total - folder_length - 1, 'n');
      std::string const destination = folder + "\\" + name;
      SCOPED_TRACE(std::to_string(destination.size()) + " characters, folder " +
                   std::to_string(folder_length));
      SeedResult const result = build(path_of("source"), destination, zero_mask());
      std::vector<std::string> names;
      for (auto const& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
      if (total <= 259) {
        EXPECT_EQ(result.outcome, SeedOutcome::written);
        EXPECT_EQ(names, std::vector<std::string>{name});
        DeleteFileA(destination.c_str());
      } else {
        EXPECT_EQ(result.outcome, SeedOutcome::destination_unwritable);
        EXPECT_EQ(result.error_number, ENAMETOOLONG);
        EXPECT_EQ(names, std::vector<std::string>{});
      }
    }
  }
}

TEST_F(SeedFileTest, DeviceAsSourceIsNotRegular) {
  SeedResult const result = build("NUL", path_of("zav.sed"), zero_mask());
  EXPECT_EQ(result.outcome, SeedOutcome::source_not_regular);
  EXPECT_EQ(entries(), std::vector<std::string>{});
}

#endif

// A source of 8 GiB and more: 64-bit sizes and seeks, checked on a sparse file
// whose sampled blocks alone hold data.
TEST_F(SeedFileTest, SamplesASourceBeyondFourGibibytes) {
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
    std::FILE* f = std::fopen(path_of("big").c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    for (int k = 0; k < 39; ++k) {
      Bytes block(1024);
      for (int i = 0; i < 1024; ++i) block[i] = source_byte(k * 1031 + i);
#ifdef _WIN32
      ASSERT_EQ(fseeko64(f, k * step, SEEK_SET), 0);
#else
      ASSERT_EQ(fseeko(f, k * step, SEEK_SET), 0);
#endif
      ASSERT_EQ(std::fwrite(block.data(), 1, 1024, f), 1024u);
      blocks.push_back(block);
    }
    ASSERT_EQ(std::fclose(f), 0);
  }
  ASSERT_EQ(static_cast<std::int64_t>(std::filesystem::file_size(path_of("big"))), size);

  ASSERT_EQ(build(path_of("big"), path_of("zav.sed"), zero_mask()).outcome, SeedOutcome::written);
  Bytes const seed = read_file(path_of("zav.sed"));
  ASSERT_EQ(seed.size(), 2496u);
  for (int k = 0; k < 39; ++k) {
    ASSERT_EQ(hex_of(seed.data() + 64 * k, 64), hex_of(unmasked_record(blocks[k].data())))
        << "record " << k;
  }
}

}  // namespace
