// Helpers shared by the seed tests: hex text, files, a fresh folder per test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "seed/sha512.h"

using Bytes = std::vector<unsigned char>;

std::string hex_of(const unsigned char* data, std::size_t size);
inline std::string hex_of(const Bytes& bytes) { return hex_of(bytes.data(), bytes.size()); }
Bytes bytes_of_hex(const std::string& hex);

Bytes read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const Bytes& bytes);

// The usual SHA-512 of `data`, most significant byte of H0 first.
Bytes usual_digest(const unsigned char* data, std::size_t size);

// A folder of its own for each test, removed afterwards.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string path_of(const std::string& name) const { return (dir_ / name).string(); }
  // The names in the folder, sorted.
  std::vector<std::string> entries() const;

  std::filesystem::path dir_;
};

// Exposes the hasher's fields to the tests.
class HasherProbe : public Sha512Hasher {
 public:
  using Sha512Hasher::bit_count;
  using Sha512Hasher::block_fill;
  using Sha512Hasher::chaining_words;
  using Sha512Hasher::Sha512Hasher;
  using Sha512Hasher::use_mmx;
};
