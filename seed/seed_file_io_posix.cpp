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

int fd_of(Handle handle) { return static_cast<int>(handle); }

// Linux gives up after 40 links as well.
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

// A descriptor that closes on every way out.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { reset(); }
  Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.release();
    }
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  bool open() const { return fd_ >= 0; }
  int release() {
    int const fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_ = -1;
};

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
    if (reader_.open()) return ::fgetxattr(reader_.get(), access_acl, value, size);
    if (!by_link_) {
      ssize_t const n = ::fgetxattr(old_, access_acl, value, size);
      if (n >= 0 || errno != EBADF) return n;
      reader_ = Descriptor(
          ::openat(folder_, name_, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
      struct stat status {};
      if (reader_.open() && ::fstat(reader_.get(), &status) == 0 && id_of(status) == id_of(seen_))
        return ::fgetxattr(reader_.get(), access_acl, value, size);
      reader_ = Descriptor();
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
  Descriptor reader_;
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
// Where it had none, none: the temporary's, inherited from the folder's
// default ACL, would grant what the old file did not.
int keep_access_acl(int fd, const Destination& destination) {
  std::string acl;
  int const error = by_name_seen([&] {
    int const old = ::openat(fd_of(destination.folder_handle), destination.path.c_str(),
                             O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (old < 0) return errno;
    struct stat status {};
    int result = 0;
    if (::fstat(old, &status) != 0) {
      result = errno;
    } else if (!S_ISREG(status.st_mode)) {
      result = ENOENT;  // the file just seen has gone from its name
    } else {
      AclReader reader(old, status, fd_of(destination.folder_handle), destination.path.c_str());
      for (;;) {
        ssize_t size = reader.read(nullptr, 0);
        if (size >= 0) {
          acl.resize(static_cast<std::size_t>(size));
          size = reader.read(&acl[0], acl.size());
        }
        if (size >= 0) {
          acl.resize(static_cast<std::size_t>(size));
          break;
        }
        if (errno != ERANGE) {  // ERANGE: grown since it was measured
          result = errno;
          break;
        }
      }
    }
    ::close(old);
    return result;
  });
  // None, or a file system that holds none: none to keep, and none inherited.
  if (error == ENODATA || error == ENOTSUP) return remove_access_acl(fd);
  if (error != 0) return error;
  return ::fsetxattr(fd, access_acl, acl.data(), acl.size(), 0) != 0 ? errno : 0;
}
#else
int keep_access_acl(int, const Destination&) { return 0; }
#endif

}  // namespace

int open_source(const char* path, Handle& source, SourceKind& kind, FileId& id) {
  source = no_handle;
  // O_NONBLOCK: a pipe without a writer would block the open.
  int const fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    int const error = errno;
    // A socket cannot be opened at all.
    struct stat status {};
    if (::stat(path, &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) {
      kind = SourceKind::not_regular;
      return 0;
    }
    return error;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    int const error = errno;
    ::close(fd);
    return error;
  }
  if (!S_ISREG(status.st_mode)) {
    ::close(fd);
    kind = S_ISDIR(status.st_mode) ? SourceKind::folder : SourceKind::not_regular;
    return 0;
  }
  int const flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    int const error = errno;
    ::close(fd);
    return error;
  }
  kind = SourceKind::regular;
  id = id_of(status);
  source = fd;
  return 0;
}

int measure(Handle source, std::int64_t& size) {
  off_t const end = ::lseek(fd_of(source), 0, SEEK_END);
  if (end < 0) return errno;
  if (::lseek(fd_of(source), 0, SEEK_SET) != 0) return errno;
  size = end;
  return 0;
}

int read_some(Handle source, unsigned char* buffer, std::size_t size, std::size_t& got) {
  return uninterrupted([&] { return ::read(fd_of(source), buffer, size); }, got);
}

int skip(Handle source, std::int64_t count) {
  return ::lseek(fd_of(source), static_cast<off_t>(count), SEEK_CUR) < 0 ? errno : 0;
}

void close(Handle file) { ::close(fd_of(file)); }

namespace {

// A part of the path still to walk, or the end of a link's text: there the
// walk must be at the file that the kernel reaches through the link.
struct Step {
  std::string name;
  bool link_end = false;
  Descriptor reached;  // through the link, as the kernel follows it; may stay closed
  struct stat reached_status {};
};

// The path's parts, for a stack whose back is walked first. A trailing
// slash names the folder itself.
void push_parts(const std::string& path, std::vector<Step>& steps, std::size_t& names) {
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
    steps.push_back(std::move(step));
    ++names;
  }
}

int open_folder(const char* path, Descriptor& folder) {
  folder = Descriptor(::open(path, O_PATH | O_DIRECTORY | O_CLOEXEC));
  return folder.open() ? 0 : errno;
}

// Whether the walk is at the file the kernel reaches through a link.
bool same_file(const struct stat& reached, const Destination& destination) {
  return destination.kind != DestinationKind::absent && id_of(reached) == destination.id;
}

// The facts of the entry the walk ends at, in `folder`.
void describe(const struct stat& folder, const struct stat& entry, Destination& destination) {
  destination.kind = kind_of(entry);
  destination.id = id_of(entry);
  destination.kept =
      Kept{static_cast<std::uint32_t>(entry.st_mode), static_cast<long long>(entry.st_uid),
           static_cast<long long>(entry.st_gid)};
  destination.links = static_cast<std::uint64_t>(entry.st_nlink);
  destination.shared_folder = shared(folder);
  destination.foreign_entry = foreign(folder, entry);
  destination.size = static_cast<std::int64_t>(entry.st_size);
}

// The folder's append-only and immutable flags, which statx shows for a
// path descriptor, so for a folder the caller may not read as well; a file
// system without them shows none.
void read_folder_flags(int folder, Destination& destination) {
#ifdef STATX_ATTR_APPEND
  struct statx status {};
  if (::statx(folder, "", AT_EMPTY_PATH, 0, &status) != 0) return;
  auto const attributes = status.stx_attributes & status.stx_attributes_mask;
  destination.folder_append_only = (attributes & STATX_ATTR_APPEND) != 0;
  destination.folder_immutable = (attributes & STATX_ATTR_IMMUTABLE) != 0;
#else
  static_cast<void>(folder);
  static_cast<void>(destination);
#endif
}

// The walk's last folder as the handle of all that follows: opened for
// reading where it may be (for its flush), else as a path.
void keep_folder(Descriptor& folder, Destination& destination) {
  read_folder_flags(folder.get(), destination);
  Descriptor readable(::openat(folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (readable.open()) folder = std::move(readable);
  destination.folder_handle = folder.release();
}

// Walks `path` one part at a time, each opened from its folder's descriptor
// without following it, so that no part is looked up twice; links are read
// and their text walked the same way.
int walk(const char* path, Destination& destination) {
  std::vector<Step> steps;
  std::size_t names = 0;  // of the steps that are parts
  push_parts(path, steps, names);
  Descriptor folder;
  if (int const error = open_folder(*path == '/' ? "/" : ".", folder)) return error;
  bool ended = false;  // at the last part
  int links = 0;
  while (!steps.empty()) {
    Step step = std::move(steps.back());
    steps.pop_back();
    if (step.link_end) {
      if (!step.reached.open()) continue;  // dangling or unreachable: nothing to compare
      if (ended) {
        if (same_file(step.reached_status, destination)) continue;
        destination = Destination{};
        destination.kind = kind_of(step.reached_status);
        destination.unnamed = true;
        return 0;
      }
      struct stat here {};
      if (::fstat(folder.get(), &here) != 0) return errno;
      if (!(id_of(here) == id_of(step.reached_status))) {
        destination.unnamed = true;
        return 0;
      }
      // The kernel's own view of the folder: the same one, but its mounts
      // may be another namespace's (/proc/PID/root).
      folder = std::move(step.reached);
      continue;
    }
    --names;
    bool const last = names == 0;
    Descriptor entry(::openat(folder.get(), step.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!entry.open()) {
      if (errno != ENOENT || !last) return errno;
      destination.path = step.name;  // a new name, or a dangling link's target
      ended = true;
      continue;
    }
    struct stat status {};
    struct stat in {};
    if (::fstat(entry.get(), &status) != 0 || ::fstat(folder.get(), &in) != 0) return errno;
    if (S_ISLNK(status.st_mode)) {
      if (++links > max_links) return ELOOP;
      if (shared(in) && foreign(in, status)) {
        destination.foreign_link = true;  // not followed
        return 0;
      }
      // lstat's size is no guide: /proc reports 0 or 64 whatever the length.
      char target[PATH_MAX];
      ssize_t const n = ::readlinkat(entry.get(), "", target, sizeof target);
      if (n < 0) return errno;
      if (static_cast<std::size_t>(n) >= sizeof target) return ENAMETOOLONG;
      if (n == 0) return ENOENT;
      std::string const text(target, static_cast<std::size_t>(n));
      Step end;
      end.link_end = true;
      // O_PATH opens nothing for real: no device is touched.
      end.reached = Descriptor(::openat(folder.get(), step.name.c_str(), O_PATH | O_CLOEXEC));
      if (end.reached.open() && ::fstat(end.reached.get(), &end.reached_status) != 0)
        end.reached = Descriptor();
      steps.push_back(std::move(end));
      push_parts(text, steps, names);
      if (text[0] == '/') {
        if (int const error = open_folder("/", folder)) return error;
      }
      continue;
    }
    if (!last) {
      if (!S_ISDIR(status.st_mode)) return ENOTDIR;
      folder = std::move(entry);
      continue;
    }
    describe(in, status, destination);
    destination.path = step.name;
    ended = true;
  }
  keep_folder(folder, destination);
  return 0;
}

}  // namespace

int resolve_destination(const char* path, Destination& destination) {
  destination = Destination{};
  Destination found;
  int const error = walk(path, found);
  if (error != 0) {
    release(found);
    return error;
  }
  destination = std::move(found);
  return 0;
}

void release(Destination& destination) {
  if (destination.folder_handle != no_handle) ::close(fd_of(destination.folder_handle));
  destination.folder_handle = no_handle;
}

int open_destination(const Destination& destination, Handle& file) {
  file = no_handle;
  int const fd = ::openat(fd_of(destination.folder_handle), destination.path.c_str(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || !(id_of(status) == destination.id)) {
    ::close(fd);
    return ENOENT;
  }
  file = fd;
  return 0;
}

int check_writable(const Destination& destination) {
  // Root may write a read-only file, a user only with the permission.
  return by_name_seen([&] {
    return ::faccessat(fd_of(destination.folder_handle), destination.path.c_str(), W_OK,
                       AT_EACCESS) != 0
               ? errno
               : 0;
  });
}

// Every call goes by the folder's descriptor: only the name has a limit.
std::size_t path_limit() { return NAME_MAX; }

std::uint32_t process_number() { return static_cast<std::uint32_t>(::getpid()); }

int create_temporary(const Destination& destination, const TemporaryNames& names, Handle& file,
                     std::string& path) {
  int const folder = fd_of(destination.folder_handle);
#ifdef O_TMPFILE
  int const fd = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd >= 0) {
    file = fd;
    return 0;
  }
  // A file system without unnamed files says so in one of these ways.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
#endif
  return names.take(
      [&file, folder](const std::string& candidate) {
        // O_NOFOLLOW: a link planted at the name is taken, never followed.
        int const fd = ::openat(folder, candidate.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) return errno;
        file = fd;
        return 0;
      },
      path);
}

int write_some(Handle file, const unsigned char* data, std::size_t size, std::size_t& written) {
  return uninterrupted([&] { return ::write(fd_of(file), data, size); }, written);
}

int commit(Handle file, const Destination& destination) {
  int const fd = fd_of(file);
  if (destination.kind == DestinationKind::regular) {
    // Owner first: a change of owner clears the set-id bits. A user who may
    // not give the file away can still keep a group of their own.
    auto const owner = static_cast<uid_t>(destination.kept.owner);
    auto const group = static_cast<gid_t>(destination.kept.group);
    mode_t mode = destination.kept.mode & 07777;
    if (::fchown(fd, owner, group) != 0) {
      // Set-id bits are not handed to an owner or group they were not meant for.
      mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
      ::fchown(fd, static_cast<uid_t>(-1), group);
    }
    if (::fchmod(fd, mode) != 0) return errno;
    // After the mode, which would reset the ACL's mask.
    if (int const error = keep_access_acl(fd, destination)) return error;
  } else if (::fchmod(fd, 0600) != 0) {  // a seed is key material, whatever the umask
    return errno;
  }
  return ::fsync(fd) != 0 ? errno : 0;
}

namespace {

// Links the unnamed file to `name` in `folder` from its descriptor: EEXIST
// when it is taken.
int link_unnamed(int fd, int folder, const std::string& name) {
  char link[32];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  if (::linkat(AT_FDCWD, link, folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  int const error = errno;
#ifdef AT_EMPTY_PATH
  // Without /proc, only the privileged may link a descriptor itself.
  if (error == ENOENT && ::linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
#endif
  return error;
}

}  // namespace

int replace(Handle file, const TemporaryNames& names, std::string& path,
            const Destination& destination) {
  int const fd = fd_of(file);
  int const folder = fd_of(destination.folder_handle);
  if (path.empty()) {
    int const error = names.take(
        [fd, folder](const std::string& candidate) { return link_unnamed(fd, folder, candidate); },
        path);
    if (error != 0) {
      ::close(fd);
      return error;
    }
  }
  // Closed after the rename, so that nothing else stands between the naming
  // and the rename; the data is on the disk already.
  int const renamed =
      ::renameat(folder, path.c_str(), folder, destination.path.c_str()) == 0 ? 0 : errno;
  ::close(fd);
  if (renamed != 0) return renamed;
  // The new name itself survives a crash only once its folder is flushed.
  // Its failure fails nothing: the seed is in place, a crash brings back the whole old one.
  ::fsync(folder);
  return 0;
}

void remove(const Destination& destination, const std::string& path) {
  ::unlinkat(fd_of(destination.folder_handle), path.c_str(), 0);
}

}  // namespace seed_file_io
