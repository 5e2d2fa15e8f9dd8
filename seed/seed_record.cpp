// The record format's pure functions: identity words, records, stride.
#include "seed/seed_record.h"

std::uint32_t rotl32(std::uint32_t value, std::uint32_t count) {
  // Reducing the count modulo 32 lets callers pass sums that have wrapped; zero returns early
  // because shifting by 32 is undefined.
  std::uint32_t const c = count & 31;
  return c == 0 ? value : (value << c | value >> (32 - c));
}

// Reads exactly 32 bytes without looking for a terminator, so shorter text must not be passed; a
// 38-character braced GUID leaves its last six unused.
void identity_words_from_guid(const char* guid_text, std::uint32_t identity[8]) {
  auto const* bytes = reinterpret_cast<const unsigned char*>(guid_text);
  for (int m = 0; m < 8; ++m) {
    identity[m] = std::uint32_t{bytes[4 * m]} | std::uint32_t{bytes[4 * m + 1]} << 8 |
                  std::uint32_t{bytes[4 * m + 2]} << 16 | std::uint32_t{bytes[4 * m + 3]} << 24;
  }
}

void make_seed_record(const std::uint64_t chaining_words[8], const SeedMask& mask,
                      std::uint32_t block_index, unsigned char record[seed_record_size]) {
  std::uint32_t const k = block_index;
  std::uint32_t const t = mask.tick;
  for (std::uint32_t i = 0; i < 16; ++i) {
    std::uint64_t const h = chaining_words[i / 2];
    std::uint32_t const digest_half = static_cast<std::uint32_t>(i % 2 == 0 ? h : h >> 32);
    std::uint32_t const identity_term = rotl32(mask.identity[i % 8], k + 69069u * i);
    std::uint32_t const tick_term = rotl32(t, k + t + i);
    std::uint32_t const word = digest_half ^ identity_term ^ tick_term;
    for (int b = 0; b < 4; ++b) record[4 * i + b] = static_cast<unsigned char>(word >> (8 * b));
  }
}

// Division truncates: 1,000,000 bytes give 960064 / 40 = 24001. Sizes under the minimum are not
// rejected and can come out negative.
std::int64_t seed_stride(std::int64_t source_size) {
  return (source_size - seed_min_source_size) / seed_stride_divisor;
}
