// The steps both block transforms share: the load, the functions of the
// standard, a schedule word, a round on the sliding window and the final add.
// Each transform supplies its own word type and operations, so the steps
// stay one text while the portable one works on 32-bit halves and the MMX one
// on MMX registers.
#pragma once

#include <cstdint>

// The helpers must melt into the unrolled loops; -O2 alone keeps some as calls.
#define SHA512_INLINE inline __attribute__((always_inline))

namespace sha512_steps {

using u32 = std::uint32_t;
using u64 = std::uint64_t;

SHA512_INLINE u32 load_be32(const unsigned char* p) {
  return u32{p[0]} << 24 | u32{p[1]} << 16 | u32{p[2]} << 8 | u32{p[3]};
}

// Ops gives: Word; pair(hi, lo); load(const Word*) and constant(const u64*);
// add, bit_xor, bit_and, bit_or; rotr<N> and shr<N>.
template <class Ops>
struct Steps {
  using Word = typename Ops::Word;

  // The group's first four bytes become the high half.
  static SHA512_INLINE Word load_big_endian(const unsigned char* p) {
    return Ops::pair(load_be32(p), load_be32(p + 4));
  }

  static SHA512_INLINE Word xor3(Word x, Word y, Word z) {
    return Ops::bit_xor(Ops::bit_xor(x, y), z);
  }
  // clang-format off
  static SHA512_INLINE Word big_sigma0(Word a)   { return xor3(rotr<28>(a), rotr<34>(a), rotr<39>(a)); }
  static SHA512_INLINE Word big_sigma1(Word e)   { return xor3(rotr<14>(e), rotr<18>(e), rotr<41>(e)); }
  static SHA512_INLINE Word small_sigma0(Word x) { return xor3(rotr<1>(x),  rotr<8>(x),  shr<7>(x)); }
  static SHA512_INLINE Word small_sigma1(Word x) { return xor3(rotr<19>(x), rotr<61>(x), shr<6>(x)); }
  // clang-format on
  static SHA512_INLINE Word ch(Word e, Word f, Word g) {
    return Ops::bit_xor(g, Ops::bit_and(e, Ops::bit_xor(f, g)));
  }
  static SHA512_INLINE Word maj(Word a, Word b, Word c) {
    return Ops::bit_or(Ops::bit_and(a, Ops::bit_or(b, c)), Ops::bit_and(b, c));
  }

  static SHA512_INLINE void schedule(Word* w, int t) {
    w[t] = Ops::add(Ops::add(small_sigma1(w[t - 2]), w[t - 7]),
                    Ops::add(small_sigma0(w[t - 15]), w[t - 16]));
  }

  // One round on the window v[0..7] = a..h; the next round's window starts at
  // v[-1]: the new a goes below, the new e over d. h + K + W comes first: it
  // is known rounds ahead, which keeps it off the chain from e to the next e.
  static SHA512_INLINE void round(Word* v, const u64* k, const Word* w) {
    Word const hkw = Ops::add(Ops::add(v[7], Ops::constant(k)), Ops::load(w));
    Word const t1 = Ops::add(Ops::add(big_sigma1(v[4]), ch(v[4], v[5], v[6])), hkw);
    Word const t2 = Ops::add(big_sigma0(v[0]), maj(v[0], v[1], v[2]));
    v[3] = Ops::add(v[3], t1);
    v[-1] = Ops::add(t1, t2);
  }

 private:
  template <unsigned N>
  static SHA512_INLINE Word rotr(Word x) {
    return Ops::template rotr<N>(x);
  }
  template <unsigned N>
  static SHA512_INLINE Word shr(Word x) {
    return Ops::template shr<N>(x);
  }
};

// The last step: a to h added into the chaining words, in plain 64-bit
// arithmetic (add/adc pairs on i686).
SHA512_INLINE void add_to_chaining_words(u64* chaining_words, const u64* sums) {
  for (int i = 0; i < 8; ++i) chaining_words[i] += sums[i];
}

}  // namespace sha512_steps
