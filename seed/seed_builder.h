// The seed-file builder: samples 39 blocks of a source file, hashes and masks
// each into its record, and puts the records in the destination's place.
#pragma once

#include <cstdint>
#include <string>

#include "seed/seed_record.h"
#include "seed/sha512/sha512.h"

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

// The rule by which a destination was refused where no call failed: the
// builder's own, which the kernel would apply as well (or could not here).
enum class SeedRule {
  none,
  foreign_link,        // another user's link in a shared folder
  foreign_file,        // another user's file in a shared folder
  second_name,         // a file with a second name in a shared folder
  unnamed_file,        // a link that leads to a file no name here leads to
  append_only_folder,  // no rename or removal in the folder
  immutable_folder,
  acl_not_kept,     // the replaced file's access ACL cannot be set on its storage
  unreadable_view,  // another view of a file that may be the source, which cannot be read to tell
};

struct SeedResult {
  SeedOutcome outcome = SeedOutcome::written;
  int error_number = 0;           // errno of the failed call, 0 when none applies
  std::int64_t source_size = -1;  // as measured, from then on; -1 before or when it cannot be
  SeedRule rule = SeedRule::none;
  // A temporary that could not be removed, emptied first: its name as the
  // file calls took it (beside the destination on POSIX, its full path on
  // Windows); empty when none is left.
  std::string left_temporary;
  // The mode the written seed has where its storage did not keep the one
  // given (POSIX); -1 when it did.
  std::int64_t mode_found = -1;
};

// Builds the seed file. The destination is replaced only once all its bytes
// are safely written; on any failure it stays as it was.
SeedResult build_seed_file(Sha512Hasher& hasher, const char* source_path,
                           const char* destination_path, const SeedMask& mask);
