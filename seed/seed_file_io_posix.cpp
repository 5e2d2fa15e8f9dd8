// The builder's file work on POSIX systems.
// 64-bit off_t on 32-bit hosts too; the C library defines the name.
#define _FILE_OFFSET_BITS 64  // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#ifdef __linux__
#include <sys/xattr.h>
#endif
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>
#include <vector>

#include "seed/seed_file_io.h"

namespace seed_file_io {

namespace {

int fd_of(const File& file) { return static_cast<int>(file.get()); }

// The most links one walk follows before it fails with ELOOP: Linux's own
// limit, so that the walk gives up where the kernel would.
constexpr int max_links = 40;

FileId id_of(const struct stat& status) {
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

DestinationKind kind_of(const struct stat& status) {
  if (S_ISREG(status.st_mode)) return DestinationKind::regular;
  return S_ISDIR(status.st_mode) ? DestinationKind::folder : DestinationKind::not_regular;
}

// A sticky folder that others than its owner may write, such as /tmp: there
// only the caller's and the folder owner's entries count.
bool shared(const struct stat& folder) {
  return (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

bool foreign(const struct stat& folder, const struct stat& entry) {
  return entry.st_uid != ::geteuid() && entry.st_uid != folder.st_uid;
}

// A FUSE file system may say ENOENT, for a moment, of a name that another
// process has just renamed a file onto; looked up again, it leads to that
// file. A call by the name of a file just seen is made again a few times.
constexpr int missing_tries = 10;
timespec const missing_pause{0, 1000000};  // 1 ms

template <typename Call>
int by_name_seen(Call call) {
  for (int attempt = 1;; ++attempt) {
    int const error = call();
    if (error != ENOENT || attempt == missing_tries) return error;
    ::nanosleep(&missing_pause, nullptr);
  }
}

// One read or write, made again while a signal interrupts it.
template <typename Call>
int uninterrupted(Call call, std::size_t& done) {
  ssize_t n = 0;
  do {
    n = call();
  } while (n < 0 && errno == EINTR);
  if (n < 0) return errno;
  done = static_cast<std::size_t>(n);
  return 0;
}

#ifdef __linux__
char const access_acl[] = "system.posix_acl_access";

// Reads the ACL of the regular file `old` opened as a path: from `old` on
// newer kernels; on older ones from the file opened for reading, which
// needs no /proc, where the caller may read it, or else through old's /proc
// link, which reads no data.
class AclReader {
 public:
  AclReader(int old, const struct stat& seen, int folder, const char* name)
      : old_(old), seen_(seen), folder_(folder), name_(name) {}
  ssize_t read(char* value, std::size_t size) {
    if (reader_.is_open()) return ::fgetxattr(fd_of(reader_), access_acl, value, size);
    if (!by_link_) {
      ssize_t const n = ::fgetxattr(old_, access_acl, value, size);
      if (n >= 0 || errno != EBADF) return n;
      reader_ =
          File(::openat(folder_, name_, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
      struct stat status {};
      if (reader_.is_open() && ::fstat(fd_of(reader_), &status) == 0 &&
          id_of(status) == id_of(seen_))
        return ::fgetxattr(fd_of(reader_), access_acl, value, size);
      reader_ = File();
      by_link_ = true;
    }
    char link[32];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", old_);
    return ::getxattr(link, access_acl, value, size);
  }

 private:
  int old_;
  const struct stat& seen_;
  int folder_;
  const char* name_;
  File reader_;
  bool by_link_ = false;
};

// Takes away the access ACL that the temporary inherited from its folder's
// default ACL; the mode already set stays exactly the old one. Where the
// file system will not remove one (no xattrs, or read-only ones), only an
// ACL that is there fails the build.
int remove_access_acl(int fd) {
  if (::fremovexattr(fd, access_acl) == 0 || errno == ENODATA) return 0;
  int const error = errno;
  ssize_t const held = ::fgetxattr(fd, access_acl, nullptr, 0);
  return held < 0 && (errno == ENODATA || errno == ENOTSUP) ? 0 : error;
}

// The replaced file's access ACL, which its mode alone does not carry: named
// users and groups, and a mask that may differ from the group's own bits.
// Read from `old`, the file opened as a path, seen as `seen`; ENODATA or
// ENOTSUP where it has none.
int read_access_acl(int old, const struct stat& seen, const Destination& destination,
                    std::string& acl) {
  AclReader reader(old, seen, fd_of(destination.folder_file), destination.path.c_str());
  for (;;) {
    ssize_t size = reader.read(nullptr, 0);
    if (size >= 0) {
      acl.resize(static_cast<std::size_t>(size));
      size = reader.read(&acl[0], acl.size());
    }
    if (size >= 0) {
      acl.resize(static_cast<std::size_t>(size));
      return 0;
    }
    if (errno != ERANGE) return errno;  // ERANGE: grown since it was measured
  }
}

// Where the old file had no ACL, none: the temporary's, inherited from the
// folder's default ACL, would grant what the old file did not.
int set_access_acl(int fd, const std::string& acl, bool held) {
  if (!held) return remove_access_acl(fd);
  return ::fsetxattr(fd, access_acl, acl.data(), acl.size(), 0) != 0 ? errno : 0;
}
#else
int read_access_acl(int, const struct stat&, const Destination&, std::string&) { return ENOTSUP; }
int set_access_acl(int, const std::string&, bool) { return 0; }
#endif

// What the replaced file carries, all from one file: the one at the name
// now, opened again as a path, which the rename replaces. It is the one the
// walk saw, unless another build has just put its own seed there.
int read_kept(const Destination& destination, struct stat& status, std::string& acl, bool& held) {
  File const old(::openat(fd_of(destination.folder_file), destination.path.c_str(),
                          O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!old.is_open()) return errno;
  if (::fstat(fd_of(old), &status) != 0) return errno;
  if (!S_ISREG(status.st_mode)) return ENOENT;  // the file just seen has gone from its name
  int const error = read_access_acl(fd_of(old), status, destination, acl);
  // None, or a file system that holds none: none to keep.
  held = error == 0;
  return error == ENODATA || error == ENOTSUP ? 0 : error;
}

}  // namespace

void File::close(Handle handle) { ::close(static_cast<int>(handle)); }

int open_source(const char* path, File& source, SourceKind& kind, FileId& id) {
  source = File();
  // O_NONBLOCK: a pipe without a writer would block the open.
  File opened(::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!opened.is_open()) {
    int const error = errno;
    // A socket cannot be opened at all.
    struct stat status {};
    if (::stat(path, &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) {
      kind = SourceKind::not_regular;
      return 0;
    }
    return error;
  }
  int const fd = fd_of(opened);
  struct stat status {};
  if (::fstat(fd, &status) != 0) return errno;
  if (!S_ISREG(status.st_mode)) {
    kind = S_ISDIR(status.st_mode) ? SourceKind::folder : SourceKind::not_regular;
    return 0;
  }
  int const flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return errno;
  kind = SourceKind::regular;
  id = id_of(status);
  source = std::move(opened);
  return 0;
}

int measure(const File& source, std::int64_t& size) {
  off_t const end = ::lseek(fd_of(source), 0, SEEK_END);
  if (end < 0) return errno;
  if (::lseek(fd_of(source), 0, SEEK_SET) != 0) return errno;
  size = end;
  return 0;
}

int read_some(const File& source, unsigned char* buffer, std::size_t size, std::size_t& got) {
  return uninterrupted([&] { return ::read(fd_of(source), buffer, size); }, got);
}

int skip(const File& source, std::int64_t count) {
  return ::lseek(fd_of(source), static_cast<off_t>(count), SEEK_CUR) < 0 ? errno : 0;
}

namespace {

File open_folder(const char* path) { return File(::open(path, O_PATH | O_DIRECTORY | O_CLOEXEC)); }

// The facts of the entry the walk ends at, in `folder`.
void describe(const struct stat& folder, const struct stat& entry, Destination& destination) {
  destination.kind = kind_of(entry);
  destination.id = id_of(entry);
  destination.shared.is_shared = shared(folder);
  destination.shared.foreign_entry = foreign(folder, entry);
  destination.shared.links = static_cast<std::uint64_t>(entry.st_nlink);
}

// The folder's append-only and immutable flags, which statx shows for a
// path descriptor, so for a folder the caller may not read as well; a file
// system without them shows none.
FolderFlags flags_of(int folder) {
  FolderFlags flags;
#ifdef STATX_ATTR_APPEND
  struct statx status {};
  if (::statx(folder, "", AT_EMPTY_PATH, 0, &status) != 0) return flags;
  auto const attributes = status.stx_attributes & status.stx_attributes_mask;
  flags.append_only = (attributes & STATX_ATTR_APPEND) != 0;
  flags.immutable = (attributes & STATX_ATTR_IMMUTABLE) != 0;
#else
  static_cast<void>(folder);
#endif
  return flags;
}

// The walk of a destination's path, one part at a time from its folder's
// descriptor, each part opened without following it, so that no part is
// looked up twice; a link's text is walked the same way, and at its end the
// walk must be at the file that the kernel reaches through the link. It
// ends in the folder's descriptor and a name.
class Walk {
 public:
  explicit Walk(Destination& destination) : destination_(destination) {}

  int run(const char* path) {
    push_parts(path);
    folder_ = open_folder(*path == '/' ? "/" : ".");
    if (!folder_.is_open()) return errno;
    while (!steps_.empty() && !stopped_) {
      Step step = std::move(steps_.back());
      steps_.pop_back();
      if (int const error = step.link_end ? link_end(step) : part(step.name)) return error;
    }
    if (!stopped_) keep_folder();
    return 0;
  }

 private:
  // A part of the path still to walk, or the end of a link's text.
  struct Step {
    std::string name;
    bool link_end = false;
    File reached;  // through the link, as the kernel follows it; may stay closed
    struct stat reached_status {};
  };

  // The path's parts, for a stack whose back is walked first. A trailing
  // slash names the folder itself.
  void push_parts(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at < path.size()) {
      std::size_t const slash = path.find('/', at);
      std::size_t const end = slash == std::string::npos ? path.size() : slash;
      if (end > at) parts.push_back(path.substr(at, end - at));
      at = end + 1;
    }
    if (!path.empty() && path.back() == '/') parts.emplace_back(".");
    for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
      Step step;
      step.name = *part;
      steps_.push_back(std::move(step));
      ++parts_left_;
    }
  }

  // One part of the path, in the folder the walk is at.
  int part(const std::string& name) {
    bool const last = --parts_left_ == 0;
    File entry(::openat(fd_of(folder_), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!entry.is_open()) {
      if (errno != ENOENT || !last) return errno;
      destination_.path = name;  // a new name, or a dangling link's target
      ended_ = true;
      return 0;
    }
    struct stat status {};
    struct stat in {};
    if (::fstat(fd_of(entry), &status) != 0 || ::fstat(fd_of(folder_), &in) != 0) return errno;
    if (S_ISLNK(status.st_mode)) return link(entry, name, status, in);
    if (!last) {
      if (!S_ISDIR(status.st_mode)) return ENOTDIR;
      folder_ = std::move(entry);
      return 0;
    }
    describe(in, status, destination_);
    destination_.path = name;
    ended_ = true;
    return 0;
  }

  // A link, `name` in the folder the walk is at (`in`): its text is walked
  // next, then its end.
  int link(const File& entry, const std::string& name, const struct stat& status,
           const struct stat& in) {
    if (++links_ > max_links) return ELOOP;
    if (shared(in) && foreign(in, status)) {
      destination_.shared.foreign_link = true;  // not followed
      stopped_ = true;
      return 0;
    }
    // lstat's size is no guide: /proc reports 0 or 64 whatever the length.
    char target[PATH_MAX];
    ssize_t const n = ::readlinkat(fd_of(entry), "", target, sizeof target);
    if (n < 0) return errno;
    if (static_cast<std::size_t>(n) >= sizeof target) return ENAMETOOLONG;
    if (n == 0) return ENOENT;
    std::string const text(target, static_cast<std::size_t>(n));
    Step end;
    end.link_end = true;
    // O_PATH opens nothing for real: no device is touched.
    end.reached = File(::openat(fd_of(folder_), name.c_str(), O_PATH | O_CLOEXEC));
    if (end.reached.is_open() && ::fstat(fd_of(end.reached), &end.reached_status) != 0)
      end.reached = File();
    steps_.push_back(std::move(end));
    push_parts(text);
    if (text[0] == '/') {
      folder_ = open_folder("/");
      if (!folder_.is_open()) return errno;
    }
    return 0;
  }

  // The end of a link's text: the walk must be where the kernel's is.
  int link_end(Step& step) {
    if (!step.reached.is_open()) return 0;  // dangling or unreachable: nothing to compare
    if (ended_) {
      if (destination_.kind != DestinationKind::absent &&
          id_of(step.reached_status) == destination_.id)
        return 0;
      destination_ = Destination{};
      destination_.kind = kind_of(step.reached_status);
      destination_.unnamed = true;
      stopped_ = true;
      return 0;
    }
    struct stat here {};
    if (::fstat(fd_of(folder_), &here) != 0) return errno;
    if (!(id_of(here) == id_of(step.reached_status))) {
      destination_.unnamed = true;
      stopped_ = true;
      return 0;
    }
    // The kernel's own view of the folder: the same one, but its mounts
    // may be another namespace's (/proc/PID/root).
    folder_ = std::move(step.reached);
    return 0;
  }

  // The walk's last folder as the handle of all that follows: opened for
  // reading where it may be (for its flush), else as a path.
  void keep_folder() {
    destination_.flags = flags_of(fd_of(folder_));
    File readable(::openat(fd_of(folder_), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (readable.is_open()) folder_ = std::move(readable);
    destination_.folder_file = std::move(folder_);
  }

  Destination& destination_;
  std::vector<Step> steps_;
  std::size_t parts_left_ = 0;  // of the steps that are parts
  File folder_;                 // where the walk is
  int links_ = 0;
  bool ended_ = false;    // at the last part
  bool stopped_ = false;  // at what ends the walk early: the destination says what
};

}  // namespace

int resolve_destination(const char* path, Destination& destination) {
  destination = Destination{};
  Destination found;
  if (int const error = Walk(found).run(path)) return error;
  destination = std::move(found);
  return 0;
}

int open_destination(const Destination& destination, File& file) {
  file = File();
  File opened(::openat(fd_of(destination.folder_file), destination.path.c_str(),
                       O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!opened.is_open()) return errno;
  struct stat status {};
  if (::fstat(fd_of(opened), &status) != 0 || !S_ISREG(status.st_mode) ||
      !(id_of(status) == destination.id))
    return ENOENT;
  file = std::move(opened);
  return 0;
}

int check_writable(const Destination& destination) {
  // Root may write a read-only file, a user only with the permission.
  return by_name_seen([&] {
    return ::faccessat(fd_of(destination.folder_file), destination.path.c_str(), W_OK,
                       AT_EACCESS) != 0
               ? errno
               : 0;
  });
}

// Every call goes by the folder's descriptor: only the name has a limit.
std::size_t path_limit() { return NAME_MAX; }

std::uint32_t process_number() { return static_cast<std::uint32_t>(::getpid()); }

int create_unnamed(const Destination& destination, File& file) {
#ifdef O_TMPFILE
  file =
      File(::openat(fd_of(destination.folder_file), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
  if (file.is_open()) return 0;
  // A file system without unnamed files says so in one of these ways.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
#else
  static_cast<void>(destination);
  static_cast<void>(file);
#endif
  return EOPNOTSUPP;
}

int create_named(const Destination& destination, const std::string& path, File& file) {
  // O_NOFOLLOW: a link planted at the name is taken, never followed.
  file = File(::openat(fd_of(destination.folder_file), path.c_str(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  return file.is_open() ? 0 : errno;
}

int name_unnamed(const File& file, const Destination& destination, const std::string& path) {
  int const fd = fd_of(file);
  int const folder = fd_of(destination.folder_file);
  char link[32];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  if (::linkat(AT_FDCWD, link, folder, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  int const error = errno;
#ifdef AT_EMPTY_PATH
  // Without /proc (ENOENT), by the descriptor itself: Linux 6.10 and later
  // let the caller that opened the file do so, as the build did; older
  // kernels ask for CAP_DAC_READ_SEARCH. /proc goes first, since every kernel
  // lets the descriptor's holder link it that way.
  if (error == ENOENT && ::linkat(fd, "", folder, path.c_str(), AT_EMPTY_PATH) == 0) return 0;
#endif
  return error;
}

int write_some(const File& file, const unsigned char* data, std::size_t size,
               std::size_t& written) {
  return uninterrupted([&] { return ::write(fd_of(file), data, size); }, written);
}

int commit(const File& file, const Destination& destination, Committed& committed) {
  int const fd = fd_of(file);
  mode_t mode = 0600;  // a new seed is key material, whatever the umask
  struct stat created {};
  if (::fstat(fd, &created) != 0) return errno;
  // Storage that keeps no mode shows more than the 0600 the file was
  // created with, and the old file's mode may be only what it shows.
  bool const modes_kept = (created.st_mode & 0177) == 0;
  if (destination.kind == DestinationKind::regular) {
    struct stat status {};
    std::string acl;
    bool held = false;
    if (int const error = by_name_seen([&] { return read_kept(destination, status, acl, held); }))
      return error;
    // Owner first: a change of owner clears the set-id bits. A user who may
    // not give the file away can still keep a group of their own.
    mode = status.st_mode & 07777;
    if (::fchown(fd, status.st_uid, status.st_gid) != 0) {
      // Set-id bits are not handed to an owner or group they were not meant for.
      mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
      ::fchown(fd, static_cast<uid_t>(-1), status.st_gid);
    }
    if (::fchmod(fd, mode) != 0) return errno;
    // After the mode, which would reset the ACL's mask.
    if (int const error = set_access_acl(fd, acl, held)) {
      committed.acl_failed = true;
      return error;
    }
  } else if (::fchmod(fd, mode) != 0) {
    return errno;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0) return errno;
  committed.mode_given = modes_kept ? mode : 0600;
  committed.mode_found = status.st_mode & 07777;
  return ::fsync(fd) != 0 ? errno : 0;
}

int replace(File file, const std::string& path, const Destination& destination) {
  // A FUSE or network file system may report a write's error only here.
  if (::close(static_cast<int>(file.release())) != 0) return errno;
  int const folder = fd_of(destination.folder_file);
  if (::renameat(folder, path.c_str(), folder, destination.path.c_str()) != 0) return errno;
  // The new name itself survives a crash only once its folder is flushed.
  // Its failure fails nothing: the seed is in place, a crash brings back the whole old one.
  ::fsync(folder);
  return 0;
}

int remove(const Destination& destination, const std::string& path, File file) {
  int const folder = fd_of(destination.folder_file);
  if (!file.is_open() && !path.empty()) {
    file = File(
        ::openat(folder, path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  }
  struct stat status {};
  if (file.is_open() && ::fstat(fd_of(file), &status) == 0 && S_ISREG(status.st_mode))
    ::ftruncate(fd_of(file), 0);
  if (path.empty()) return 0;
  return ::unlinkat(folder, path.c_str(), 0) != 0 ? errno : 0;
}

int name_count(const File& file, std::uint64_t& names) {
  struct stat status {};
  if (::fstat(fd_of(file), &status) != 0) return errno;
  names = static_cast<std::uint64_t>(status.st_nlink);
  return 0;
}

}  // namespace seed_file_io
