#include "seed/seed_temporary.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

char const dot[] = ".";
char const word[] = "zav-";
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

// Its own, short, and no longer than the room that the path limit leaves:
// digits go first, then the suffix, then the word; the dot, which keeps it
// hidden, and one digit always stay. Empty when not even they fit.
std::string name_of(std::size_t room, std::uint32_t value) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%08lx", static_cast<unsigned long>(value));
  struct Form {
    const char* head;
    const char* tail;
  };
  for (Form const form : {Form{word, suffix}, Form{word, ""}, Form{"", ""}}) {
    std::size_t const fixed = std::strlen(dot) + std::strlen(form.head) + std::strlen(form.tail);
    if (room < fixed + 1) continue;
    std::size_t const count = std::min(room - fixed, digits_in_full);
    return std::string(dot) + form.head + std::string(digits, count) + form.tail;
  }
  return std::string();
}

}  // namespace

TemporaryNames::TemporaryNames(std::string folder, std::size_t path_limit, std::uint32_t salt,
                               std::uint32_t process)
    : folder_(std::move(folder)), path_limit_(path_limit), seed_(salt ^ mixed(process)) {}

int TemporaryNames::take(const std::function<int(const std::string& path)>& make,
                         std::string& path) const {
  std::size_t const room = folder_.size() < path_limit_ ? path_limit_ - folder_.size() : 0;
  for (std::uint32_t attempt = 0; attempt < attempts; ++attempt) {
    std::string const name = name_of(room, mixed(seed_ + attempt));
    if (name.empty()) return ENAMETOOLONG;
    std::string const candidate = folder_ + name;
    int const error = make(candidate);
    if (error == EEXIST) continue;
    if (error == 0) path = candidate;
    return error;
  }
  return EEXIST;
}
