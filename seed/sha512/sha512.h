// SHA-512 as FIPS 180-2 defines it, fed incrementally, with two block
// transforms: the portable one, and MMX where the build holds it. Left to
// choose, a 32-bit build asks the processor once; a 64-bit build always takes
// the portable one, which outruns MMX there.
#pragma once

#include <cstdint>
#include <string>

class Sha512Hasher {
 public:
  // Which block transform to use; `automatic` asks the processor.
  enum class Transform { automatic, portable, mmx };

  Sha512Hasher();
  explicit Sha512Hasher(Transform choice);
  virtual ~Sha512Hasher();

  virtual void reset();
  virtual void update(const void* data, std::uint32_t length);
  virtual void finish();
  virtual std::string hex_digest() const;
  // H0..H7 as native words: on x86 each least significant byte first.
  virtual const std::uint64_t* state_words() const;

  bool uses_mmx() const { return use_mmx != 0; }
  // Whether this build holds the MMX transform and the processor runs it.
  static bool mmx_available();

 protected:
  std::int32_t use_mmx;
  std::uint64_t chaining_words[8];
  std::uint64_t bit_count[2];  // low half, then high half
  unsigned char block[128];
  std::uint32_t block_fill;

 private:
  void transform();
  void transform_portable();
  void transform_mmx();
  static std::uint64_t byte_swap64(std::uint64_t value);
};
