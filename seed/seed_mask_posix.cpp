// The mask's system values on Linux: the machine id, written as Windows
// writes a GUID, and the milliseconds since boot, as GetTickCount counts them.
#include <time.h>

#include <cstdint>
#include <cstdio>

#include "seed/seed_mask.h"

namespace {

// "{8-4-4-4-12}" in upper case from the 32 hex digits of /etc/machine-id.
bool machine_id_guid(char guid[39]) {
  std::FILE* f = std::fopen("/etc/machine-id", "r");
  if (f == nullptr) return false;
  char line[64] = {};
  bool const read = std::fgets(line, sizeof line, f) != nullptr;
  std::fclose(f);
  if (!read) return false;
  int at = 0;
  guid[at++] = '{';
  for (int i = 0; i < 32; ++i) {
    char const c = line[i];
    bool const digit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!digit) return false;
    if (i == 8 || i == 12 || i == 16 || i == 20) guid[at++] = '-';
    guid[at++] = (c >= 'a' && c <= 'f') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  guid[at++] = '}';
  guid[at] = '\0';
  return true;
}

}  // namespace

SeedMask posix_seed_mask() {
  SeedMask mask{};
  char guid[39];
  if (machine_id_guid(guid)) identity_words_from_guid(guid, mask.identity);
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  std::uint64_t const ms = std::uint64_t(now.tv_sec) * 1000 + std::uint64_t(now.tv_nsec) / 1000000;
  mask.tick = static_cast<std::uint32_t>(ms);  // wraps at 32 bits, as Windows' does after 49.7 days
  return mask;
}
