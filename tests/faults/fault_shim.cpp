// Faults at exact moments of a build, switched on by the environment. Linked
// into the fault test (where its definitions take the C library's place) and
// preloaded into zav-seed, so that both paths meet the same faults.
//
//   ZAV_FAULT_RESIZE=N         after the first seek to the end the file being
//                              measured becomes N bytes long: it shrank or grew
//                              between measuring and reading.
//   ZAV_FAULT_SKIP=1           the first seek forward from where a read ended
//                              fails (EIO), as on a file system gone bad.
//   ZAV_FAULT_TAKE=KINDS       the first creations or links find their
//                              name already taken, one kind each, in
//                              order: "file" (a stranger's file), "link" (a
//                              link to ZAV_FAULT_VICTIM) or "dangling" (a link
//                              to a name in ZAV_FAULT_VICTIM's folder that
//                              does not exist).
//   ZAV_FAULT_NO_TMPFILE=1     the file system makes no unnamed files
//                              (O_TMPFILE fails as on one that cannot).
//   ZAV_FAULT_ACL_GONE=1       the first read of a file's access ACL says
//                              ENOENT, as a FUSE file system says of a name
//                              that another process has just renamed onto.
//   ZAV_FAULT_ACL_UNSET=1      setting or removing an access ACL fails
//                              (EOPNOTSUPP).
//   ZAV_FAULT_BAD_FROM=N       reads of a regular file at or beyond byte N
//                              fail with EIO, as at a bad sector.
//   ZAV_FAULT_EINTR=1          every other read and write of a regular file
//                              is interrupted by a signal (EINTR) before it
//                              moves a byte: each one made again goes through.
//   ZAV_FAULT_LOG=PATH         each fsync ("fsync file", "fsync folder") and
//                              rename ("rename") is a line of PATH, in order:
//                              no test could see a flush that is missing.
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

template <typename F>
F next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

void resize_measured(int fd, int whence) {
  static bool done = false;
  const char* size = std::getenv("ZAV_FAULT_RESIZE");
  if (size == nullptr || done || whence != SEEK_END) return;
  done = true;
  char link[64];
  char path[PATH_MAX];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t const n = readlink(link, path, sizeof path - 1);
  if (n <= 0) std::abort();
  path[n] = '\0';
  // The stream reads; the file is cut or grown by its name, as another program would.
  if (truncate(path, std::strtoll(size, nullptr, 10)) != 0) std::abort();
}

void take_name(int folder, const char* path) {
  static int taken = 0;
  const char* kinds = std::getenv("ZAV_FAULT_TAKE");
  if (kinds == nullptr) return;
  std::string list = std::string(kinds) + ",";
  std::string kind;
  for (int i = 0; i <= taken; ++i) {
    std::size_t const comma = list.find(',');
    if (comma == std::string::npos || comma == 0) return;
    kind = list.substr(0, comma);
    list.erase(0, comma + 1);
  }
  ++taken;
  const char* victim = std::getenv("ZAV_FAULT_VICTIM");
  if (kind == "file") {
    int const fd = next<int (*)(int, const char*, int, ...)>("openat")(
        folder, path, O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0 || write(fd, "earlier\n", 8) != 8) std::abort();
    close(fd);
  } else if (kind == "link" && victim != nullptr) {
    if (symlinkat(victim, folder, path) != 0) std::abort();
  } else if (kind == "dangling" && victim != nullptr) {
    std::string const target = std::string(victim) + ".not-there";
    if (symlinkat(target.c_str(), folder, path) != 0) std::abort();
  } else {
    std::abort();
  }
}

void log_call(const char* what) {
  const char* log = std::getenv("ZAV_FAULT_LOG");
  if (log == nullptr) return;
  int const fd = next<int (*)(const char*, int, ...)>("open")(
      log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  std::string const line = std::string(what) + "\n";
  if (fd < 0 || write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
    std::abort();
  close(fd);
}

bool needs_mode(int flags) { return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE; }

// Any creating open, so that one without O_EXCL meets the planted name too.
bool fails_open(int folder, const char* path, int flags) {
  if ((flags & O_CREAT) != 0) take_name(folder, path);
  if ((flags & O_TMPFILE) == O_TMPFILE && std::getenv("ZAV_FAULT_NO_TMPFILE") != nullptr) {
    errno = EOPNOTSUPP;
    return true;
  }
  return false;
}

int open_with(const char* name, const char* path, int flags, mode_t mode) {
  if (fails_open(AT_FDCWD, path, flags)) return -1;
  return next<int (*)(const char*, int, ...)>(name)(path, flags, mode);
}

bool regular(int fd) {
  struct stat status {};
  return fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

bool interrupted(int fd) {
  static bool next_one = true;
  if (std::getenv("ZAV_FAULT_EINTR") == nullptr || !regular(fd)) return false;
  next_one = !next_one;
  return !next_one;
}

bool at_bad_sector(int fd) {
  const char* bad = std::getenv("ZAV_FAULT_BAD_FROM");
  return bad != nullptr && regular(fd) &&
         next<off_t (*)(int, off_t, int)>("lseek")(fd, 0, SEEK_CUR) >=
             std::strtoll(bad, nullptr, 10);
}

int openat_with(const char* name, int folder, const char* path, int flags, mode_t mode) {
  if (fails_open(folder, path, flags)) return -1;
  return next<int (*)(int, const char*, int, ...)>(name)(folder, path, flags, mode);
}

// The first read of an access ACL, once, when ZAV_FAULT_ACL_GONE asks.
bool acl_gone(const char* name) {
  static bool gone = false;
  if (gone || std::getenv("ZAV_FAULT_ACL_GONE") == nullptr ||
      std::strcmp(name, "system.posix_acl_access") != 0)
    return false;
  gone = true;
  errno = ENOENT;
  return true;
}

bool skip_fails(off64_t offset, int whence) {
  static bool done = false;
  if (done || whence != SEEK_CUR || offset <= 0 || std::getenv("ZAV_FAULT_SKIP") == nullptr)
    return false;
  done = true;
  errno = EIO;
  return true;
}

}  // namespace

extern "C" {

ssize_t read(int fd, void* buffer, size_t size) {
  if (interrupted(fd)) {
    errno = EINTR;
    return -1;
  }
  if (at_bad_sector(fd)) {
    errno = EIO;
    return -1;
  }
  return next<ssize_t (*)(int, void*, size_t)>("read")(fd, buffer, size);
}

ssize_t write(int fd, const void* data, size_t size) {
  if (interrupted(fd)) {
    errno = EINTR;
    return -1;
  }
  return next<ssize_t (*)(int, const void*, size_t)>("write")(fd, data, size);
}

off_t lseek(int fd, off_t offset, int whence) {
  if (skip_fails(offset, whence)) return -1;
  off_t const at = next<off_t (*)(int, off_t, int)>("lseek")(fd, offset, whence);
  resize_measured(fd, whence);
  return at;
}

off64_t lseek64(int fd, off64_t offset, int whence) {
  if (skip_fails(offset, whence)) return -1;
  off64_t const at = next<off64_t (*)(int, off64_t, int)>("lseek64")(fd, offset, whence);
  resize_measured(fd, whence);
  return at;
}

int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (needs_mode(flags)) {
    va_list args;
    va_start(args, flags);
    // The analyzer loses va_start in a function that the C library also declares.
    mode = static_cast<mode_t>(va_arg(args, int));  // NOLINT(clang-analyzer-valist.Uninitialized)
    va_end(args);
  }
  return open_with("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (needs_mode(flags)) {
    va_list args;
    va_start(args, flags);
    // The analyzer loses va_start in a function that the C library also declares.
    mode = static_cast<mode_t>(va_arg(args, int));  // NOLINT(clang-analyzer-valist.Uninitialized)
    va_end(args);
  }
  return open_with("open64", path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...) {
  mode_t mode = 0;
  if (needs_mode(flags)) {
    va_list args;
    va_start(args, flags);
    // The analyzer loses va_start in a function that the C library also declares.
    mode = static_cast<mode_t>(va_arg(args, int));  // NOLINT(clang-analyzer-valist.Uninitialized)
    va_end(args);
  }
  return openat_with("openat", folder, path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...) {
  mode_t mode = 0;
  if (needs_mode(flags)) {
    va_list args;
    va_start(args, flags);
    // The analyzer loses va_start in a function that the C library also declares.
    mode = static_cast<mode_t>(va_arg(args, int));  // NOLINT(clang-analyzer-valist.Uninitialized)
    va_end(args);
  }
  return openat_with("openat64", folder, path, flags, mode);
}

int fsync(int fd) {
  struct stat status {};
  log_call(fstat(fd, &status) == 0 && S_ISDIR(status.st_mode) ? "fsync folder" : "fsync file");
  return next<int (*)(int)>("fsync")(fd);
}

int rename(const char* from, const char* to) {
  log_call("rename");
  return next<int (*)(const char*, const char*)>("rename")(from, to);
}

int renameat(int from_folder, const char* from, int to_folder, const char* to) {
  log_call("rename");
  return next<int (*)(int, const char*, int, const char*)>("renameat")(from_folder, from, to_folder,
                                                                       to);
}

int linkat(int from_folder, const char* from, int to_folder, const char* to, int flags) {
  take_name(to_folder, to);
  return next<int (*)(int, const char*, int, const char*, int)>("linkat")(from_folder, from,
                                                                          to_folder, to, flags);
}

ssize_t getxattr(const char* path, const char* name, void* value, size_t size) {
  if (acl_gone(name)) return -1;
  return next<ssize_t (*)(const char*, const char*, void*, size_t)>("getxattr")(path, name, value,
                                                                                size);
}

ssize_t fgetxattr(int fd, const char* name, void* value, size_t size) {
  if (acl_gone(name)) return -1;
  return next<ssize_t (*)(int, const char*, void*, size_t)>("fgetxattr")(fd, name, value, size);
}

int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) {
  if (std::getenv("ZAV_FAULT_ACL_UNSET") != nullptr &&
      std::strcmp(name, "system.posix_acl_access") == 0) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return next<int (*)(int, const char*, const void*, size_t, int)>("fsetxattr")(fd, name, value,
                                                                                size, flags);
}

int fremovexattr(int fd, const char* name) {
  if (std::getenv("ZAV_FAULT_ACL_UNSET") != nullptr &&
      std::strcmp(name, "system.posix_acl_access") == 0) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return next<int (*)(int, const char*)>("fremovexattr")(fd, name);
}

}  // extern "C"
