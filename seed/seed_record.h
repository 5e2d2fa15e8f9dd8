// The seed file's format: a record for each sampled block of the source, the
// block's SHA-512 chaining words masked with the machine's identity words and
// the tick.
#pragma once

#include <cstdint>

constexpr int seed_block_count = 39;
constexpr int seed_block_size = 1024;
// The least a source may hold: its blocks, with no gap between them.
constexpr std::int64_t seed_min_source_size = std::int64_t{seed_block_count} * seed_block_size;
constexpr std::int64_t seed_stride_divisor = 40;
constexpr int seed_record_size = 64;
constexpr int seed_file_size = seed_block_count * seed_record_size;

// What masks one build: the first 32 characters of the hardware-profile GUID
// text as little-endian words, and the tick read once per build.
struct SeedMask {
  std::uint32_t identity[8];
  std::uint32_t tick;
};

std::uint32_t rotl32(std::uint32_t value, std::uint32_t count);

// G[m] from bytes 4m..4m+3 of the GUID text, least significant byte first.
void identity_words_from_guid(const char* guid_text, std::uint32_t identity[8]);

// Record k from a block's chaining words: word i is half i of the digest,
// XOR the identity term, XOR the tick term; stored least significant byte first.
void make_seed_record(const std::uint64_t chaining_words[8], const SeedMask& mask,
                      std::uint32_t block_index, unsigned char record[seed_record_size]);

// The gap skipped after each block: what the blocks leave of the source,
// in seed_stride_divisor equal parts.
std::int64_t seed_stride(std::int64_t source_size);
