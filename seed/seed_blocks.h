// The source's sampled blocks, as the builder reaches them: a read of 1024
// bytes, then a forward seek of the stride, 39 times from the start.
#pragma once

#include <cstddef>
#include <cstdint>

#include "seed/seed_file_io.h"

// A file opened for reading, closed on every way out.
class OpenSource {
 public:
  explicit OpenSource(seed_file_io::Handle handle) : handle_(handle) {}
  ~OpenSource() { seed_file_io::close(handle_); }
  OpenSource(const OpenSource&) = delete;
  OpenSource& operator=(const OpenSource&) = delete;
  seed_file_io::Handle handle() const { return handle_; }

 private:
  seed_file_io::Handle handle_;
};

// Reads until `size` bytes or the end; `got` may then be short.
int read_block(seed_file_io::Handle file, unsigned char* buffer, std::size_t size,
               std::size_t& got);

// Whether a regular destination that another identity names is plainly the
// source seen through a second view (a FUSE mirror shows it under another
// device and inode): the source's `size` and the same bytes at every sampled
// block. The source is read from its start and left there; nothing is written.
bool shows_the_source(seed_file_io::Handle source, std::int64_t size, std::int64_t stride,
                      const seed_file_io::Destination& destination);
