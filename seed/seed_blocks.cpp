// Reading the sampled blocks.
#include "seed/seed_blocks.h"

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
