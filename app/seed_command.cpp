// The menu command's builder and the message boxes it shows.
#include "app/seed_command.h"

#include <string>

#include "app/seed_messages.h"
#include "app/shown_text.h"
#include "platform/win32.h"
#include "seed/seed_builder.h"
#include "seed/seed_mask.h"

void create_seed_file(const char* source_path, const char* destination_path) {
  SeedResult const result =
      build_seed_file(seed_hasher, source_path, destination_path, win32_seed_mask());
  switch (result.outcome) {
    case SeedOutcome::written:
      break;
    case SeedOutcome::source_too_small:
      show_error_box(nullptr, seed_too_small_text);
      break;
    case SeedOutcome::source_unreadable:
    case SeedOutcome::source_not_regular:
      show_error_box(nullptr, std::string(seed_source_unreadable_text) + "\n", source_path);
      break;
    case SeedOutcome::destination_unwritable:
    case SeedOutcome::no_temporary_name:
    case SeedOutcome::destination_not_regular:
    case SeedOutcome::same_file:
      show_error_box(nullptr, std::string(seed_destination_unwritable_text) + "\n",
                     destination_path);
      break;
  }
}
