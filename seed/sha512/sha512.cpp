#include "seed/sha512/sha512.h"

#include <cstdio>
#include <cstring>

#include "seed/sha512/cpu_features.h"
#include "seed/sha512/sha512_constants.h"

// The state bytes are handed out as x86 lays the words down.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "state_words assumes little-endian words");

Sha512Hasher::Sha512Hasher() : Sha512Hasher(Transform::automatic) {}

Sha512Hasher::Sha512Hasher(Transform choice) : use_mmx(0) {
  bool const automatic_mmx = sizeof(void*) == 4;
  // On a 64-bit host the portable transform works in 64-bit registers and
  // outruns MMX several times, so only a 32-bit build lets CPUID decide.
  bool const wanted = choice == Transform::mmx || (choice == Transform::automatic && automatic_mmx);
  if (wanted && mmx_available()) use_mmx = 1;
  Sha512Hasher::reset();  // no derived part exists yet, so this class's own
}

Sha512Hasher::~Sha512Hasher() = default;

bool Sha512Hasher::mmx_available() {
#ifdef ZAV_SEED_MMX
  static const bool available = cpu_has_mmx();
  return available;
#else
  return false;
#endif
}

void Sha512Hasher::reset() {
  std::memcpy(chaining_words, sha512_initial_value, sizeof chaining_words);
  bit_count[0] = 0;
  bit_count[1] = 0;
  block_fill = 0;
}

void Sha512Hasher::update(const void* data, std::uint32_t length) {
  if (length == 0) return;

  // Count first: 8 * length fits in 64 bits, so only the low half can wrap.
  std::uint64_t const low = bit_count[0] + std::uint64_t{length} * 8;
  if (low < bit_count[0]) ++bit_count[1];
  bit_count[0] = low;

  // Every byte goes through `block`, aligned input included.
  const unsigned char* in = static_cast<const unsigned char*>(data);
  while (length != 0) {
    std::uint32_t const room = 128 - block_fill;
    std::uint32_t const n = length < room ? length : room;
    std::memcpy(block + block_fill, in, n);
    block_fill += n;
    in += n;
    length -= n;
    if (block_fill == 128) {
      transform();
      block_fill = 0;
    }
  }
}

void Sha512Hasher::finish() {
  // The length field is the count before padding, big-endian, high half first.
  std::uint64_t const high_field = byte_swap64(bit_count[1]);
  std::uint64_t const low_field = byte_swap64(bit_count[0]);

  static const unsigned char marker = 0x80;
  static const unsigned char zero = 0;
  update(&marker, 1);
  while (block_fill != 112) update(&zero, 1);
  update(&high_field, 8);
  update(&low_field, 8);
}

std::string Sha512Hasher::hex_digest() const {
  char text[129];
  for (int i = 0; i < 8; ++i) {
    std::snprintf(text + 16 * i, 17, "%08lx%08lx",
                  static_cast<unsigned long>(chaining_words[i] >> 32),
                  static_cast<unsigned long>(chaining_words[i] & 0xffffffffu));
  }
  return std::string(text, 128);
}

const std::uint64_t* Sha512Hasher::state_words() const { return chaining_words; }

std::uint64_t Sha512Hasher::byte_swap64(std::uint64_t value) { return __builtin_bswap64(value); }

void Sha512Hasher::transform() {
#ifdef ZAV_SEED_MMX
  if (use_mmx) {
    transform_mmx();
    return;
  }
#endif
  transform_portable();
}
