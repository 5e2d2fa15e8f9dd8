// What the builder's tests share across their platform files, and the
// record's tests with them: the source bytes, the masks, a record's words and
// a folder of its own for each test.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "seed/seed_builder.h"
#include "tests/support/digests.h"
#include "tests/support/scratch_folder.h"

// Every byte of the source depends on its offset, so a block read from the
// wrong place gives another digest.
Bytes source_of_size(std::int64_t size);

inline SeedMask zero_mask() { return SeedMask{}; }

// The 32-bit word at `offset`, low byte first, as a record holds its words.
inline std::uint32_t word_at(const Bytes& bytes, std::size_t offset) {
  return std::uint32_t{bytes[offset]} | std::uint32_t{bytes[offset + 1]} << 8 |
         std::uint32_t{bytes[offset + 2]} << 16 | std::uint32_t{bytes[offset + 3]} << 24;
}

class SeedFileTest : public ScratchFolderTest {
 protected:
  SeedResult build(const std::string& source, const std::string& destination,
                   const SeedMask& mask) {
    return build_seed_file(hasher_, source.c_str(), destination.c_str(), mask);
  }

  struct Refusal {
    const char* what;
    std::string destination;  // relative to the folder unless absolute
    SeedOutcome outcome;
    const char* source = "source";
  };
  // Builds each case from the folder's 39936-byte "source": nothing is
  // written, the folder stays as it was and the source keeps its bytes.
  void expect_refused(const std::vector<Refusal>& cases);

  Sha512Hasher hasher_;
};

// A folder whose files the builder cannot tell from those of `here` by
// their ids alone, as it cannot tell a second view of one: one on another
// device (POSIX), or on Wine's drive Z:, which numbers no volume.
std::string second_view_folder(const ScratchFolder& here);
// Moves the stream to a 64-bit offset, with the platform's own call.
int seek_to(std::FILE* file, std::int64_t offset);
// Gives `path` the modification time of `like`, `later` of the platform's
// finest units after it (nanoseconds; 100 ns on Windows).
void set_modified_time(const std::string& path, const std::string& like, std::int64_t later);
