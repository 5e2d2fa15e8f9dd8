// The block transform in plain integer arithmetic. On a 32-bit build each
// 64-bit word is a pair of 32-bit halves: sums are add/add-with-carry pairs
// and rotations are double-width shifts across the pair. A 64-bit build uses
// its own 64-bit word instead, so each step there is a single instruction.
//
// The shape of the loops follows the registers. With seven general registers
// the 32-bit build keeps the window in memory: five rounds a pass on the
// sliding window, the schedule computed first. With sixteen, the 64-bit
// build keeps a..h in registers under rotating names, sixteen rounds a pass
// with the schedule in a ring of sixteen words: about 900 instructions
// a pass, well inside the op cache, where the fully unrolled 80 rounds
// (4,600) are not.
#include <cstdint>

#include "seed/sha512.h"
#include "seed/sha512_constants.h"
#include "seed/sha512_steps.h"

namespace {

using sha512_steps::u32;
using sha512_steps::u64;

#if UINTPTR_MAX > 0xffffffffu

struct PortableOps {
  using Word = u64;

  static SHA512_INLINE Word word_of(u64 v) { return v; }
  static SHA512_INLINE u64 value_of(Word x) { return x; }
  static SHA512_INLINE Word pair(u32 hi, u32 lo) { return u64{hi} << 32 | lo; }
  static SHA512_INLINE Word add(Word x, Word y) { return x + y; }
  static SHA512_INLINE Word bit_xor(Word x, Word y) { return x ^ y; }
  static SHA512_INLINE Word bit_and(Word x, Word y) { return x & y; }
  static SHA512_INLINE Word bit_or(Word x, Word y) { return x | y; }
  template <unsigned N>
  static SHA512_INLINE Word rotr(Word x) {
    return x >> N | x << (64 - N);
  }
  template <unsigned N>
  static SHA512_INLINE Word shr(Word x) {
    return x >> N;
  }
  static SHA512_INLINE Word load(const Word* p) { return *p; }
  static SHA512_INLINE Word constant(const u64* p) { return *p; }
};

#else

struct PortableOps {
  struct Word {
    u32 hi, lo;
  };

  static SHA512_INLINE Word word_of(u64 v) { return {u32(v >> 32), u32(v)}; }
  static SHA512_INLINE u64 value_of(Word x) { return u64{x.hi} << 32 | x.lo; }
  static SHA512_INLINE Word pair(u32 hi, u32 lo) { return {hi, lo}; }
  static SHA512_INLINE Word add(Word x, Word y) {
    u32 lo = x.lo + y.lo;
    return {x.hi + y.hi + (lo < x.lo), lo};
  }
  static SHA512_INLINE Word bit_xor(Word x, Word y) { return {x.hi ^ y.hi, x.lo ^ y.lo}; }
  static SHA512_INLINE Word bit_and(Word x, Word y) { return {x.hi & y.hi, x.lo & y.lo}; }
  static SHA512_INLINE Word bit_or(Word x, Word y) { return {x.hi | y.hi, x.lo | y.lo}; }

  // Rotation right by N, 0 < N < 64, N != 32; past 32 the halves swap first.
  template <unsigned N>
  static SHA512_INLINE Word rotr(Word x) {
    static_assert(N > 0 && N < 64 && N != 32, "rotation count");
    if constexpr (N > 32) {
      return rotr<N - 32>(Word{x.lo, x.hi});
    } else {
      return {x.hi >> N | x.lo << (32 - N), x.lo >> N | x.hi << (32 - N)};
    }
  }

  template <unsigned N>
  static SHA512_INLINE Word shr(Word x) {
    static_assert(N > 0 && N < 32, "shift count");
    return {x.hi >> N, x.lo >> N | x.hi << (32 - N)};
  }
  static SHA512_INLINE Word load(const Word* p) { return *p; }
  static SHA512_INLINE Word constant(const u64* p) { return word_of(*p); }
};

#endif

using Word = PortableOps::Word;
using Steps = sha512_steps::Steps<PortableOps>;

#if UINTPTR_MAX > 0xffffffffu

// Round t's word: the loaded one in the first pass, the ring's next after.
template <bool first, int T>
SHA512_INLINE Word word_of_round(Word* x) {
  if constexpr (first) {
    return x[T];
  } else {
    return Steps::schedule_in_ring<T>(x);
  }
}

// Sixteen rounds from round t on; s holds a..h as they stood at round t and
// holds them again at t + 16, where the roles are back where they started.
// Each line names that round's a, b, d, e, f, g and h.
template <bool first>
SHA512_INLINE void sixteen_rounds(Word (&s)[8], Word* x, const u64* k, Word& bc) {
  Word &a = s[0], &b = s[1], &c = s[2], &d = s[3], &e = s[4], &f = s[5], &g = s[6], &h = s[7];
  // clang-format off
  Steps::round_in_place(a, b, d, e, f, g, h, k + 0,  word_of_round<first, 0>(x), bc);
  Steps::round_in_place(h, a, c, d, e, f, g, k + 1,  word_of_round<first, 1>(x), bc);
  Steps::round_in_place(g, h, b, c, d, e, f, k + 2,  word_of_round<first, 2>(x), bc);
  Steps::round_in_place(f, g, a, b, c, d, e, k + 3,  word_of_round<first, 3>(x), bc);
  Steps::round_in_place(e, f, h, a, b, c, d, k + 4,  word_of_round<first, 4>(x), bc);
  Steps::round_in_place(d, e, g, h, a, b, c, k + 5,  word_of_round<first, 5>(x), bc);
  Steps::round_in_place(c, d, f, g, h, a, b, k + 6,  word_of_round<first, 6>(x), bc);
  Steps::round_in_place(b, c, e, f, g, h, a, k + 7,  word_of_round<first, 7>(x), bc);
  Steps::round_in_place(a, b, d, e, f, g, h, k + 8,  word_of_round<first, 8>(x), bc);
  Steps::round_in_place(h, a, c, d, e, f, g, k + 9,  word_of_round<first, 9>(x), bc);
  Steps::round_in_place(g, h, b, c, d, e, f, k + 10, word_of_round<first, 10>(x), bc);
  Steps::round_in_place(f, g, a, b, c, d, e, k + 11, word_of_round<first, 11>(x), bc);
  Steps::round_in_place(e, f, h, a, b, c, d, k + 12, word_of_round<first, 12>(x), bc);
  Steps::round_in_place(d, e, g, h, a, b, c, k + 13, word_of_round<first, 13>(x), bc);
  Steps::round_in_place(c, d, f, g, h, a, b, k + 14, word_of_round<first, 14>(x), bc);
  Steps::round_in_place(b, c, e, f, g, h, a, k + 15, word_of_round<first, 15>(x), bc);
  // clang-format on
}

#endif

}  // namespace

void Sha512Hasher::transform_portable() {
#if UINTPTR_MAX > 0xffffffffu
  Word x[16];
  Word s[8];
  for (int t = 0; t < 16; ++t) x[t] = Steps::load_big_endian(block + 8 * t);
  for (int i = 0; i < 8; ++i) s[i] = chaining_words[i];
  Word bc = s[1] ^ s[2];
  sixteen_rounds<true>(s, x, sha512_round_constants, bc);
  // One pass in the loop: unrolled it would leave the op cache again.
#pragma GCC unroll 1
  for (int t = 16; t < 80; t += 16) sixteen_rounds<false>(s, x, sha512_round_constants + t, bc);
  sha512_steps::add_to_chaining_words(chaining_words, s);
#else
  Word w[80];
  Word v[88];

  for (int t = 0; t < 16; ++t) w[t] = Steps::load_big_endian(block + 8 * t);
  for (int t = 16; t < 80; t += 4) {
    Steps::schedule(w, t, w[t - 2]);
    Steps::schedule(w, t + 1, w[t - 1]);
    Steps::schedule(w, t + 2, w[t]);
    Steps::schedule(w, t + 3, w[t + 1]);
  }

  for (int i = 0; i < 8; ++i) v[80 + i] = PortableOps::word_of(chaining_words[i]);
  Word* window = v + 80;
  Word a = window[0], e = window[4];
  for (int t = 0; t < 80; t += 5, window -= 5) {
    Steps::round(window, a, e, sha512_round_constants + t, w + t);
    Steps::round(window - 1, a, e, sha512_round_constants + t + 1, w + t + 1);
    Steps::round(window - 2, a, e, sha512_round_constants + t + 2, w + t + 2);
    Steps::round(window - 3, a, e, sha512_round_constants + t + 3, w + t + 3);
    Steps::round(window - 4, a, e, sha512_round_constants + t + 4, w + t + 4);
  }

  u64 sums[8];
  for (int i = 0; i < 8; ++i) sums[i] = PortableOps::value_of(v[i]);
  sha512_steps::add_to_chaining_words(chaining_words, sums);
#endif
}
