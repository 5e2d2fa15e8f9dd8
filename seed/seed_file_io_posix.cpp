// The builder's file work on POSIX systems.
// 64-bit off_t on 32-bit hosts too; the C library defines the name.
#define _FILE_OFFSET_BITS 64  // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "seed/seed_file_io.h"
#include "seed/seed_record.h"

namespace seed_file_io {

namespace {

int fd_of(Handle handle) { return static_cast<int>(handle); }

// Linux gives up after 40 links as well.
constexpr int max_links = 40;

// The folder part of a path, ending in its slash; '/' is never the second
// byte of a code page 932 character.
std::string folder_of(const std::string& path) {
  std::size_t const slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

FileId id_of(const struct stat& status) {
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

std::string folder_or_current(const Destination& destination) {
  return destination.folder.empty() ? "." : destination.folder;
}

// A live build holds its temporary with this lock from before it has a name
// until it is renamed or removed; a killed build's lock goes with it.
// Where the file system has no locks the file is not held, and there no
// leftover is removed either.
bool hold(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes `name` from the folder only if it is what a killed build leaves.
void remove_if_left(int folder, const char* name) {
  struct stat named {};
  // Nothing but a regular file is opened: opening a device can act on it.
  if (::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode)) return;
  int const fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat opened {};
  bool const left = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
                    opened.st_uid == ::geteuid() && opened.st_nlink == 1 &&
                    opened.st_size <= seed_file_size && hold(fd);
  // The name may have been given to another file since it was opened.
  if (left && ::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && same_file(named, opened))
    ::unlinkat(folder, name, 0);
  ::close(fd);
}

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

int read(Handle source, unsigned char* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  while (got < size) {
    ssize_t const n = ::read(fd_of(source), buffer + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return 0;
}

int skip(Handle source, std::int64_t count) {
  return ::lseek(fd_of(source), static_cast<off_t>(count), SEEK_CUR) < 0 ? errno : 0;
}

void close_source(Handle source) { ::close(fd_of(source)); }

int resolve_destination(const char* path, Destination& destination) {
  std::string at = path;
  for (int links = 0;; ++links) {
    struct stat status {};
    if (::lstat(at.c_str(), &status) != 0) {
      // A dangling link or a new name: the file is created there.
      if (errno != ENOENT) return errno;
      destination = Destination{at, folder_of(at)};
      return 0;
    }
    if (S_ISLNK(status.st_mode)) {
      if (links == max_links) return ELOOP;
      std::string target(static_cast<std::size_t>(status.st_size) + 1, '\0');
      ssize_t const n = ::readlink(at.c_str(), &target[0], target.size());
      if (n < 0) return errno;
      // Grown since lstat: read it again.
      if (static_cast<std::size_t>(n) >= target.size()) {
        --links;
        continue;
      }
      target.resize(static_cast<std::size_t>(n));
      at = target[0] == '/' ? target : folder_of(at).append(target);
      continue;
    }
    if (S_ISDIR(status.st_mode)) return EISDIR;
    destination = Destination{
        at,
        folder_of(at),
        S_ISREG(status.st_mode) ? DestinationKind::regular : DestinationKind::not_regular,
        id_of(status),
        static_cast<std::uint32_t>(status.st_mode),
        static_cast<long long>(status.st_uid),
        static_cast<long long>(status.st_gid)};
    return 0;
  }
}

int check_writable(const Destination& destination) {
  if (destination.kind != DestinationKind::regular) return 0;
  // Root may write a read-only file, a user only with the permission.
  return ::faccessat(AT_FDCWD, destination.path.c_str(), W_OK, AT_EACCESS) != 0 ? errno : 0;
}

void remove_leftovers(const Destination& destination) {
  int const folder =
      ::open(folder_or_current(destination).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return;
  DIR* const listing = ::fdopendir(folder);
  if (listing == nullptr) {
    ::close(folder);
    return;
  }
  while (const dirent* entry = ::readdir(listing)) {
    if (is_temporary_name(entry->d_name)) remove_if_left(folder, entry->d_name);
  }
  ::closedir(listing);
}

std::size_t path_limit() { return PATH_MAX - 1; }

std::uint32_t process_number() { return static_cast<std::uint32_t>(::getpid()); }

int create_unnamed(const Destination& destination, Handle& file) {
#ifdef O_TMPFILE
  int const fd =
      ::open(folder_or_current(destination).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd >= 0) {
    hold(fd);  // before it has a name
    file = fd;
    return 0;
  }
  // A file system without unnamed files says so in one of these ways.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
#else
  (void)destination;
  (void)file;
#endif
  return no_unnamed_files;
}

int name_unnamed(Handle file, const std::string& path) {
  char link[32];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd_of(file));
  if (::linkat(AT_FDCWD, link, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  int const error = errno;
#ifdef AT_EMPTY_PATH
  // Without /proc, only the privileged may link a descriptor itself.
  if (error == ENOENT && ::linkat(fd_of(file), "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0)
    return 0;
#endif
  return error;
}

int create_new(const std::string& path, Handle& file) {
  // O_NOFOLLOW: a link planted at the name is taken, never followed.
  int const fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  // Between the creation and the lock another build may have taken the new,
  // empty file for a leftover: then the name counts as taken.
  struct stat status {};
  bool const lost = !hold(fd) && errno == EWOULDBLOCK;
  if (lost || (::fstat(fd, &status) == 0 && status.st_nlink == 0)) {
    ::close(fd);
    return EEXIST;
  }
  file = fd;
  return 0;
}

int write(Handle file, const unsigned char* data, std::size_t size) {
  while (size > 0) {
    ssize_t const n = ::write(fd_of(file), data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

int commit(Handle file, const Destination& destination) {
  int const fd = fd_of(file);
  if (destination.kind == DestinationKind::regular) {
    // Owner first: a change of owner clears the set-id bits. A user who may
    // not give the file away can still keep a group of their own.
    auto const owner = static_cast<uid_t>(destination.owner);
    auto const group = static_cast<gid_t>(destination.group);
    mode_t mode = destination.mode & 07777;
    if (::fchown(fd, owner, group) != 0) {
      // Set-id bits are not handed to an owner or group they were not meant for.
      mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
      ::fchown(fd, static_cast<uid_t>(-1), group);
    }
    if (::fchmod(fd, mode) != 0) return errno;
  } else if (::fchmod(fd, 0600) != 0) {  // a seed is key material, whatever the umask
    return errno;
  }
  return ::fsync(fd) != 0 ? errno : 0;
}

int replace(Handle file, const std::string& temporary, const Destination& destination) {
  // Closed after the rename, so that nothing else stands between the naming
  // and the rename; the data is on the disk already.
  int const renamed = ::rename(temporary.c_str(), destination.path.c_str()) == 0 ? 0 : errno;
  ::close(fd_of(file));
  if (renamed != 0) return renamed;
  // The new name itself survives a crash only once its folder is flushed.
  int const folder =
      ::open(folder_or_current(destination).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return 0;
}

void discard(Handle file, const std::string& temporary) {
  if (file != no_handle) ::close(fd_of(file));
  if (!temporary.empty()) ::unlink(temporary.c_str());
}

}  // namespace seed_file_io
