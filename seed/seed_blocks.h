// The source's sampled blocks, as the builder reaches them: a read of 1024
// bytes, then a forward seek of the stride, 39 times from the start.
#pragma once

#include <cstddef>
#include <cstdint>

#include "seed/seed_file_io.h"

// Reads until `size` bytes or the end; `got` may then be short.
int read_block(const seed_file_io::File& file, unsigned char* buffer, std::size_t size,
               std::size_t& got);
