// The source's sampled blocks, as the builder reaches them: a read of 1024
// bytes, then a forward seek of the stride, 39 times from the start.
#pragma once

#include <cstddef>
#include <cstdint>

#include "seed/seed_file_io.h"

// Reads until `size` bytes or the end; `got` may then be short.
int read_block(const seed_file_io::File& file, unsigned char* buffer, std::size_t size,
               std::size_t& got);

// Whether a regular destination that another identity names is plainly the
// source seen through a second view (a FUSE mirror shows it under another
// device and inode): the source's `size` and the same bytes at every sampled
// block. The source is read from its start and left there; nothing is written.
bool shows_the_source(const seed_file_io::File& source, std::int64_t size, std::int64_t stride,
                      const seed_file_io::Destination& destination);
