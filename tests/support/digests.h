// Helpers shared by the seed tests: hex text, the usual digest, the hasher's fields.
#pragma once

#include <cstdint>
#include <string>

#include "seed/sha512/sha512.h"
#include "tests/support/files.h"

std::string hex_of(const unsigned char* data, std::size_t size);
inline std::string hex_of(const Bytes& bytes) { return hex_of(bytes.data(), bytes.size()); }
Bytes bytes_of_hex(const std::string& hex);

// The usual SHA-512 of `data`, most significant byte of H0 first.
Bytes usual_digest(const unsigned char* data, std::size_t size);

// Exposes the hasher's fields to the tests.
class HasherProbe : public Sha512Hasher {
 public:
  using Sha512Hasher::bit_count;
  using Sha512Hasher::block_fill;
  using Sha512Hasher::chaining_words;
  using Sha512Hasher::Sha512Hasher;
  using Sha512Hasher::use_mmx;
};
