// The two system values that mask a build, one source per platform: the
// identity words (from a GUID's text) and the millisecond tick.
#pragma once

#include "seed/seed_record.h"

// The hardware profile's GUID (GetCurrentHwProfileA) and GetTickCount, read
// now; identity words 0 when the profile cannot be read. The tray program
// reads these on every platform (the host's through the stand-in), zav-seed
// on Windows.
SeedMask win32_seed_mask();

// /etc/machine-id in the GUID's text form and the milliseconds since boot,
// read now; identity words 0 when the machine id cannot be read.
SeedMask posix_seed_mask();

// This platform's own values: seed/CMakeLists.txt builds one mask source
// into zav_seed and names its function in ZAV_SEED_MASK.
inline SeedMask current_seed_mask() { return ZAV_SEED_MASK(); }
