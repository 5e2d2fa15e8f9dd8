// The mask's system values on Windows: the hardware profile and the tick.
#include <cstring>

#include "platform/win32.h"
#include "seed/seed_mask.h"

SeedMask win32_seed_mask() {
  SeedMask mask{};
  HW_PROFILE_INFOA profile;
  std::memset(&profile, 0, sizeof profile);
  if (GetCurrentHwProfileA(&profile))
    identity_words_from_guid(profile.szHwProfileGuid, mask.identity);
  mask.tick = GetTickCount();
  return mask;
}
