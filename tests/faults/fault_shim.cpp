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
//   ZAV_FAULT_NO_TMPFILE=E     the file system makes no unnamed files:
//                              O_TMPFILE fails with errno E, as on one that
//                              cannot (EOPNOTSUPP, or EISDIR on older kernels).
//   ZAV_FAULT_ACL_GONE=MS      reads of a file's access ACL say ENOENT for MS
//                              milliseconds from the first one, as a FUSE
//                              file system says for a moment of a name that
//                              another process has just renamed onto.
//   ZAV_FAULT_ACCESS_GONE=MS   the same for a check of a file's access
//                              (faccessat).
//   ZAV_FAULT_ACL_READ=E       every read of an access ACL fails with errno E.
//   ZAV_FAULT_ACL_SWAP=FROM>TO the first read of an access ACL by descriptor
//                              first renames FROM onto TO: the name just
//                              opened leads to another file from then on.
//   ZAV_FAULT_ACL_UNSET=E      setting or removing an access ACL fails with
//                              errno E: with ZAV_FAULT_ACL_READ=E as well, a
//                              file system without xattrs (EOPNOTSUPP); alone,
//                              one whose xattrs are read-only (EACCES).
//   ZAV_FAULT_BAD_FROM=N       reads of a regular file at or beyond byte N
//                              fail with EIO, as at a bad sector.
//   ZAV_FAULT_EINTR=1          every other read and write of a regular file
//                              is interrupted by a signal (EINTR) before it
//                              moves a byte: each one made again goes through.
//   ZAV_FAULT_CLOSE=E          closing a regular file opened for writing
//                              closes it and fails with errno E, as a FUSE
//                              or network file system reports a write's
//                              error only at close.
//   ZAV_FAULT_RENAME=E         every rename fails with errno E.
//   ZAV_FAULT_RENAME_TO=PATH   every rename by folder descriptor goes to PATH
//                              in place of the name asked: a name that
//                              leads elsewhere than every check saw.
//   ZAV_FAULT_UNLINK=E         every removal fails with errno E: with the
//                              renames, a folder that forbids both, unseen
//                              (append-only behind a FUSE mirror).
//   ZAV_FAULT_CHMOD=MODE       a chmod by descriptor succeeds and leaves the
//                              file's mode MODE (octal), as ntfs-3g without
//                              its permissions option shows 0777.
//   ZAV_FAULT_NO_INODE=1       fstat reports st_ino 0, as some FUSE file
//                              systems do.
//   ZAV_FAULT_NO_DEVICE=1      fstat reports st_dev 0, as Wine reports
//                              volume serial 0 for drive Z:.
//   ZAV_FAULT_CHOWN_SWAP=FROM>TO  the first chown by descriptor first renames
//                              FROM onto TO.
//   ZAV_FAULT_LOG=PATH         each creating open ("create MODE", the mode it
//                              asks for), fsync ("fsync file", "fsync
//                              folder") and rename ("rename") is a line of
//                              PATH, in order, a failed flush with its
//                              reason: no test could see a flush that is
//                              missing or fails, nor a mode that a later
//                              chmod hides.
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
#include <ctime>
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

// Whether the fault `variable` is set; errno is then the number it holds.
bool errno_from(const char* variable) {
  const char* value = std::getenv(variable);
  if (value == nullptr) return false;
  errno = static_cast<int>(std::strtol(value, nullptr, 10));
  return true;
}

// Any creating open, so that one without O_EXCL meets the planted name too.
bool fails_open(int folder, const char* path, int flags) {
  if ((flags & O_CREAT) != 0) take_name(folder, path);
  return (flags & O_TMPFILE) == O_TMPFILE && errno_from("ZAV_FAULT_NO_TMPFILE");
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

// What the four opens share: the mode, when the flags ask for one, the
// faults, and the C library's own call, with a folder when `at`.
int open_through(const char* name, bool at, int folder, const char* path, int flags, va_list args) {
  mode_t mode = 0;
  if (needs_mode(flags)) {
    // The analyzer loses va_start in a function that the C library also declares.
    mode = static_cast<mode_t>(va_arg(args, int));  // NOLINT(clang-analyzer-valist.Uninitialized)
  }
  if (fails_open(at ? folder : AT_FDCWD, path, flags)) return -1;
  if (needs_mode(flags)) {
    char line[32];
    std::snprintf(line, sizeof line, "create %04o", static_cast<unsigned>(mode));
    log_call(line);
  }
  if (at) return next<int (*)(int, const char*, int, ...)>(name)(folder, path, flags, mode);
  return next<int (*)(const char*, int, ...)>(name)(path, flags, mode);
}

// Whether a name is gone (ENOENT) for the milliseconds that `variable` says
// from the first call it is asked of; `first` is that call's time.
bool gone_for_a_moment(const char* variable, timespec& first) {
  const char* gone = std::getenv(variable);
  if (gone == nullptr) return false;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  if (first.tv_sec == 0 && first.tv_nsec == 0) first = now;
  long long const elapsed_ms =
      (now.tv_sec - first.tv_sec) * 1000LL + (now.tv_nsec - first.tv_nsec) / 1000000;
  if (elapsed_ms >= std::strtoll(gone, nullptr, 10)) return false;
  errno = ENOENT;
  return true;
}

// A read of an access ACL that ZAV_FAULT_ACL_GONE or ZAV_FAULT_ACL_READ fails.
bool acl_read_fails(const char* name) {
  if (std::strcmp(name, "system.posix_acl_access") != 0) return false;
  if (errno_from("ZAV_FAULT_ACL_READ")) return true;
  static timespec first{};
  return gone_for_a_moment("ZAV_FAULT_ACL_GONE", first);
}

// A change of an access ACL that ZAV_FAULT_ACL_UNSET fails.
bool acl_unset_fails(const char* name) {
  return std::strcmp(name, "system.posix_acl_access") == 0 && errno_from("ZAV_FAULT_ACL_UNSET");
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
  va_list args;
  va_start(args, flags);
  int const fd = open_through("open", false, AT_FDCWD, path, flags, args);
  va_end(args);
  return fd;
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  int const fd = open_through("open64", false, AT_FDCWD, path, flags, args);
  va_end(args);
  return fd;
}

int openat(int folder, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  int const fd = open_through("openat", true, folder, path, flags, args);
  va_end(args);
  return fd;
}

int openat64(int folder, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  int const fd = open_through("openat64", true, folder, path, flags, args);
  va_end(args);
  return fd;
}

int fsync(int fd) {
  struct stat status {};
  bool const folder = fstat(fd, &status) == 0 && S_ISDIR(status.st_mode);
  int const result = next<int (*)(int)>("fsync")(fd);
  int const error = errno;
  std::string line = folder ? "fsync folder" : "fsync file";
  if (result != 0) line += std::string(" failed: ") + std::strerror(error);
  log_call(line.c_str());
  errno = error;
  return result;
}

int rename(const char* from, const char* to) {
  log_call("rename");
  if (errno_from("ZAV_FAULT_RENAME")) return -1;
  return next<int (*)(const char*, const char*)>("rename")(from, to);
}

int renameat(int from_folder, const char* from, int to_folder, const char* to) {
  log_call("rename");
  if (errno_from("ZAV_FAULT_RENAME")) return -1;
  if (const char* elsewhere = std::getenv("ZAV_FAULT_RENAME_TO")) {
    to_folder = AT_FDCWD;
    to = elsewhere;
  }
  return next<int (*)(int, const char*, int, const char*)>("renameat")(from_folder, from, to_folder,
                                                                       to);
}

int linkat(int from_folder, const char* from, int to_folder, const char* to, int flags) {
  take_name(to_folder, to);
  return next<int (*)(int, const char*, int, const char*, int)>("linkat")(from_folder, from,
                                                                          to_folder, to, flags);
}

ssize_t getxattr(const char* path, const char* name, void* value, size_t size) {
  if (acl_read_fails(name)) return -1;
  return next<ssize_t (*)(const char*, const char*, void*, size_t)>("getxattr")(path, name, value,
                                                                                size);
}

// Once for each of the variables that ask: another file is renamed onto the name.
void swap_once(const char* variable, bool& done) {
  const char* swap = std::getenv(variable);
  if (done || swap == nullptr) return;
  done = true;
  std::string const both(swap);
  std::size_t const at = both.find('>');
  if (at == std::string::npos) std::abort();
  next<int (*)(const char*, const char*)>("rename")(both.substr(0, at).c_str(),
                                                    both.substr(at + 1).c_str());
}

void acl_swap(const char* name) {
  static bool done = false;
  if (std::strcmp(name, "system.posix_acl_access") == 0) swap_once("ZAV_FAULT_ACL_SWAP", done);
}

int close(int fd) {
  int const flags = fcntl(fd, F_GETFL);
  bool const fails = flags >= 0 && (flags & O_ACCMODE) != O_RDONLY && (flags & O_PATH) == 0 &&
                     regular(fd) && std::getenv("ZAV_FAULT_CLOSE") != nullptr;
  int const result = next<int (*)(int)>("close")(fd);
  if (fails && errno_from("ZAV_FAULT_CLOSE")) return -1;
  return result;
}

int faccessat(int folder, const char* path, int mode, int flags) {
  static timespec first{};
  if (gone_for_a_moment("ZAV_FAULT_ACCESS_GONE", first)) return -1;
  return next<int (*)(int, const char*, int, int)>("faccessat")(folder, path, mode, flags);
}

int unlinkat(int folder, const char* path, int flags) {
  if (errno_from("ZAV_FAULT_UNLINK")) return -1;
  return next<int (*)(int, const char*, int)>("unlinkat")(folder, path, flags);
}

int fchmod(int fd, mode_t mode) {
  const char* shown = std::getenv("ZAV_FAULT_CHMOD");
  if (shown != nullptr) mode = static_cast<mode_t>(std::strtol(shown, nullptr, 8));
  return next<int (*)(int, mode_t)>("fchmod")(fd, mode);
}

int fchown(int fd, uid_t owner, gid_t group) {
  static bool done = false;
  swap_once("ZAV_FAULT_CHOWN_SWAP", done);
  return next<int (*)(int, uid_t, gid_t)>("fchown")(fd, owner, group);
}

int fstat(int fd, struct stat* status) {
  int const result = next<int (*)(int, struct stat*)>("fstat")(fd, status);
  if (result == 0 && std::getenv("ZAV_FAULT_NO_INODE") != nullptr) status->st_ino = 0;
  if (result == 0 && std::getenv("ZAV_FAULT_NO_DEVICE") != nullptr) status->st_dev = 0;
  return result;
}

// The builder's own calls, with 64-bit offsets, come here.
int fstat64(int fd, struct stat64* status) {
  int const result = next<int (*)(int, struct stat64*)>("fstat64")(fd, status);
  if (result == 0 && std::getenv("ZAV_FAULT_NO_INODE") != nullptr) status->st_ino = 0;
  if (result == 0 && std::getenv("ZAV_FAULT_NO_DEVICE") != nullptr) status->st_dev = 0;
  return result;
}

ssize_t fgetxattr(int fd, const char* name, void* value, size_t size) {
  acl_swap(name);
  if (acl_read_fails(name)) return -1;
  return next<ssize_t (*)(int, const char*, void*, size_t)>("fgetxattr")(fd, name, value, size);
}

int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) {
  if (acl_unset_fails(name)) return -1;
  return next<int (*)(int, const char*, const void*, size_t, int)>("fsetxattr")(fd, name, value,
                                                                                size, flags);
}

int fremovexattr(int fd, const char* name) {
  if (acl_unset_fails(name)) return -1;
  return next<int (*)(int, const char*)>("fremovexattr")(fd, name);
}

}  // extern "C"
