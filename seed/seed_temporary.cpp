#include "seed/seed_temporary.h"

#include <cerrno>
#include <cstdio>
#include <utility>

namespace {

char const prefix[] = ".zav-";
char const suffix[] = ".tmp";
std::size_t const digits_in_full = 8;
// A short name has few spellings: try enough of them.
std::uint32_t const attempts = 64;

std::uint32_t mixed(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352du;
  x ^= x >> 15;
  x *= 0x846ca68bu;
  return x ^ x >> 16;
}

// Its own, short, and no longer than the room that the path limit leaves.
std::string name_of(std::size_t room, std::uint32_t value) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%08lx", static_cast<unsigned long>(value));
  std::string name = std::string(prefix) + digits + suffix;
  if (room >= name.size()) return name;
  return std::string(digits, room < digits_in_full ? room : digits_in_full);
}

}  // namespace

TemporaryNames::TemporaryNames(std::string folder, std::size_t path_limit, std::uint32_t salt,
                               std::uint32_t process)
    : folder_(std::move(folder)), path_limit_(path_limit), seed_(salt ^ mixed(process)) {}

int TemporaryNames::take(const std::function<int(const std::string& path)>& make,
                         std::string& path) const {
  if (folder_.size() >= path_limit_) return ENAMETOOLONG;
  for (std::uint32_t attempt = 0; attempt < attempts; ++attempt) {
    std::string const candidate =
        folder_ + name_of(path_limit_ - folder_.size(), mixed(seed_ + attempt));
    int const error = make(candidate);
    if (error == EEXIST) continue;
    if (error == 0) path = candidate;
    return error;
  }
  return EEXIST;
}
