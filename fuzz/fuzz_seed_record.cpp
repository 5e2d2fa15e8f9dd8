// The builder's pure part against a reference that follows the record's
// definition word by word and byte by byte.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "seed/seed_record.h"

namespace {

// Rotation by count mod 32, spelt out bit by bit.
std::uint32_t reference_rotl(std::uint32_t value, std::uint64_t count) {
  unsigned const c = static_cast<unsigned>(count % 32);
  std::uint32_t out = 0;
  for (unsigned bit = 0; bit < 32; ++bit) {
    if (value & (std::uint32_t{1} << bit)) out |= std::uint32_t{1} << ((bit + c) % 32);
  }
  return out;
}

// Record k: the usual digest's 8-byte groups reversed, XOR each word's
// identity and tick terms stored least significant byte first.
void reference_record(const std::uint64_t h[8], const SeedMask& mask, std::uint32_t k,
                      unsigned char record[64]) {
  unsigned char usual[64];
  for (int j = 0; j < 8; ++j) {
    for (int b = 0; b < 8; ++b)
      usual[8 * j + b] = static_cast<unsigned char>(h[j] >> (8 * (7 - b)));
  }
  for (int j = 0; j < 8; ++j) {
    for (int b = 0; b < 8; ++b) record[8 * j + b] = usual[8 * j + 7 - b];
  }
  for (std::uint32_t i = 0; i < 16; ++i) {
    // The sums wrap at 32 bits before the rotation takes them mod 32.
    std::uint32_t const identity_count =
        static_cast<std::uint32_t>(std::uint64_t{k} + 69069ull * i);
    std::uint32_t const tick_count = static_cast<std::uint32_t>(std::uint64_t{k} + mask.tick + i);
    std::uint32_t const m = reference_rotl(mask.identity[i % 8], identity_count) ^
                            reference_rotl(mask.tick, tick_count);
    for (int b = 0; b < 4; ++b) record[4 * i + b] ^= static_cast<unsigned char>(m >> (8 * b));
  }
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "%s differs from the reference\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  std::uint64_t h[8];
  for (std::uint64_t& word : h) word = in.ConsumeIntegral<std::uint64_t>();
  char guid[39] = {};
  for (int i = 0; i < 38; ++i) guid[i] = in.ConsumeIntegral<char>();
  SeedMask mask{};
  identity_words_from_guid(guid, mask.identity);
  mask.tick = in.ConsumeIntegral<std::uint32_t>();
  // Mostly the builder's own indexes, sometimes any.
  std::uint32_t const k = in.ConsumeBool() ? in.ConsumeIntegralInRange<std::uint32_t>(0, 38)
                                           : in.ConsumeIntegral<std::uint32_t>();
  std::uint32_t const value = in.ConsumeIntegral<std::uint32_t>();
  std::uint32_t const count = in.ConsumeIntegral<std::uint32_t>();

  for (int m = 0; m < 8; ++m) {
    std::uint32_t word = 0;
    for (int b = 3; b >= 0; --b) word = word << 8 | static_cast<unsigned char>(guid[4 * m + b]);
    if (mask.identity[m] != word) fail("identity word");
  }
  if (rotl32(value, count) != reference_rotl(value, count)) fail("rotl32");

  unsigned char got[64];
  unsigned char want[64];
  make_seed_record(h, mask, k, got);
  reference_record(h, mask, k, want);
  if (std::memcmp(got, want, 64) != 0) fail("record");
  return 0;
}
