// The builder's file work on Windows: the Win32 file calls alone, so that
// creating, replacing and removing all meet the same path limit.
#include <cerrno>

#include "platform/win32.h"
#include "seed/seed_io.h"

namespace seed_io {

namespace {

HANDLE handle_of(Handle handle) { return reinterpret_cast<HANDLE>(handle); }

// Why a call failed, as an errno for the callers' messages.
int errno_of(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_ACCESS_DENIED:  // also a folder in the way, or the read-only attribute
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_UNABLE_TO_REMOVE_REPLACED:
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT:
      return EACCES;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
      return ENOSPC;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
      return ENAMETOOLONG;
    case ERROR_INVALID_NAME:
      return EINVAL;
    default:
      return EIO;
  }
}

int last_errno() { return errno_of(GetLastError()); }

DWORD const share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool move_into_place(const std::string& temporary, const Destination& destination) {
  return MoveFileExA(temporary.c_str(), destination.path.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

// Wine's ReplaceFileA drops the hidden and system attributes that Windows'
// keeps; put back what the user set.
void keep_attributes(const Destination& destination) {
  DWORD const settable = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                         FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  DWORD const now = GetFileAttributesA(destination.path.c_str());
  if (now == INVALID_FILE_ATTRIBUTES || (now & settable) == (destination.mode & settable)) return;
  SetFileAttributesA(destination.path.c_str(), (now & ~settable) | (destination.mode & settable));
}

}  // namespace

int open_source(const char* path, Handle& source, SourceKind& kind) {
  source = no_handle;
  // CreateFileA opens no folder without backup semantics; say what it is.
  DWORD const attributes = GetFileAttributesA(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    kind = SourceKind::folder;
    return 0;
  }
  HANDLE const file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return last_errno();
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    kind = SourceKind::not_regular;
    return 0;
  }
  kind = SourceKind::regular;
  source = reinterpret_cast<Handle>(file);
  return 0;
}

int measure(Handle source, std::int64_t& size) {
  LARGE_INTEGER zero{};
  LARGE_INTEGER end{};
  if (!SetFilePointerEx(handle_of(source), zero, &end, FILE_END)) return last_errno();
  if (!SetFilePointerEx(handle_of(source), zero, nullptr, FILE_BEGIN)) return last_errno();
  size = end.QuadPart;
  return 0;
}

int read(Handle source, unsigned char* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  while (got < size) {
    DWORD n = 0;
    if (!ReadFile(handle_of(source), buffer + got, static_cast<DWORD>(size - got), &n, nullptr))
      return last_errno();
    if (n == 0) break;
    got += n;
  }
  return 0;
}

int skip(Handle source, std::int64_t count) {
  LARGE_INTEGER step{};
  step.QuadPart = count;
  return SetFilePointerEx(handle_of(source), step, nullptr, FILE_CURRENT) ? 0 : last_errno();
}

void close_source(Handle source) { CloseHandle(handle_of(source)); }

int resolve_destination(const char* path, Destination& destination) {
  // The full path, since the limit holds for it; GetFullPathNameA also finds
  // the name's start, which a byte scan could not in code page 932.
  char full[MAX_PATH];
  char* name = nullptr;
  DWORD const length = GetFullPathNameA(path, sizeof full, full, &name);
  if (length == 0) return last_errno();
  if (length >= sizeof full) return ENAMETOOLONG;
  if (name == nullptr) return EISDIR;  // ends in a separator
  destination = Destination{full, std::string(full, name)};

  DWORD const attributes = GetFileAttributesA(full);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD const error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? 0 : errno_of(error);
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EISDIR;
  // Refused exactly when writing the file in place would be: the read-only
  // attribute or the file's security. Opening changes nothing.
  HANDLE const probe =
      CreateFileA(full, GENERIC_WRITE, share_all, nullptr, OPEN_EXISTING, 0, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return last_errno();
  CloseHandle(probe);
  destination.exists = true;
  destination.mode = attributes;
  return 0;
}

std::size_t path_limit() { return MAX_PATH - 1; }

std::uint32_t process_number() { return GetCurrentProcessId(); }

int create_new(const std::string& path, Handle& file) {
  HANDLE const created = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
  if (created == INVALID_HANDLE_VALUE) return last_errno();
  file = reinterpret_cast<Handle>(created);
  return 0;
}

int write(Handle file, const unsigned char* data, std::size_t size) {
  while (size > 0) {
    DWORD n = 0;
    if (!WriteFile(handle_of(file), data, static_cast<DWORD>(size), &n, nullptr))
      return last_errno();
    if (n == 0) return ENOSPC;
    data += n;
    size -= n;
  }
  return 0;
}

int commit(Handle file, const Destination& /*destination*/) {
  int error = FlushFileBuffers(handle_of(file)) ? 0 : last_errno();
  if (!CloseHandle(handle_of(file)) && error == 0) error = last_errno();
  return error;
}

int replace(const std::string& temporary, const Destination& destination) {
  if (!destination.exists) return move_into_place(temporary, destination) ? 0 : last_errno();
  // ReplaceFileA keeps the replaced file's attributes, security and identity.
  if (ReplaceFileA(destination.path.c_str(), temporary.c_str(), nullptr, REPLACEFILE_WRITE_THROUGH,
                   nullptr, nullptr)) {
    keep_attributes(destination);
    return 0;
  }
  DWORD const error = GetLastError();
  // The old file is gone (removed meanwhile, or, without a backup name, by
  // the failed call itself) and the new one still has its temporary name.
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2)
    return move_into_place(temporary, destination) ? 0 : last_errno();
  return errno_of(error);
}

void discard(Handle file, const std::string& temporary) {
  if (file != no_handle) CloseHandle(handle_of(file));
  DeleteFileA(temporary.c_str());
}

}  // namespace seed_io
