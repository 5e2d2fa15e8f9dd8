// This platform's mask values: the identity words spell the start of a GUID
// as Windows writes it, and the tick is the system's millisecond count.
#include "seed/seed_mask.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#ifdef _WIN32
#include "platform/win32.h"
#else
#include <time.h>
#endif

namespace {

std::string text_of(const std::uint32_t identity[8]) {
  std::string text;
  for (int m = 0; m < 8; ++m) {
    for (int b = 0; b < 4; ++b) text += static_cast<char>(identity[m] >> (8 * b) & 0xFF);
  }
  return text;
}

std::uint32_t system_tick() {
#ifdef _WIN32
  return GetTickCount();
#else
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return static_cast<std::uint32_t>(std::uint64_t(now.tv_sec) * 1000 +
                                    std::uint64_t(now.tv_nsec) / 1000000);
#endif
}

// "{8-4-4-4-" and the first 12 of the last group: 32 characters.
TEST(SeedMask, IdentityWordsSpellTheGuidsFirst32Characters) {
  std::string const text = text_of(current_seed_mask().identity);
  ASSERT_EQ(text.size(), 32u);
  EXPECT_EQ(text[0], '{') << text;
  for (std::size_t i = 1; i < 32; ++i) {
    char const c = text[i];
    bool const dash = i == 9 || i == 14 || i == 19 || i == 24;
    EXPECT_TRUE(dash ? c == '-' : ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) << text;
  }
#ifndef _WIN32
  // On Linux the digits are the machine id's, in upper case.
  std::string id;
  std::ifstream("/etc/machine-id") >> id;
  ASSERT_GE(id.size(), 27u);
  std::string digits;
  for (char const c : text.substr(1)) {
    if (c != '-') digits += static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
  }
  EXPECT_EQ(digits, id.substr(0, digits.size()));
#endif
}

TEST(SeedMask, TickIsTheSystemsMillisecondCount) {
  std::uint32_t const before = system_tick();
  std::uint32_t const tick = current_seed_mask().tick;
  std::uint32_t const after = system_tick();
  // Unsigned differences, so that a wrap between the reads counts right.
  EXPECT_LE(static_cast<std::uint32_t>(tick - before), static_cast<std::uint32_t>(after - before));
}

}  // namespace
