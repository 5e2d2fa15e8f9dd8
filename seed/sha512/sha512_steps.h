// The steps of a block transform: the load, the functions of the standard, a
// schedule word, a round on the sliding window and the final add. A transform
// supplies its word type and operations: the portable one takes every step
// from here, on 32-bit halves or the build's own 64-bit word; the MMX one takes
// the load and the final add, and its assembly rounds form their sums in the
// order `round` gives.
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

  // W[t] from the words before it; w2 is W[t-2], handed over in a register
  // so that the chain from one word to the word after next never waits for
  // a store to reach a load. The three older terms are summed first, off
  // that chain.
  static SHA512_INLINE Word schedule(Word* w, int t, Word w2) {
    Word const older = Ops::add(w[t - 7], Ops::add(small_sigma0(w[t - 15]), w[t - 16]));
    Word const word = Ops::add(older, small_sigma1(w2));
    w[t] = word;
    return word;
  }

  // One round on the window v[0..7] = a..h; the next round's window starts at
  // v[-1]: the new a goes below, the new e over d. The caller keeps a and e in
  // registers as well, since the next round starts from them at once.
  //
  // The sums are ordered for short chains: h + K + W is known rounds ahead;
  // Ch(e, f, g) is ready a few steps after e, Σ1(e) later, so T1 takes Ch
  // first and Σ1 last; T1 + T2 takes Maj before Σ0 the same way.
  static SHA512_INLINE void round(Word* v, Word& a, Word& e, const u64* k, const Word* w) {
    Word const hkw = Ops::add(Ops::add(v[7], Ops::constant(k)), Ops::load(w));
    Word const t1 = Ops::add(Ops::add(hkw, ch(e, v[5], v[6])), big_sigma1(e));
    Word const next_e = Ops::add(t1, v[3]);
    Word const next_a = Ops::add(Ops::add(t1, maj(a, v[1], v[2])), big_sigma0(a));
    v[3] = next_e;
    v[-1] = next_a;
    a = next_a;
    e = next_e;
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
