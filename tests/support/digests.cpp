#include "tests/support/digests.h"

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
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

Bytes usual_digest(const unsigned char* data, std::size_t size) {
  Sha512Hasher hasher(Sha512Hasher::Transform::portable);
  hasher.update(data, static_cast<std::uint32_t>(size));
  hasher.finish();
  return bytes_of_hex(hasher.hex_digest());
}
