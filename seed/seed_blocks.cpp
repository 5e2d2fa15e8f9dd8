// Reading the sampled blocks, and telling the source from a second view of it.
#include "seed/seed_blocks.h"

#include <cstring>

#include "seed/seed_record.h"

int read_block(const seed_file_io::File& file, unsigned char* buffer, std::size_t size,
               std::size_t& got) {
  got = 0;
  while (got < size) {
    std::size_t n = 0;
    if (int const error = seed_file_io::read_some(file, buffer + got, size - got, n)) return error;
    if (n == 0) break;
    got += n;
  }
  return 0;
}

bool shows_the_source(const seed_file_io::File& source, std::int64_t size, std::int64_t stride,
                      const seed_file_io::Destination& destination) {
  // The length alone rules out nearly every other file, an old seed among
  // them, without opening it. No time counts: a view may round it to any
  // unit, or show none.
  if (destination.size != size) return false;
  seed_file_io::File other;
  if (seed_file_io::open_destination(destination, other) != 0) return false;

  unsigned char ours[seed_block_size];
  unsigned char theirs[seed_block_size];
  std::int64_t moved = 0;  // how far the source has gone, to go back
  bool same = true;
  for (int k = 0; k < seed_block_count && same; ++k) {
    std::size_t got = 0;
    std::size_t their_got = 0;
    same = read_block(source, ours, sizeof ours, got) == 0 &&
           read_block(other, theirs, sizeof theirs, their_got) == 0 && got == their_got &&
           std::memcmp(ours, theirs, got) == 0;
    moved += static_cast<std::int64_t>(got);
    if (same && seed_file_io::skip(source, stride) == 0) {
      moved += stride;
      same = seed_file_io::skip(other, stride) == 0;
    } else {
      same = false;
    }
  }
  seed_file_io::skip(source, -moved);
  return same;
}
