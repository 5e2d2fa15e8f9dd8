#include "tests/seed/test_support.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>

#include "seed/seed_builder.h"

std::string hex_of(const unsigned char* data, std::size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
  return out;
}

Bytes bytes_of_hex(const std::string& hex) {
  Bytes out;
  // An odd last digit is dropped; a pair that does not start with a hex digit makes stoi throw.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

Bytes read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path.string();
}

Bytes usual_digest(const unsigned char* data, std::size_t size) {
  Sha512Hasher hasher(Sha512Hasher::Transform::portable);
  hasher.update(data, static_cast<std::uint32_t>(size));
  hasher.finish();
  return bytes_of_hex(hasher.hex_digest());
}

void TempDirTest::SetUp() {
  std::random_device seed;
  auto const* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string("zav-") + info->test_suite_name() + "-" + std::to_string(seed());
  std::replace(name.begin(), name.end(), '/', '_');
  dir_ = std::filesystem::temp_directory_path() / name;
  std::filesystem::remove_all(dir_);
  ASSERT_TRUE(std::filesystem::create_directory(dir_)) << dir_.string();
}

void TempDirTest::TearDown() {
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

std::vector<std::string> TempDirTest::entries() const {
  std::vector<std::string> names;
  for (auto const& entry : std::filesystem::directory_iterator(dir_)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}
