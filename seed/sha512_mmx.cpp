// The block transform on MMX registers, one 64-bit word per register. MMX has
// no 64-bit add, so sums are built from 32-bit lane adds and the low lane's
// carry. Compiled with its own target flags; chosen only when CPUID says MMX.
#include <mmintrin.h>

#include <cstdint>
#include <cstring>

#include "seed/sha512.h"
#include "seed/sha512_constants.h"
#include "seed/sha512_steps.h"

namespace {

using sha512_steps::u32;
using sha512_steps::u64;

struct MmxOps {
  using Word = __m64;

  // The low lane's carry is the top bit of the halved sum (x & y) + ((x ^ y) >> 1);
  // shifted into the high lane it completes the sum, and the high lane's own
  // carry falls off the end: addition modulo 2^64.
  static SHA512_INLINE Word add(Word x, Word y) {
    Word const lanes = _mm_add_pi32(x, y);
    Word const half = _mm_add_pi32(_mm_and_si64(x, y), _mm_srli_pi32(_mm_xor_si64(x, y), 1));
    Word const carry = _mm_slli_si64(_mm_srli_pi32(half, 31), 32);
    return _mm_add_pi32(lanes, carry);
  }

  static SHA512_INLINE Word bit_xor(Word x, Word y) { return _mm_xor_si64(x, y); }
  static SHA512_INLINE Word bit_and(Word x, Word y) { return _mm_and_si64(x, y); }
  static SHA512_INLINE Word bit_or(Word x, Word y) { return _mm_or_si64(x, y); }
  // A rotation is a pair of 64-bit shifts combined with XOR.
  template <unsigned N>
  static SHA512_INLINE Word rotr(Word x) {
    return _mm_xor_si64(_mm_slli_si64(x, 64 - N), _mm_srli_si64(x, N));
  }
  template <unsigned N>
  static SHA512_INLINE Word shr(Word x) {
    return _mm_srli_si64(x, N);
  }

  // The two halves, byte-swapped in integer registers.
  static SHA512_INLINE Word pair(u32 hi, u32 lo) {
    return _mm_unpacklo_pi32(_mm_cvtsi32_si64(static_cast<int>(lo)),
                             _mm_cvtsi32_si64(static_cast<int>(hi)));
  }

  // Straight from memory into an MMX register. Left to itself GCC may copy a
  // word through two 32-bit registers and a stack slot, and the 64-bit reload
  // of two 32-bit stores then stalls every round.
  static SHA512_INLINE Word load(const void* p) {
    Word m;
    __asm__("movq %1, %0" : "=y"(m) : "m"(*static_cast<const Word*>(p)));
    return m;
  }
  static SHA512_INLINE Word constant(const u64* p) { return load(p); }
};

using Steps = sha512_steps::Steps<MmxOps>;

}  // namespace

void Sha512Hasher::transform_mmx() {
  __m64 w[80];
  __m64 v[88];

  for (int t = 0; t < 16; ++t) w[t] = Steps::load_big_endian(block + 8 * t);
  for (int t = 16; t < 80; ++t) Steps::schedule(w, t);

  for (int i = 0; i < 8; ++i) v[80 + i] = MmxOps::load(chaining_words + i);
  __m64* window = v + 80;
  for (int t = 0; t < 80; ++t, --window) Steps::round(window, sha512_round_constants + t, w + t);

  u64 sums[8];
  std::memcpy(sums, v, sizeof sums);
  _mm_empty();
  // After EMMS the sums are ordinary 32-bit add/adc pairs.
  sha512_steps::add_to_chaining_words(chaining_words, sums);
}
