// The seed-file builder: samples 39 blocks of a source file, hashes and masks
// each into its record, and puts the records in the destination's place.
#pragma once

#include <cstdint>

#include "seed/seed_record.h"
#include "seed/sha512.h"

enum class SeedOutcome {
  written,
  source_unreadable,        // cannot be opened, or a read failed
  source_not_regular,       // a pipe, device or socket: it cannot be measured and sampled
  source_too_small,         // below 39936 bytes, or its size cannot be measured
  destination_unwritable,   // the temporary file or the replacement failed
  no_temporary_name,        // every name tried for the temporary was taken (EEXIST)
  destination_not_regular,  // a device, pipe or socket (a device name on Windows): left alone
  same_file,                // the destination is the source itself, by whatever name
};

struct SeedResult {
  SeedOutcome outcome;
  int error_number;               // errno of the failed call, 0 when none applies
  std::int64_t source_size = -1;  // as measured, -1 before or when it cannot be
};

// Builds the seed file. The destination is replaced only once all its bytes
// are safely written; on any failure it stays as it was.
SeedResult build_seed_file(Sha512Hasher& hasher, const char* source_path,
                           const char* destination_path, const SeedMask& mask);
