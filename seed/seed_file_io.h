// The builder's file work: the calls each platform answers with its own
// system calls (seed_file_io_posix.cpp, seed_file_io_win32.cpp). The builder
// orders the work, names the temporary and makes the refusals that rest on
// what a call reports; a platform file makes each call hold on its system and
// its storage, tries again where they may fail for a moment, and refuses some
// destinations itself, as its calls find them. A call that reports an error
// gives an errno, 0 for none, so that the callers' messages read the same on
// both. What a replace keeps and refuses, as a whole, is docs/replace.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace seed_file_io {

// A file descriptor or a HANDLE.
using Handle = std::intptr_t;

// An open file or folder, closed when its owner goes: moved, never copied.
class File {
 public:
  File() = default;
  explicit File(Handle handle) : handle_(handle) {}
  ~File() { reset(); }
  File(File&& other) noexcept : handle_(other.handle_) { other.handle_ = closed; }
  File& operator=(File&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = other.handle_;
      other.handle_ = closed;
    }
    return *this;
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  Handle get() const { return handle_; }
  // Gives the handle up: for a close whose error counts.
  Handle release() {
    Handle const handle = handle_;
    handle_ = closed;
    return handle;
  }
  bool is_open() const { return handle_ != closed; }

 private:
  // -1: no descriptor, and INVALID_HANDLE_VALUE.
  static constexpr Handle closed = -1;
  static void close(Handle handle);  // the platform's
  void reset() {
    if (is_open()) close(handle_);
    handle_ = closed;
  }
  Handle handle_ = closed;
};

// Which file a name leads to: device and inode, or volume serial and file index.
struct FileId {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  bool operator==(const FileId& other) const {
    return volume == other.volume && index == other.index;
  }
  // Storage that has no number to give says 0 (Wine's drive Z: for the
  // volume, some FUSE file systems for the inode): no identity.
  bool known() const { return volume != 0 && index != 0; }
};

enum class SourceKind { regular, folder, not_regular };

// Opens without waiting for the writer of a pipe. On 0, `kind` says what the
// path names, and only a regular file is left open in `source`, its `id`
// set; on an error none of them is set.
int open_source(const char* path, File& source, SourceKind& kind, FileId& id);
// Seeks to the end and back to the start.
int measure(const File& source, std::int64_t& size);
// One read: `got` is 0 at the end.
int read_some(const File& source, unsigned char* buffer, std::size_t size, std::size_t& got);
int skip(const File& source, std::int64_t count);

enum class DestinationKind { absent, regular, folder, not_regular };

// What the walk saw of a regular destination that a later check needs: on
// Windows its attributes, by which check_writable refuses a read-only file.
// What the replacement takes on, `commit` reads again from the file then at
// the name.
#ifdef _WIN32
struct Kept {
  std::uint32_t attributes = 0;
};
#else
struct Kept {};
#endif

// What the rules of a shared folder (sticky, and others than its owner may
// write it, such as /tmp) are decided on. Only POSIX finds these.
struct SharedFolder {
  bool is_shared = false;      // the destination's folder is such a folder
  bool foreign_link = false;   // the walk stopped at another user's link in such a folder
  bool foreign_entry = false;  // the file is neither the caller's nor the folder owner's
  std::uint64_t links = 1;     // the file's names
};

// The folder's own flags: no rename or removal in it. Only POSIX finds these.
struct FolderFlags {
  bool append_only = false;
  bool immutable = false;
};

// Where the records finally go, links followed, and the facts that the
// builder's refusals are made of.
struct Destination {
  // The file to replace or create: on POSIX its name in `folder_file`, on
  // Windows its full path, by which every call finds it again.
  std::string path;
  // What the temporary's name starts with: the part of `path` up to its
  // name, or "" where names go by `folder_file`.
  std::string folder;
  File folder_file{};                              // POSIX: the folder the walk ended in
  DestinationKind kind = DestinationKind::absent;  // of the file reached
  FileId id{};                                     // of a regular destination
  Kept kept{};                                     // of a regular destination
  // Only POSIX finds these; elsewhere they keep their values here.
  bool unnamed = false;  // a link reaches a file that no name of its text leads to
  SharedFolder shared{};
  FolderFlags flags{};
};

// Follows links and says what is at the end. On POSIX it walks the path one
// part at a time from a folder descriptor, as the kernel would, and stops at
// another user's link in a shared folder (the kernel's protected_symlinks
// rule, whatever the system sets); its folder stays open in `folder_file`.
int resolve_destination(const char* path, Destination& destination);
// Opens a regular destination for reading: on POSIX by the name the walk
// ended in, on Windows by its path again; ENOENT where that leads to another
// file than the one found.
int open_destination(const Destination& destination, File& file);
// Why the caller may not write a regular destination, or 0. POSIX asks the
// kernel's access check, Windows opens the file by its path; a file that
// another program holds open is no reason (the move waits for it).
int check_writable(const Destination& destination);
// The longest path beside the destination that the file calls accept, in
// bytes (`folder` included).
std::size_t path_limit();
std::uint32_t process_number();

// A file without a name in the destination's folder, which goes with its
// handle; EOPNOTSUPP where the system or the file system makes none (always
// on Windows).
int create_unnamed(const Destination& destination, File& file);
// A new file of the name `path` beside the destination; EEXIST when the name
// is taken, whatever is at it, which is never followed. On POSIX its mode is
// 0600 at most from the start, so it is never open to others; on Windows it
// goes with its handle until `replace`, and no other handle may read or
// write it meanwhile.
int create_named(const Destination& destination, const std::string& path, File& file);
// Gives the unnamed `file` the name `path` beside the destination; EEXIST
// when it is taken.
int name_unnamed(const File& file, const Destination& destination, const std::string& path);
// One write: `written` may be short.
int write_some(const File& file, const unsigned char* data, std::size_t size, std::size_t& written);
// What commit found, for the builder's rules: the mode it gave the file
// (the 0600 of its creation where a fresh file showed more) and the mode the
// file has after it, both 0 where the platform has no modes, since a storage
// may take a chmod and ignore it; and whether the step that failed was
// setting the replaced file's access ACL, or removing an inherited one.
struct Committed {
  std::uint32_t mode_given = 0;
  std::uint32_t mode_found = 0;
  bool acl_failed = false;
};
// Takes on what the replaced file carries (its mode, owner, group and access
// ACL, or the lack of one, on POSIX, all from one reopen of the file at the
// name; its attributes, creation time and a private DACL, read by its path,
// on Windows; or 0600 for a new seed on POSIX) and flushes to the disk.
int commit(const File& file, const Destination& destination, Committed& committed);
// Puts the temporary, named `path`, in the destination's place in one
// rename, writing through. `file` is closed first, and an error its close
// reports is this call's, before anything is renamed. EBUSY: other programs
// kept the destination open for longer than a short wait (Windows only).
int replace(File file, const std::string& path, const Destination& destination);
// Removes a temporary that was not put in place. It is emptied first (through
// `file` while it is open, else by `path`), so that a removal that fails
// leaves no record; 0, or why the removal failed. An unnamed one (`path`
// empty) goes with `file`.
int remove(const Destination& destination, const std::string& path, File file);
// How many names the open `file` has: 0 once it has lost its last.
int name_count(const File& file, std::uint64_t& names);

}  // namespace seed_file_io
