// The builder's file work: measure and sample the source, write the records
// to a fresh temporary file beside the destination, then replace it.
#ifndef _WIN32
// 64-bit off_t for fseeko/ftello on 32-bit hosts too; the C library defines the name.
#define _FILE_OFFSET_BITS 64  // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
#endif

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#ifdef _WIN32
#include <io.h>
#include <process.h>
#else
#include <unistd.h>
#endif

#include "platform/win32.h"
#include "seed/seed_file.h"

namespace {

// Sources of 2 GiB and more need 64-bit positions on both C libraries.
int seek64(FILE* stream, std::int64_t offset, int origin) {
#ifdef _WIN32
  return fseeko64(stream, offset, origin);
#else
  return fseeko(stream, static_cast<off_t>(offset), origin);
#endif
}

std::int64_t tell64(FILE* stream) {
#ifdef _WIN32
  return ftello64(stream);
#else
  return ftello(stream);
#endif
}

// -1 when the size cannot be measured.
std::int64_t measure(FILE* stream) {
  if (seek64(stream, 0, SEEK_END) != 0) return -1;
  std::int64_t const size = tell64(stream);
  seek64(stream, 0, SEEK_SET);
  return size;
}

int process_number() {
#ifdef _WIN32
  return _getpid();
#else
  return static_cast<int>(getpid());
#endif
}

// Creates the file only if no file or link of that name exists.
int create_exclusive(const char* path) {
#ifdef _WIN32
  return _open(path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
  return open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
#endif
}

// A new file beside the destination, so that the final rename stays within
// one folder and one volume.
FILE* open_temporary(const std::string& destination, std::uint32_t salt, std::string& path) {
  for (std::uint32_t attempt = 0; attempt < 32; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%08lx.tmp",
                  static_cast<unsigned long>(salt ^ (attempt * 0x9e3779b9u) ^
                                             static_cast<std::uint32_t>(process_number())));
    path = destination + suffix;
    int const fd = create_exclusive(path.c_str());
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return nullptr;
    }
#ifdef _WIN32
    FILE* stream = _fdopen(fd, "wb");
#else
    FILE* stream = fdopen(fd, "wb");
#endif
    if (stream == nullptr) {
      int const error = errno;
#ifdef _WIN32
      _close(fd);
#else
      close(fd);
#endif
      DeleteFileA(path.c_str());
      errno = error;
    }
    return stream;
  }
  errno = EEXIST;
  return nullptr;
}

// Flushes the records to the disk and closes; false when any step failed.
bool commit_and_close(FILE* stream) {
  bool ok = std::fflush(stream) == 0;
#ifdef _WIN32
  ok = ok && _commit(_fileno(stream)) == 0;
#else
  ok = ok && fsync(fileno(stream)) == 0;
#endif
  int const error = errno;
  ok = (std::fclose(stream) == 0) && ok;
  if (!ok && errno == 0) errno = error;
  return ok;
}

SeedResult failed(SeedOutcome outcome, int error_number) { return {outcome, error_number}; }

// Why MoveFileExA failed, as an errno for the callers' messages: Windows
// reports it through GetLastError only, the stand-in through errno as well.
int replacement_error() {
#ifdef _WIN32
  switch (GetLastError()) {
    case 2:  // ERROR_FILE_NOT_FOUND
    case 3:  // ERROR_PATH_NOT_FOUND
      return ENOENT;
    case 5:   // ERROR_ACCESS_DENIED (also a folder in the way)
    case 32:  // ERROR_SHARING_VIOLATION
    case 33:  // ERROR_LOCK_VIOLATION
      return EACCES;
    case 17:  // ERROR_NOT_SAME_DEVICE
      return EXDEV;
    case 39:   // ERROR_HANDLE_DISK_FULL
    case 112:  // ERROR_DISK_FULL
      return ENOSPC;
    case 80:   // ERROR_FILE_EXISTS
    case 183:  // ERROR_ALREADY_EXISTS
      return EEXIST;
    default:
      return EIO;
  }
#else
  return errno;
#endif
}

}  // namespace

SeedResult build_seed_file(Sha512Hasher& hasher, const char* source_path,
                           const char* destination_path, const SeedMask& mask) {
  FILE* source = std::fopen(source_path, "rb");
  if (source == nullptr) return failed(SeedOutcome::source_unreadable, errno);
  // A folder opens on POSIX systems, and its measured size is whatever the
  // file system makes up (none on tmpfs, which would read as "too small").
  struct stat status {};
  if (fstat(fileno(source), &status) == 0 && S_ISDIR(status.st_mode)) {
    std::fclose(source);
    return failed(SeedOutcome::source_unreadable, EISDIR);
  }
  // Unbuffered, so that only the 39 sampled blocks are read from the disk.
  std::setvbuf(source, nullptr, _IONBF, 0);

  // A failed measurement reports -1, which is too small as well.
  std::int64_t const size = measure(source);
  if (size < seed_min_source_size) {
    std::fclose(source);
    return {SeedOutcome::source_too_small, 0, size};
  }
  std::int64_t const stride = seed_stride(size);

  std::string temporary_path;
  FILE* temporary = open_temporary(destination_path, mask.tick, temporary_path);
  if (temporary == nullptr) {
    int const error = errno;
    std::fclose(source);
    return failed(SeedOutcome::destination_unwritable, error);
  }

  SeedResult result{SeedOutcome::written, 0};
  unsigned char buffer[seed_block_size];
  unsigned char record[seed_record_size];
  for (int k = 0; k < seed_block_count; ++k) {
    // A short read (the source shrank) hashes zeros in place of the missing bytes.
    std::size_t const got = std::fread(buffer, 1, sizeof buffer, source);
    if (std::ferror(source)) {
      result = failed(SeedOutcome::source_unreadable, errno);
      break;
    }
    std::memset(buffer + got, 0, sizeof buffer - got);

    hasher.reset();
    hasher.update(buffer, sizeof buffer);
    hasher.finish();
    seek64(source, stride, SEEK_CUR);

    make_seed_record(hasher.state_words(), mask, static_cast<std::uint32_t>(k), record);
    if (std::fwrite(record, sizeof record, 1, temporary) != 1) {
      result = failed(SeedOutcome::destination_unwritable, errno);
      break;
    }
  }
  std::fclose(source);

  if (result.outcome != SeedOutcome::written) {
    std::fclose(temporary);
    DeleteFileA(temporary_path.c_str());
    return result;
  }
  if (!commit_and_close(temporary)) {
    int const error = errno;
    DeleteFileA(temporary_path.c_str());
    return failed(SeedOutcome::destination_unwritable, error);
  }
  // rename() of the Windows C library does not replace an existing file.
  if (!MoveFileExA(temporary_path.c_str(), destination_path,
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    int const error = replacement_error();
    DeleteFileA(temporary_path.c_str());
    return failed(SeedOutcome::destination_unwritable, error);
  }
  return result;
}
