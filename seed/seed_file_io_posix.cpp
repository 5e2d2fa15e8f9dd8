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

#include "seed/seed_file_io.h"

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

Stamp stamp_from(const struct stat& status) {
  return {static_cast<std::int64_t>(status.st_size),
          static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
}

std::string folder_or_current(const std::string& folder) { return folder.empty() ? "." : folder; }

// A sticky folder that others than its owner may write, such as /tmp: there
// the kernel's protected_symlinks and protected_regular rules are applied
// whatever the system sets, since the builder follows links itself. An
// entry in it counts only when it is the caller's or the folder owner's.
bool foreign_in_shared_folder(const std::string& path, const struct stat& entry) {
  struct stat folder {};
  if (::stat(folder_or_current(folder_of(path)).c_str(), &folder) != 0) return true;
  bool const shared =
      (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  return shared && entry.st_uid != ::geteuid() && entry.st_uid != folder.st_uid;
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

// The replaced file's access ACL, which its mode alone does not carry: named
// users and groups, and a mask that may differ from the group's own bits.
// Where it had none, none: the temporary's, inherited from the folder's
// default ACL, would grant what the old file did not.
int keep_access_acl(int fd, const std::string& old_path) {
  std::string acl;
  int const error = by_name_seen([&] {
    for (;;) {
      ssize_t size = ::lgetxattr(old_path.c_str(), access_acl, nullptr, 0);
      if (size >= 0) {
        acl.resize(static_cast<std::size_t>(size));
        size = ::lgetxattr(old_path.c_str(), access_acl, &acl[0], acl.size());
      }
      if (size >= 0) {
        acl.resize(static_cast<std::size_t>(size));
        return 0;
      }
      if (errno != ERANGE) return errno;  // ERANGE: grown since it was measured
    }
  });
  if (error == ENOTSUP) return 0;
  if (error == ENODATA) {
    // The mode already set stays exactly the old one.
    if (::fremovexattr(fd, access_acl) == 0 || errno == ENODATA) return 0;
    return errno;
  }
  if (error != 0) return error;
  return ::fsetxattr(fd, access_acl, acl.data(), acl.size(), 0) != 0 ? errno : 0;
}
#else
int keep_access_acl(int, const std::string&) { return 0; }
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

int stamp_of(Handle file, Stamp& stamp) {
  struct stat status {};
  if (::fstat(fd_of(file), &status) != 0) return errno;
  stamp = stamp_from(status);
  return 0;
}

int read_some(Handle source, unsigned char* buffer, std::size_t size, std::size_t& got) {
  return uninterrupted([&] { return ::read(fd_of(source), buffer, size); }, got);
}

int skip(Handle source, std::int64_t count) {
  return ::lseek(fd_of(source), static_cast<off_t>(count), SEEK_CUR) < 0 ? errno : 0;
}

void close(Handle file) { ::close(fd_of(file)); }

int resolve_destination(const char* path, Destination& destination) {
  std::string at = path;
  std::string last_link;  // the link that led to `at`, if any
  for (int links = 0;; ++links) {
    struct stat status {};
    if (::lstat(at.c_str(), &status) != 0) {
      if (errno != ENOENT) return errno;
      // A /proc link names no path ("pipe:[…]", a deleted file), yet the
      // kernel reaches its file through it: that file, never the name.
      struct stat reached {};
      if (!last_link.empty() && ::stat(last_link.c_str(), &reached) == 0) {
        if (S_ISDIR(reached.st_mode)) return EISDIR;
        if (S_ISREG(reached.st_mode)) return ENOENT;  // it has no name to replace
        destination = Destination{at, folder_of(at), DestinationKind::not_regular};
        return 0;
      }
      // A dangling link or a new name: the file is created there.
      destination = Destination{at, folder_of(at)};
      return 0;
    }
    if (S_ISLNK(status.st_mode)) {
      if (links == max_links) return ELOOP;
      if (foreign_in_shared_folder(at, status)) return EACCES;
      // lstat's size is no guide: /proc reports 0 or 64 whatever the length.
      char target[PATH_MAX];
      ssize_t const n = ::readlink(at.c_str(), target, sizeof target);
      if (n < 0) return errno;
      if (static_cast<std::size_t>(n) >= sizeof target) return ENAMETOOLONG;
      std::string const next(target, static_cast<std::size_t>(n));
      last_link = at;
      at = next[0] == '/' ? next : folder_of(at).append(next);
      continue;
    }
    if (S_ISDIR(status.st_mode)) return EISDIR;
    bool const regular = S_ISREG(status.st_mode);
    if (regular && foreign_in_shared_folder(at, status)) return EACCES;
    destination = Destination{
        at, folder_of(at), regular ? DestinationKind::regular : DestinationKind::not_regular,
        id_of(status),
        Kept{static_cast<std::uint32_t>(status.st_mode), static_cast<long long>(status.st_uid),
             static_cast<long long>(status.st_gid)}};
    destination.stamp = stamp_from(status);
    return 0;
  }
}

int check_writable(const Destination& destination) {
  // Root may write a read-only file, a user only with the permission.
  return by_name_seen([&] {
    return ::faccessat(AT_FDCWD, destination.path.c_str(), W_OK, AT_EACCESS) != 0 ? errno : 0;
  });
}

std::size_t path_limit() { return PATH_MAX - 1; }

std::uint32_t process_number() { return static_cast<std::uint32_t>(::getpid()); }

int create_temporary(const Destination& destination, const TemporaryNames& names, Handle& file,
                     std::string& path) {
#ifdef O_TMPFILE
  int const fd =
      ::open(folder_or_current(destination.folder).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd >= 0) {
    file = fd;
    return 0;
  }
  // A file system without unnamed files says so in one of these ways.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
#endif
  return names.take(
      [&file](const std::string& candidate) {
        // O_NOFOLLOW: a link planted at the name is taken, never followed.
        int const fd =
            ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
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
    if (int const error = keep_access_acl(fd, destination.path)) return error;
  } else if (::fchmod(fd, 0600) != 0) {  // a seed is key material, whatever the umask
    return errno;
  }
  return ::fsync(fd) != 0 ? errno : 0;
}

namespace {

// Links the unnamed file to `path` from its descriptor: EEXIST when it is taken.
int link_unnamed(int fd, const std::string& path) {
  char link[32];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  if (::linkat(AT_FDCWD, link, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  int const error = errno;
#ifdef AT_EMPTY_PATH
  // Without /proc, only the privileged may link a descriptor itself.
  if (error == ENOENT && ::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return 0;
#endif
  return error;
}

}  // namespace

int replace(Handle file, const TemporaryNames& names, std::string& path,
            const Destination& destination) {
  int const fd = fd_of(file);
  if (path.empty()) {
    int const error = names.take(
        [fd](const std::string& candidate) { return link_unnamed(fd, candidate); }, path);
    if (error != 0) {
      ::close(fd);
      return error;
    }
  }
  // Closed after the rename, so that nothing else stands between the naming
  // and the rename; the data is on the disk already.
  int const renamed = ::rename(path.c_str(), destination.path.c_str()) == 0 ? 0 : errno;
  ::close(fd);
  if (renamed != 0) return renamed;
  // The new name itself survives a crash only once its folder is flushed.
  int const folder =
      ::open(folder_or_current(destination.folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return 0;
}

void remove(const std::string& path) { ::unlink(path.c_str()); }

}  // namespace seed_file_io
