// The block transform in plain integer arithmetic. Each 64-bit word is a pair
// of 32-bit halves: sums are add/add-with-carry pairs and rotations are
// double-width shifts across the pair. On a 64-bit host the pair shares one
// register, so the same steps become single instructions there.
#include <cstdint>

#include "seed/sha512.h"
#include "seed/sha512_constants.h"

namespace {

// The helpers must melt into the unrolled loops; -O2 alone keeps some as calls.
#define SHA512_INLINE inline __attribute__((always_inline))

using u32 = std::uint32_t;
using u64 = std::uint64_t;

#if UINTPTR_MAX > 0xffffffffu

using Word = u64;

SHA512_INLINE Word word_of(u64 v) { return v; }
SHA512_INLINE u64 value_of(Word x) { return x; }
SHA512_INLINE Word pair(u32 hi, u32 lo) { return u64{hi} << 32 | lo; }
SHA512_INLINE Word add(Word x, Word y) { return x + y; }
SHA512_INLINE Word bit_xor(Word x, Word y) { return x ^ y; }
SHA512_INLINE Word bit_and(Word x, Word y) { return x & y; }
SHA512_INLINE Word bit_or(Word x, Word y) { return x | y; }
template <unsigned N>
SHA512_INLINE Word rotr(Word x) {
  return x >> N | x << (64 - N);
}
template <unsigned N>
SHA512_INLINE Word shr(Word x) {
  return x >> N;
}

#else

struct Word {
  u32 hi, lo;
};

SHA512_INLINE Word word_of(u64 v) { return {u32(v >> 32), u32(v)}; }
SHA512_INLINE u64 value_of(Word x) { return u64{x.hi} << 32 | x.lo; }
SHA512_INLINE Word pair(u32 hi, u32 lo) { return {hi, lo}; }
SHA512_INLINE Word add(Word x, Word y) {
  u32 lo = x.lo + y.lo;
  return {x.hi + y.hi + (lo < x.lo), lo};
}
SHA512_INLINE Word bit_xor(Word x, Word y) { return {x.hi ^ y.hi, x.lo ^ y.lo}; }
SHA512_INLINE Word bit_and(Word x, Word y) { return {x.hi & y.hi, x.lo & y.lo}; }
SHA512_INLINE Word bit_or(Word x, Word y) { return {x.hi | y.hi, x.lo | y.lo}; }

// Rotation right by N, 0 < N < 64, N != 32; past 32 the halves swap first.
template <unsigned N>
SHA512_INLINE Word rotr(Word x) {
  static_assert(N > 0 && N < 64 && N != 32, "rotation count");
  if constexpr (N > 32) {
    return rotr<N - 32>(Word{x.lo, x.hi});
  } else {
    return {x.hi >> N | x.lo << (32 - N), x.lo >> N | x.hi << (32 - N)};
  }
}

template <unsigned N>
SHA512_INLINE Word shr(Word x) {
  static_assert(N > 0 && N < 32, "shift count");
  return {x.hi >> N, x.lo >> N | x.hi << (32 - N)};
}

#endif

SHA512_INLINE Word xor3(Word x, Word y, Word z) { return bit_xor(bit_xor(x, y), z); }
SHA512_INLINE Word big_sigma0(Word a) { return xor3(rotr<28>(a), rotr<34>(a), rotr<39>(a)); }
SHA512_INLINE Word big_sigma1(Word e) { return xor3(rotr<14>(e), rotr<18>(e), rotr<41>(e)); }
SHA512_INLINE Word small_sigma0(Word x) { return xor3(rotr<1>(x), rotr<8>(x), shr<7>(x)); }
SHA512_INLINE Word small_sigma1(Word x) { return xor3(rotr<19>(x), rotr<61>(x), shr<6>(x)); }
SHA512_INLINE Word ch(Word e, Word f, Word g) { return bit_xor(g, bit_and(e, bit_xor(f, g))); }
SHA512_INLINE Word maj(Word a, Word b, Word c) {
  return bit_or(bit_and(a, bit_or(b, c)), bit_and(b, c));
}

SHA512_INLINE u32 load_be32(const unsigned char* p) {
  return u32{p[0]} << 24 | u32{p[1]} << 16 | u32{p[2]} << 8 | u32{p[3]};
}

SHA512_INLINE void schedule(Word* w, int t) {
  w[t] = add(add(small_sigma1(w[t - 2]), w[t - 7]), add(small_sigma0(w[t - 15]), w[t - 16]));
}

// One round on the window v[0..7] = a..h; the next round's window starts at
// v[-1]: the new a goes below, the new e over d.
SHA512_INLINE void round(Word* v, u64 k, Word w) {
  Word const t1 = add(add(add(v[7], big_sigma1(v[4])), add(ch(v[4], v[5], v[6]), word_of(k))), w);
  Word const t2 = add(big_sigma0(v[0]), maj(v[0], v[1], v[2]));
  v[3] = add(v[3], t1);
  v[-1] = add(t1, t2);
}

}  // namespace

void Sha512Hasher::transform_portable() {
  Word w[80];
  Word v[88];

  // The first four bytes of each group become the high half.
  for (int t = 0; t < 16; ++t) w[t] = pair(load_be32(block + 8 * t), load_be32(block + 8 * t + 4));
  for (int t = 16; t < 80; t += 4) {
    schedule(w, t);
    schedule(w, t + 1);
    schedule(w, t + 2);
    schedule(w, t + 3);
  }

  for (int i = 0; i < 8; ++i) v[80 + i] = word_of(chaining_words[i]);
  Word* window = v + 80;
  for (int t = 0; t < 80; t += 5, window -= 5) {
    round(window, sha512_round_constants[t], w[t]);
    round(window - 1, sha512_round_constants[t + 1], w[t + 1]);
    round(window - 2, sha512_round_constants[t + 2], w[t + 2]);
    round(window - 3, sha512_round_constants[t + 3], w[t + 3]);
    round(window - 4, sha512_round_constants[t + 4], w[t + 4]);
  }

  for (int i = 0; i < 8; ++i) chaining_words[i] = value_of(add(word_of(chaining_words[i]), v[i]));
}
