// The block transform on MMX registers, one 64-bit word per register. MMX has
// no 64-bit add, so sums are built from 32-bit lane adds and the low lane's
// carry. Compiled with its own target flags; chosen only when CPUID says MMX.
//
// The schedule and the rounds are assembly. Where an MMX operation takes two
// cycles the transform is bound by its dependent chains and by the number of
// operations the vector pipes must start; fixed registers keep both short:
// no copy or spill on a chain, no copy at all where a load can stand in.
#include <mmintrin.h>

#include <cstdint>
#include <cstring>

#include "seed/sha512/sha512.h"
#include "seed/sha512/sha512_constants.h"
#include "seed/sha512/sha512_steps.h"

namespace {

using sha512_steps::u32;
using sha512_steps::u64;

// What the shared load step needs: a word from two byte-swapped halves.
struct MmxOps {
  using Word = __m64;
  static SHA512_INLINE Word pair(u32 hi, u32 lo) {
    return _mm_unpacklo_pi32(_mm_cvtsi32_si64(static_cast<int>(lo)),
                             _mm_cvtsi32_si64(static_cast<int>(hi)));
  }
};

// Straight from memory into an MMX register. Left to itself GCC may copy a
// word through two 32-bit registers and a stack slot, and a 64-bit load of two
// 32-bit stores waits for both.
SHA512_INLINE __m64 load_word(const void* p) {
  __m64 m;
  __asm__("movq %1, %0" : "=y"(m) : "m"(*static_cast<const __m64*>(p)));
  return m;
}

// clang-format off

// acc += other in three steps: the two 32-bit lanes added apart; the low
// lane's carry, the top bit of the halved sum (x & y) + ((x ^ y) >> 1) per
// lane; that carry shifted left 32 into the high lane and added there, where
// the high lane's own carry falls off: addition modulo 2^64. t1 and t2 are
// scratch. Both operands are read where they are and only `other` is copied,
// so the later operand goes in `acc`: nothing stands between it and the sum.
// `other` may be a memory operand, whose copies are then loads.
#define ZAV_SUM(acc, other, t1, t2)  \
  "movq  " other ", " t1 "\n\t"      \
  "pand  " acc ", " t1 "\n\t"        \
  "movq  " other ", " t2 "\n\t"      \
  "pxor  " acc ", " t2 "\n\t"        \
  "paddd " other ", " acc "\n\t"     \
  "psrld $1, " t2 "\n\t"             \
  "paddd " t2 ", " t1 "\n\t"         \
  "psrld $31, " t1 "\n\t"            \
  "psllq $32, " t1 "\n\t"            \
  "paddd " t1 ", " acc "\n\t"

// Rotations from 64-bit shifts and XOR, nested: the shifts right of x by
// a < b < c, XORed, are (x ^ ((x ^ x >> (c-b)) >> (b-a))) >> a, and the
// shifts left likewise; each group of three costs one copy of x, not three.
// x may be a memory operand.
#define ZAV_RIGHT3(x, out, c_b, b_a, a)  \
  "movq  " x ", " out "\n\t"             \
  "psrlq $" c_b ", " out "\n\t"          \
  "pxor  " x ", " out "\n\t"             \
  "psrlq $" b_a ", " out "\n\t"          \
  "pxor  " x ", " out "\n\t"             \
  "psrlq $" a ", " out "\n\t"

// out ^= the shifts left of x by a < b < c, with t as scratch.
#define ZAV_XOR_LEFT3(x, out, t, c_b, b_a, a)  \
  "movq  " x ", " t "\n\t"                     \
  "psllq $" c_b ", " t "\n\t"                  \
  "pxor  " x ", " t "\n\t"                     \
  "psllq $" b_a ", " t "\n\t"                  \
  "pxor  " x ", " t "\n\t"                     \
  "psllq $" a ", " t "\n\t"                    \
  "pxor  " t ", " out "\n\t"

// out ^= the shifts left of x by a < b: (x ^ x << (b-a)) << a.
#define ZAV_XOR_LEFT2(x, out, t, b_a, a)  \
  "movq  " x ", " t "\n\t"                \
  "psllq $" b_a ", " t "\n\t"             \
  "pxor  " x ", " t "\n\t"                \
  "psllq $" a ", " t "\n\t"               \
  "pxor  " t ", " out "\n\t"

// Σ0 rotates right by 28, 34, 39 (shifts right 28, 34, 39, left 25, 30, 36);
// Σ1 by 14, 18, 41 (right 14, 18, 41, left 23, 46, 50); σ0 by 1, 8 and shifts
// right by 7 (right 1, 7, 8, left 56, 63); σ1 by 19, 61 and shifts right by 6
// (right 6, 19, 61, left 3, 45).
#define ZAV_BIG_SIGMA0(x, out, t)   ZAV_RIGHT3(x, out, "5", "6", "28")   ZAV_XOR_LEFT3(x, out, t, "6", "5", "25")
#define ZAV_BIG_SIGMA1(x, out, t)   ZAV_RIGHT3(x, out, "23", "4", "14")  ZAV_XOR_LEFT3(x, out, t, "4", "23", "23")
#define ZAV_SMALL_SIGMA0(x, out, t) ZAV_RIGHT3(x, out, "1", "6", "1")    ZAV_XOR_LEFT2(x, out, t, "7", "56")
#define ZAV_SMALL_SIGMA1(x, out, t) ZAV_RIGHT3(x, out, "42", "13", "6")  ZAV_XOR_LEFT2(x, out, t, "42", "3")

// clang-format on

using Steps = sha512_steps::Steps<MmxOps>;

}  // namespace

void Sha512Hasher::transform_mmx() {
  __m64 w[80];
  __m64 v[88];

  for (int t = 0; t < 16; ++t) w[t] = Steps::load_big_endian(block + 8 * t);

  // One word per pass: W[t] = ((σ0(W[t-15]) + W[t-16]) + W[t-7]) + σ1(W[t-2]).
  // σ1's sum comes last, as W[t-2] is the latest word; every word is read as a
  // memory operand, since a load costs no vector operation and a copy does.
  __m64* word = w + 16;
  int words = 64;
  // clang-format off
  __asm__ volatile(
      "1:\n\t"
      ZAV_SMALL_SIGMA0("-120(%[p])", "%%mm0", "%%mm1")
      ZAV_SUM("%%mm0", "-128(%[p])", "%%mm6", "%%mm7")
      ZAV_SUM("%%mm0", "-56(%[p])", "%%mm6", "%%mm7")
      ZAV_SMALL_SIGMA1("-16(%[p])", "%%mm2", "%%mm1")
      ZAV_SUM("%%mm2", "%%mm0", "%%mm6", "%%mm7")
      "movq  %%mm2, (%[p])\n\t"
      "add   $8, %[p]\n\t"
      "dec   %[n]\n\t"
      "jnz   1b\n\t"
      : [p] "+r"(word), [n] "+r"(words)
      :
      : "cc", "memory", "mm0", "mm1", "mm2", "mm6", "mm7");
  // clang-format on

  for (int i = 0; i < 8; ++i) v[80 + i] = load_word(chaining_words + i);

  // One round per pass on the window v[0..7] = a..h, which slides down a word
  // each pass: the new a goes below it, the new e over d. a lives in %mm0 and
  // e in %mm1 from one round to the next as well. Each round:
  //   hkw = (h + K) + W, known rounds ahead;
  //   T1 = ((hkw + Ch(e, f, g)) + Σ1(e)), Ch ready two steps after e, Σ1 later;
  //   a' = (T1 + Maj(a, b, c)) + Σ0(a), Maj two steps after a;
  //   e' = T1 + d.
  // Seven sums; the longest chain, e to e', is Ch and three sums.
  __m64* window = v + 80;
  const u64* k = sha512_round_constants;
  const __m64* schedule = w;
  int rounds = 80;
  // clang-format off
  __asm__ volatile(
      "movq  0(%[v]), %%mm0\n\t"
      "movq  32(%[v]), %%mm1\n\t"
      "1:\n\t"
      // hkw in %mm2.
      "movq  56(%[v]), %%mm2\n\t"
      ZAV_SUM("%%mm2", "(%[k])", "%%mm6", "%%mm7")
      ZAV_SUM("%%mm2", "(%[w])", "%%mm6", "%%mm7")
      // Σ1(e) in %mm4.
      ZAV_BIG_SIGMA1("%%mm1", "%%mm4", "%%mm6")
      // Ch(e, f, g) = g ^ (e & (f ^ g)) over e, then T1 over Ch.
      "movq  40(%[v]), %%mm5\n\t"
      "pxor  48(%[v]), %%mm5\n\t"
      "pand  %%mm5, %%mm1\n\t"
      "pxor  48(%[v]), %%mm1\n\t"
      ZAV_SUM("%%mm1", "%%mm2", "%%mm6", "%%mm7")
      ZAV_SUM("%%mm1", "%%mm4", "%%mm6", "%%mm7")
      // Σ0(a) in %mm3, from a's copy in the window: it has time to spare.
      ZAV_BIG_SIGMA0("0(%[v])", "%%mm3", "%%mm4")
      // Maj(a, b, c) = (a & (b | c)) | (b & c) over a, then T1 + Maj over it.
      "movq  8(%[v]), %%mm5\n\t"
      "por   16(%[v]), %%mm5\n\t"
      "pand  %%mm5, %%mm0\n\t"
      "movq  8(%[v]), %%mm6\n\t"
      "pand  16(%[v]), %%mm6\n\t"
      "por   %%mm6, %%mm0\n\t"
      ZAV_SUM("%%mm0", "%%mm1", "%%mm6", "%%mm7")
      // e' = T1 + d over T1, into d's word.
      ZAV_SUM("%%mm1", "24(%[v])", "%%mm6", "%%mm7")
      "movq  %%mm1, 24(%[v])\n\t"
      // a' = (T1 + Maj) + Σ0, into the word below the window.
      ZAV_SUM("%%mm0", "%%mm3", "%%mm6", "%%mm7")
      "movq  %%mm0, -8(%[v])\n\t"
      "sub   $8, %[v]\n\t"
      "add   $8, %[k]\n\t"
      "add   $8, %[w]\n\t"
      "dec   %[n]\n\t"
      "jnz   1b\n\t"
      : [v] "+r"(window), [k] "+r"(k), [w] "+r"(schedule), [n] "+r"(rounds)
      :
      : "cc", "memory", "mm0", "mm1", "mm2", "mm3", "mm4", "mm5", "mm6", "mm7");
  // clang-format on

  u64 sums[8];
  std::memcpy(sums, v, sizeof sums);
  _mm_empty();
  // After EMMS the sums are ordinary 32-bit add/adc pairs.
  sha512_steps::add_to_chaining_words(chaining_words, sums);
}
