// The builder's file work, one implementation per platform (seed_io_posix.cpp,
// seed_io_win32.cpp). Every call that can fail returns 0 or an errno, so that
// the callers' messages read the same on both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace seed_io {

// A file descriptor or a HANDLE.
using Handle = std::intptr_t;

enum class SourceKind { regular, folder, not_regular };

// Opens without waiting for the writer of a pipe; `kind` is set whenever the
// path names something, and only a regular file stays open.
int open_source(const char* path, Handle& source, SourceKind& kind);
// Seeks to the end and back to the start.
int measure(Handle source, std::int64_t& size);
// Reads until `size` bytes or the end; `got` may then be short.
int read(Handle source, unsigned char* buffer, std::size_t size, std::size_t& got);
int skip(Handle source, std::int64_t count);
void close_source(Handle source);

// Where the records finally go: links followed, the destination's own
// settings to carry over.
struct Destination {
  std::string path;    // the file to replace or create
  std::string folder;  // the part of `path` up to its name, "" for the current folder
  bool exists = false;
  // What the replaced file had: its mode on POSIX, its attributes on Windows.
  std::uint32_t mode = 0;
  long long owner = -1, group = -1;  // POSIX only: ReplaceFileA keeps the security
};

// Follows links, and refuses a destination that could not be written in place.
int resolve_destination(const char* path, Destination& destination);
// The longest path the file calls accept, in bytes.
std::size_t path_limit();
std::uint32_t process_number();

// A file of that name only if none is there yet: EEXIST when it is taken.
int create_new(const std::string& path, Handle& file);
int write(Handle file, const unsigned char* data, std::size_t size);
// Takes on the destination's mode, owner and group (or 0600 for a new seed),
// flushes to the disk and closes, whatever fails.
int commit(Handle file, const Destination& destination);
// Puts the committed temporary in the destination's place, writing through.
int replace(const std::string& temporary, const Destination& destination);
// Closes, if still open, and removes the temporary.
void discard(Handle file, const std::string& temporary);

constexpr Handle no_handle = -1;

}  // namespace seed_io
