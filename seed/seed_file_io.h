// The builder's file work, one implementation per platform (seed_file_io_posix.cpp,
// seed_file_io_win32.cpp). Every call that can fail returns 0 or an errno, so that
// the callers' messages read the same on both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace seed_file_io {

// A file descriptor or a HANDLE.
using Handle = std::intptr_t;

// Which file a name leads to: device and inode, or volume serial and file index.
struct FileId {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  bool operator==(const FileId& other) const {
    return volume == other.volume && index == other.index;
  }
};

enum class SourceKind { regular, folder, not_regular };

// Opens without waiting for the writer of a pipe; `kind` is set whenever the
// path names something, and only a regular file stays open, its `id` set.
int open_source(const char* path, Handle& source, SourceKind& kind, FileId& id);
// Seeks to the end and back to the start.
int measure(Handle source, std::int64_t& size);
// Reads until `size` bytes or the end; `got` may then be short.
int read(Handle source, unsigned char* buffer, std::size_t size, std::size_t& got);
int skip(Handle source, std::int64_t count);
void close_source(Handle source);

enum class DestinationKind { absent, regular, not_regular };

// Where the records finally go: links followed, the destination's own
// settings to carry over.
struct Destination {
  std::string path;    // the file to replace or create
  std::string folder;  // the part of `path` up to its name, "" for the current folder
  DestinationKind kind = DestinationKind::absent;
  FileId id{};  // of a regular destination
  // What the replaced file had: its mode on POSIX, its attributes on Windows.
  std::uint32_t mode = 0;
  long long owner = -1, group = -1;  // POSIX only
};

// Follows links and says what is at the end; a folder is refused. In a
// sticky folder that others may write, only the caller's and the folder
// owner's links and files count: any other is refused with EACCES.
int resolve_destination(const char* path, Destination& destination);
// Refuses a regular destination exactly when writing it in place would be.
int check_writable(const Destination& destination);
// The longest path the file calls accept, in bytes.
std::size_t path_limit();
std::uint32_t process_number();

// The temporary's full name is temporary_prefix, 8 lowercase hex digits and
// temporary_suffix; near the path limit it is shortened to fewer hex digits.
// No build ever removes another's temporary: a killed build may leave its own.
constexpr char temporary_prefix[] = ".zav-";
constexpr char temporary_suffix[] = ".tmp";
constexpr std::size_t temporary_digits = 8;

// Returned where the system cannot make a file without a name.
constexpr int no_unnamed_files = -1;

// A file with no name yet in the destination's folder, gone with its handle;
// no_unnamed_files where that cannot be.
int create_unnamed(const Destination& destination, Handle& file);
// Gives the unnamed file its name: EEXIST when it is taken.
int name_unnamed(Handle file, const std::string& path);
// A file of that name only if none is there yet: EEXIST when it is taken.
// Where the system can, it goes away with its handle until `replace`.
int create_new(const std::string& path, Handle& file);
int write(Handle file, const unsigned char* data, std::size_t size);
// Takes on what the replaced file carries (its mode, owner, group and access
// ACL on POSIX; or 0600 for a new seed there)
// and flushes to the disk; the file stays open.
int commit(Handle file, const Destination& destination);
// Puts the named temporary in the destination's place in one rename, writing
// through, and closes it. EBUSY: other programs kept the destination open
// for longer than a short wait (Windows only).
int replace(Handle file, const std::string& temporary, const Destination& destination);
// Closes, if still open, and removes the temporary, if named.
void discard(Handle file, const std::string& temporary);

constexpr Handle no_handle = -1;

}  // namespace seed_file_io
