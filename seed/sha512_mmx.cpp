// The block transform on MMX registers, one 64-bit word per register. MMX has
// no 64-bit add, so sums are built from 32-bit lane adds and the low lane's
// carry. Compiled with its own target flags; chosen only when CPUID says MMX.
#include <mmintrin.h>

#include <cstdint>
#include <cstring>

#include "seed/sha512.h"
#include "seed/sha512_constants.h"

namespace {

// The helpers must melt into the unrolled loops; -O2 alone keeps some as calls.
#define SHA512_INLINE inline __attribute__((always_inline))

using u32 = std::uint32_t;

// The low lane's carry is the top bit of the halved sum (x & y) + ((x ^ y) >> 1);
// shifted into the high lane it completes the sum, and the high lane's own
// carry falls off the end: addition modulo 2^64.
SHA512_INLINE __m64 add(__m64 x, __m64 y) {
  __m64 const lanes = _mm_add_pi32(x, y);
  __m64 const half = _mm_add_pi32(_mm_and_si64(x, y), _mm_srli_pi32(_mm_xor_si64(x, y), 1));
  __m64 const carry = _mm_slli_si64(_mm_srli_pi32(half, 31), 32);
  return _mm_add_pi32(lanes, carry);
}

SHA512_INLINE __m64 shl(__m64 x, int n) { return _mm_slli_si64(x, n); }
SHA512_INLINE __m64 shr(__m64 x, int n) { return _mm_srli_si64(x, n); }
SHA512_INLINE __m64 xor2(__m64 a, __m64 b) { return _mm_xor_si64(a, b); }

// Each rotation is a pair of shifts; all terms are combined with XOR.
SHA512_INLINE __m64 big_sigma0(__m64 a) {
  return xor2(xor2(xor2(shl(a, 36), shr(a, 28)), xor2(shl(a, 30), shr(a, 34))),
              xor2(shl(a, 25), shr(a, 39)));
}
SHA512_INLINE __m64 big_sigma1(__m64 e) {
  return xor2(xor2(xor2(shl(e, 50), shr(e, 14)), xor2(shl(e, 46), shr(e, 18))),
              xor2(shl(e, 23), shr(e, 41)));
}
SHA512_INLINE __m64 small_sigma0(__m64 w) {
  return xor2(xor2(xor2(shl(w, 63), shr(w, 1)), xor2(shl(w, 56), shr(w, 8))), shr(w, 7));
}
SHA512_INLINE __m64 small_sigma1(__m64 w) {
  return xor2(xor2(xor2(shl(w, 45), shr(w, 19)), xor2(shl(w, 3), shr(w, 61))), shr(w, 6));
}
SHA512_INLINE __m64 ch(__m64 e, __m64 f, __m64 g) {
  return _mm_xor_si64(g, _mm_and_si64(e, _mm_xor_si64(f, g)));
}
SHA512_INLINE __m64 maj(__m64 a, __m64 b, __m64 c) {
  return _mm_or_si64(_mm_and_si64(a, _mm_or_si64(b, c)), _mm_and_si64(b, c));
}

SHA512_INLINE u32 load_be32(const unsigned char* p) {
  return u32{p[0]} << 24 | u32{p[1]} << 16 | u32{p[2]} << 8 | u32{p[3]};
}

// Straight from memory into an MMX register. Left to itself GCC may copy a
// word through two 32-bit registers and a stack slot, and the 64-bit reload
// of two 32-bit stores then stalls every round.
SHA512_INLINE __m64 load(const void* p) {
  __m64 m;
  __asm__("movq %1, %0" : "=y"(m) : "m"(*static_cast<const __m64*>(p)));
  return m;
}

// The two halves of an 8-byte group, byte-swapped in integer registers.
SHA512_INLINE __m64 load_big_endian(const unsigned char* p) {
  return _mm_unpacklo_pi32(_mm_cvtsi32_si64(static_cast<int>(load_be32(p + 4))),
                           _mm_cvtsi32_si64(static_cast<int>(load_be32(p))));
}

}  // namespace

void Sha512Hasher::transform_mmx() {
  __m64 w[80];
  __m64 v[88];

  for (int t = 0; t < 16; ++t) {
    w[t] = load_big_endian(block + 8 * t);
  }
  for (int t = 16; t < 80; ++t) {
    w[t] = add(add(small_sigma1(w[t - 2]), w[t - 7]), add(small_sigma0(w[t - 15]), w[t - 16]));
  }

  for (int i = 0; i < 8; ++i) v[80 + i] = load(chaining_words + i);
  // Each round adds h, K and W first: those are known rounds ahead, which
  // keeps them off the chain that runs from e to the next e.
  __m64* window = v + 80;
  for (int t = 0; t < 80; ++t, --window) {
    __m64 const hkw = add(add(window[7], load(sha512_round_constants + t)), load(w + t));
    __m64 const t1 = add(add(big_sigma1(window[4]), ch(window[4], window[5], window[6])), hkw);
    __m64 const t2 = add(big_sigma0(window[0]), maj(window[0], window[1], window[2]));
    window[3] = add(window[3], t1);
    window[-1] = add(t1, t2);
  }

  std::uint64_t result[8];
  std::memcpy(result, v, sizeof result);
  _mm_empty();
  // After EMMS the sums are ordinary 32-bit add/adc pairs.
  for (int i = 0; i < 8; ++i) chaining_words[i] += result[i];
}
