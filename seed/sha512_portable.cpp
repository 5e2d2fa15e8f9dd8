// The block transform in plain 32-bit arithmetic: every 64-bit word is a pair
// of halves, sums are add/add-with-carry pairs, rotations are double-width
// shifts across the pair.
#include <cstdint>

#include "seed/sha512.h"
#include "seed/sha512_constants.h"

namespace {

struct Word {
  std::uint32_t hi, lo;
};

using u32 = std::uint32_t;
using u64 = std::uint64_t;

inline Word word_of(u64 v)                   { return {u32(v >> 32), u32(v)}; }
inline u64  value_of(Word x)                 { return u64{x.hi} << 32 | x.lo; }
inline Word add(Word x, Word y)              { u32 lo = x.lo + y.lo; return {x.hi + y.hi + (lo < x.lo), lo}; }
inline Word xor3(Word x, Word y, Word z)     { return {x.hi ^ y.hi ^ z.hi, x.lo ^ y.lo ^ z.lo}; }

// Rotation right by N, 0 < N < 64, N != 32; a rotation past 32 swaps the halves.
template <unsigned N>
inline Word rotr(Word x) {
  static_assert(N > 0 && N < 64 && N != 32, "rotation count");
  if constexpr (N > 32) {
    return rotr<N - 32>(Word{x.lo, x.hi});
  } else {
    return {x.hi >> N | x.lo << (32 - N), x.lo >> N | x.hi << (32 - N)};
  }
}

template <unsigned N>
inline Word shr(Word x) {
  static_assert(N > 0 && N < 32, "shift count");
  return {x.hi >> N, x.lo >> N | x.hi << (32 - N)};
}

inline Word big_sigma0(Word a)             { return xor3(rotr<28>(a), rotr<34>(a), rotr<39>(a)); }
inline Word big_sigma1(Word e)             { return xor3(rotr<14>(e), rotr<18>(e), rotr<41>(e)); }
inline Word small_sigma0(Word x)           { return xor3(rotr<1>(x), rotr<8>(x), shr<7>(x)); }
inline Word small_sigma1(Word x)           { return xor3(rotr<19>(x), rotr<61>(x), shr<6>(x)); }
inline Word ch(Word e, Word f, Word g)     { return {g.hi ^ (e.hi & (f.hi ^ g.hi)), g.lo ^ (e.lo & (f.lo ^ g.lo))}; }
inline Word maj(Word a, Word b, Word c)    { return {(a.hi & (b.hi | c.hi)) | (b.hi & c.hi), (a.lo & (b.lo | c.lo)) | (b.lo & c.lo)}; }

inline u32 load_be32(const unsigned char* p) {
  return u32{p[0]} << 24 | u32{p[1]} << 16 | u32{p[2]} << 8 | u32{p[3]};
}

inline void schedule(Word* w, int t) {
  w[t] = add(add(small_sigma1(w[t - 2]), w[t - 7]), add(small_sigma0(w[t - 15]), w[t - 16]));
}

// One round on the window v[0..7] = a..h; the window then starts at v[-1].
inline void round(Word* v, Word k, Word w) {
  Word const t1 = add(add(add(v[7], big_sigma1(v[4])), add(ch(v[4], v[5], v[6]), k)), w);
  Word const t2 = add(big_sigma0(v[0]), maj(v[0], v[1], v[2]));
  v[3] = add(v[3], t1);
  v[-1] = add(t1, t2);
}

}  // namespace

void Sha512Hasher::transform_portable() {
  Word w[80];
  Word v[88];

  for (int t = 0; t < 16; ++t) w[t] = {load_be32(block + 8 * t), load_be32(block + 8 * t + 4)};
  for (int t = 16; t < 80; t += 4) {
    schedule(w, t);
    schedule(w, t + 1);
    schedule(w, t + 2);
    schedule(w, t + 3);
  }

  for (int i = 0; i < 8; ++i) v[80 + i] = word_of(chaining_words[i]);
  Word* window = v + 80;
  for (int t = 0; t < 80; t += 5, window -= 5) {
    round(window, word_of(sha512_round_constants[t]), w[t]);
    round(window - 1, word_of(sha512_round_constants[t + 1]), w[t + 1]);
    round(window - 2, word_of(sha512_round_constants[t + 2]), w[t + 2]);
    round(window - 3, word_of(sha512_round_constants[t + 3]), w[t + 3]);
    round(window - 4, word_of(sha512_round_constants[t + 4]), w[t + 4]);
  }

  for (int i = 0; i < 8; ++i) chaining_words[i] = value_of(add(word_of(chaining_words[i]), v[i]));
}
