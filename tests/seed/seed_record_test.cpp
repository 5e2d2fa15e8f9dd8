// The record: its words, masks and digest halves, and the stride of the blocks.
#include "seed/seed_record.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "tests/seed/seed_builder_test.h"

namespace {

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

}  // namespace
