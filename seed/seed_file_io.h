// The builder's file work: the calls each platform answers with its own
// system calls (seed_file_io_posix.cpp, seed_file_io_win32.cpp). The platform
// files report what they find; the order of the work, every refusal and the
// loops are the builder's. Every call that can fail returns 0 or an errno, so
// that the callers' messages read the same on both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "seed/seed_temporary.h"

namespace seed_file_io {

// A file descriptor or a HANDLE.
using Handle = std::intptr_t;
constexpr Handle no_handle = -1;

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
// One read: `got` is 0 at the end.
int read_some(Handle source, unsigned char* buffer, std::size_t size, std::size_t& got);
int skip(Handle source, std::int64_t count);
void close(Handle file);

enum class DestinationKind { absent, regular, folder, not_regular };

// What a replaced file carries that the replacement takes on.
#ifdef _WIN32
struct Kept {
  std::uint32_t attributes = 0;
};
#else
struct Kept {
  std::uint32_t mode = 0;
  long long owner = -1, group = -1;
};
#endif

// Where the records finally go, links followed, and the facts that the
// builder's refusals are made of.
struct Destination {
  // The file to replace or create: on POSIX its name in `folder_handle`.
  std::string path;
  // What the temporary's name starts with: the part of `path` up to its
  // name, or "" where names go by `folder_handle`.
  std::string folder;
  Handle folder_handle = no_handle;                // POSIX: the folder the walk ended in
  DestinationKind kind = DestinationKind::absent;  // of the file reached
  FileId id{};                                     // of a regular destination
  Kept kept{};                                     // of a regular destination
  std::int64_t size = -1;                          // of a regular destination
  // Only POSIX finds these; elsewhere they keep their values here.
  bool foreign_link = false;   // the walk stopped at a link that it may not follow
  bool unnamed = false;        // a link reaches a file that no name of its text leads to
  bool shared_folder = false;  // the folder is sticky and others than its owner may write it
  bool foreign_entry = false;  // the file is neither the caller's nor the folder owner's
  std::uint64_t links = 1;     // the file's names
  // No rename or removal in the folder, seen by its flags.
  bool folder_append_only = false;
  bool folder_immutable = false;
};

// Follows links and says what is at the end. On POSIX it walks the path
// one part at a time from a folder descriptor, as the kernel would, and
// stops at another user's link in a sticky folder that others may write
// (the kernel's protected_symlinks rule, whatever the system sets).
int resolve_destination(const char* path, Destination& destination);
// Opens a regular destination for reading, by the name the walk ended in,
// never by its path again; ENOENT once it is no longer the file found.
int open_destination(const Destination& destination, Handle& file);
// Closes what `resolve_destination` opened.
void release(Destination& destination);
// Why writing a regular destination in place would fail, or 0: the
// builder refuses exactly then.
int check_writable(const Destination& destination);
// The longest path beside the destination that the file calls accept, in
// bytes (`folder` included).
std::size_t path_limit();
std::uint32_t process_number();

// The records' file in the destination's folder: unnamed where the system
// allows, else under the first of `names` that is free; where the system
// can, it goes away with its handle until `replace`. `path` stays "" while
// it has no name.
int create_temporary(const Destination& destination, const TemporaryNames& names, Handle& file,
                     std::string& path);
// One write: `written` may be short.
int write_some(Handle file, const unsigned char* data, std::size_t size, std::size_t& written);
// Takes on what the replaced file carries (its mode, owner, group and access
// ACL, or the lack of one, on POSIX; or 0600 for a new seed there) and
// flushes to the disk; the file stays open.
int commit(Handle file, const Destination& destination);
// Gives an unnamed temporary the first free one of `names`, then puts it in
// the destination's place in one rename, writing through, and closes it.
// EBUSY: other programs kept the destination open for longer than a short
// wait (Windows only).
int replace(Handle file, const TemporaryNames& names, std::string& path,
            const Destination& destination);
// Removes a temporary that was not put in place.
void remove(const Destination& destination, const std::string& path);

}  // namespace seed_file_io
