// The block transform in plain integer arithmetic. On a 32-bit build each
// 64-bit word is a pair of 32-bit halves: sums are add/add-with-carry pairs
// and rotations are double-width shifts across the pair. A 64-bit build uses
// its own 64-bit word instead, so each step there is a single instruction.
//
// One shape on both: a..h slide down one array of 88 words, the block's 16
// words are loaded and the schedule makes the other 64 four a pass, and the
// rounds run five a pass, the pass left rolled so that it stays in the op
// cache (x86-64: 93 instructions the schedule pass, 184 the round pass;
// unrolled, the 80 rounds are 4,600).
#include <cstdint>

#include "seed/sha512/sha512.h"
#include "seed/sha512/sha512_constants.h"
#include "seed/sha512/sha512_steps.h"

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

}  // namespace

void Sha512Hasher::transform_portable() {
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
  // Rolled, for the op cache (above).
#pragma GCC unroll 1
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
}
