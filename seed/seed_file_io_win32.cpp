// The builder's file work on Windows: the Win32 file calls alone, so that
// creating, replacing and removing all meet the same path limit.
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "platform/win32.h"
// After the seam: its lean windows.h is the one every file here sees.
#include <aclapi.h>

#include "seed/seed_file_io.h"

namespace seed_file_io {

namespace {

HANDLE handle_of(const File& file) { return reinterpret_cast<HANDLE>(file.get()); }

File open_file(const std::string& path, DWORD access, DWORD share, DWORD creation) {
  return File(reinterpret_cast<Handle>(
      CreateFileA(path.c_str(), access, share, nullptr, creation, FILE_ATTRIBUTE_NORMAL, nullptr)));
}

// Why a call failed, as an errno for the callers' messages.
int errno_of(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:  // no such server or share
    case ERROR_BAD_NET_NAME:
    case ERROR_BAD_DEV_TYPE:  // what Wine says of a share it cannot reach
    case ERROR_BAD_PATHNAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:  // also a folder in the way, or the read-only attribute
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_PRIVILEGE_NOT_HELD:  // security that the process may not set
    case ERROR_INVALID_OWNER:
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
    case ERROR_INVALID_PARAMETER:
      return EINVAL;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:  // a file system without the call
      return ENOTSUP;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    default:
      return EIO;
  }
}

int last_errno() { return errno_of(GetLastError()); }

DWORD const share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// ERROR_NO_SUCH_DEVICE, which MinGW's headers lack: what Wine says of a socket.
DWORD const no_such_device = 433;

// What the user may set on a seed file and the replacement takes on; the
// read-only attribute refuses the build instead.
DWORD const kept_attributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                              FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Set, the file goes when its last handle closes, even if the process is killed.
bool set_delete_disposition(HANDLE file, bool remove) {
  FILE_DISPOSITION_INFO info{};
  info.DeleteFile = remove ? TRUE : FALSE;
  return SetFileInformationByHandle(file, FileDispositionInfo, &info, sizeof info) != 0;
}

// Whether the delete disposition is set, which also refuses a rename.
bool delete_pending(HANDLE file) {
  FILE_STANDARD_INFO info{};
  return !GetFileInformationByHandleEx(file, FileStandardInfo, &info, sizeof info) ||
         info.DeletePending != FALSE;
}

// Other programs, racing builds among them, may hold the destination open
// for a moment, and Wine refuses to rename onto an open file: the move is
// tried again for about a second.
int const move_attempts = 50;
DWORD const move_pause_ms = 20;

// Whether the destination is held open by another program: an exclusive
// open meets a sharing violation. Wine refuses a rename onto a file that is
// open at all (opens for no access included, which no sharing check sees)
// with an access denied, the same error as a refusal for want of permission;
// so an access denied is tried again for a while, and is reported as busy
// only where a sharing violation shows that the file is held.
bool held_open(const std::string& destination) {
  // DELETE, which the move needs too; share mode 0 fails while another handle is open.
  File const probe = open_file(destination, DELETE, 0, OPEN_EXISTING);
  return !probe.is_open() && GetLastError() == ERROR_SHARING_VIOLATION;
}

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The names that open a device in any folder, with or without an extension.
bool is_device_name(const char* name) {
  std::size_t length = std::strcspn(name, ".");
  char base[5] = {};
  if (length < 3 || length > 4) return false;
  for (std::size_t i = 0; i < length; ++i) base[i] = ascii_upper(name[i]);
  if (length == 3)
    return std::strcmp(base, "NUL") == 0 || std::strcmp(base, "CON") == 0 ||
           std::strcmp(base, "PRN") == 0 || std::strcmp(base, "AUX") == 0;
  return (std::strncmp(base, "COM", 3) == 0 || std::strncmp(base, "LPT", 3) == 0) &&
         base[3] >= '1' && base[3] <= '9';
}

// \\.\ paths, and \\?\ paths that lead to no drive and no share
// (\\?\pipe\..., \\?\GLOBALROOT\...), name devices, pipes among them.
bool in_device_space(const char* full) {
  if (std::strncmp(full, "\\\\.\\", 4) == 0) return true;
  if (std::strncmp(full, "\\\\?\\", 4) != 0) return false;
  const char* const rest = full + 4;
  bool const drive = ascii_upper(rest[0]) >= 'A' && ascii_upper(rest[0]) <= 'Z' && rest[1] == ':' &&
                     (rest[2] == '\\' || rest[2] == '\0');
  bool const share = ascii_upper(rest[0]) == 'U' && ascii_upper(rest[1]) == 'N' &&
                     ascii_upper(rest[2]) == 'C' && rest[3] == '\\';
  return !drive && !share;
}

std::int64_t size_of(DWORD high, DWORD low) { return static_cast<std::int64_t>(high) << 32 | low; }

FileId id_of(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber,
          static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
}

// The old file's security goes along only when the user cut it off from its
// folder's (a private file); otherwise the new one inherits, as the old one did.
int keep_private_security(HANDLE file, const std::string& old_path) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  DWORD error = GetNamedSecurityInfoA(old_path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                      nullptr, nullptr, &dacl, nullptr, &descriptor);
  if (error != ERROR_SUCCESS) return errno_of(error);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (!GetSecurityDescriptorControl(descriptor, &control, &revision)) {
    error = GetLastError();
  } else if ((control & SE_DACL_PROTECTED) != 0) {
    error = SetSecurityInfo(file, SE_FILE_OBJECT,
                            DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                            nullptr, nullptr, dacl, nullptr);
  }
  LocalFree(descriptor);
  return error == ERROR_SUCCESS ? 0 : errno_of(error);
}

}  // namespace

void File::close(Handle handle) { CloseHandle(reinterpret_cast<HANDLE>(handle)); }

int open_source(const char* path, File& source, SourceKind& kind, FileId& id) {
  source = File();
  // CreateFileA opens no folder without backup semantics; say what it is.
  DWORD const attributes = GetFileAttributesA(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    kind = SourceKind::folder;
    return 0;
  }
  File opened = open_file(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
  if (!opened.is_open()) return last_errno();
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(handle_of(opened)) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(handle_of(opened), &info)) {
    kind = SourceKind::not_regular;
    return 0;
  }
  kind = SourceKind::regular;
  id = id_of(info);
  source = std::move(opened);
  return 0;
}

int measure(const File& source, std::int64_t& size) {
  LARGE_INTEGER zero{};
  LARGE_INTEGER end{};
  if (!SetFilePointerEx(handle_of(source), zero, &end, FILE_END)) return last_errno();
  if (!SetFilePointerEx(handle_of(source), zero, nullptr, FILE_BEGIN)) return last_errno();
  size = end.QuadPart;
  return 0;
}

int read_some(const File& source, unsigned char* buffer, std::size_t size, std::size_t& got) {
  DWORD n = 0;
  if (!ReadFile(handle_of(source), buffer, static_cast<DWORD>(size), &n, nullptr))
    return last_errno();
  got = n;
  return 0;
}

int skip(const File& source, std::int64_t count) {
  LARGE_INTEGER step{};
  step.QuadPart = count;
  return SetFilePointerEx(handle_of(source), step, nullptr, FILE_CURRENT) ? 0 : last_errno();
}

int resolve_destination(const char* path, Destination& destination) {
  // The full path, since the limit holds for it; GetFullPathNameA also finds
  // the name's start, which a byte scan could not in code page 932.
  char full[MAX_PATH];
  char* name = nullptr;
  DWORD const length = GetFullPathNameA(path, sizeof full, full, &name);
  if (length == 0) return last_errno();
  if (length >= sizeof full) return ENAMETOOLONG;
  // A device name, in any folder, or a path into the device space: never
  // opened, so that no port or console is touched.
  if (in_device_space(full) || (name != nullptr && is_device_name(name))) {
    destination = Destination{full, "", File(), DestinationKind::not_regular};
    return 0;
  }
  if (name == nullptr) {  // ends in a separator
    destination = Destination{full, "", File(), DestinationKind::folder};
    return 0;
  }
  destination = Destination{full, std::string(full, name)};

  DWORD const attributes = GetFileAttributesA(full);
  // Wine has no attributes for a Unix device, pipe or socket (it reports an
  // invalid parameter); what is there shows once opened.
  DWORD const error = attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : ERROR_SUCCESS;
  if (error == ERROR_FILE_NOT_FOUND) return 0;
  if (error != ERROR_SUCCESS && error != ERROR_INVALID_PARAMETER) return errno_of(error);
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && error == ERROR_SUCCESS) {
    destination.kind = DestinationKind::folder;
    return 0;
  }
  // Opening for no access reads nothing and changes nothing.
  File const file = open_file(full, 0, share_all, OPEN_EXISTING);
  if (!file.is_open()) {
    DWORD const open_error = GetLastError();
    if (error == ERROR_SUCCESS || open_error != no_such_device) return errno_of(open_error);
    destination.kind = DestinationKind::not_regular;  // a socket under Wine
    return 0;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  bool const disk = GetFileType(handle_of(file)) == FILE_TYPE_DISK &&
                    GetFileInformationByHandle(handle_of(file), &info);
  destination.kind =
      disk && error == ERROR_SUCCESS ? DestinationKind::regular : DestinationKind::not_regular;
  destination.id = id_of(info);
  destination.kept.attributes = attributes;
  return 0;
}

// By its path again: nothing stays open in between.
int open_destination(const Destination& destination, File& file) {
  SourceKind kind = SourceKind::regular;
  FileId id;
  if (int const error = open_source(destination.path.c_str(), file, kind, id)) return error;
  if (kind == SourceKind::regular && id == destination.id) return 0;
  file = File();
  return ENOENT;
}

int check_writable(const Destination& destination) {
  // Refused exactly when writing the file in place would be: the read-only
  // attribute (which Wine lets root open) or the file's security. Opening
  // changes nothing.
  if ((destination.kept.attributes & FILE_ATTRIBUTE_READONLY) != 0) return EACCES;
  File const probe = open_file(destination.path, GENERIC_WRITE, share_all, OPEN_EXISTING);
  if (!probe.is_open()) {
    // Held by another program, such as a build that has just put it in
    // place: busy, not refused, and the move waits for it.
    DWORD const error = GetLastError();
    return error == ERROR_SHARING_VIOLATION ? 0 : errno_of(error);
  }
  return 0;
}

std::size_t path_limit() { return MAX_PATH - 1; }

std::uint32_t process_number() { return GetCurrentProcessId(); }

// Windows has no file without a name: the delete disposition does that work.
int create_unnamed(const Destination& /*destination*/, File& /*file*/) { return EOPNOTSUPP; }

int create_named(const Destination& /*destination*/, const std::string& path, File& file) {
  // Held open until it is moved: shared for deletion only, which the move
  // needs, so that nothing else writes it meanwhile.
  file = open_file(path, GENERIC_WRITE | DELETE | WRITE_DAC, FILE_SHARE_DELETE, CREATE_NEW);
  if (!file.is_open()) return last_errno();
  // Where the file system cannot, `remove` sets it again.
  set_delete_disposition(handle_of(file), true);
  return 0;
}

// Never asked: no file is made without a name.
int name_unnamed(const File& /*file*/, const Destination& /*destination*/,
                 const std::string& /*path*/) {
  return EINVAL;
}

int write_some(const File& file, const unsigned char* data, std::size_t size,
               std::size_t& written) {
  DWORD n = 0;
  if (!WriteFile(handle_of(file), data, static_cast<DWORD>(size), &n, nullptr)) return last_errno();
  written = n;
  return 0;
}

int commit(const File& file, const Destination& destination, Committed& /*committed*/) {
  HANDLE const handle = handle_of(file);
  if (destination.kind == DestinationKind::regular) {
    // The attributes as the refusals saw them; the creation time by the path.
    WIN32_FILE_ATTRIBUTE_DATA old{};
    if (!GetFileAttributesExA(destination.path.c_str(), GetFileExInfoStandard, &old))
      return last_errno();
    // Zero times are left as they are; no attribute at all is "normal".
    FILE_BASIC_INFO basic{};
    basic.CreationTime.LowPart = old.ftCreationTime.dwLowDateTime;
    basic.CreationTime.HighPart = static_cast<LONG>(old.ftCreationTime.dwHighDateTime);
    DWORD const attributes = destination.kept.attributes & kept_attributes;
    basic.FileAttributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
    if (!SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic))
      return last_errno();
    if (int const error = keep_private_security(handle, destination.path)) return error;
  }
  return FlushFileBuffers(handle) ? 0 : last_errno();
}

int replace(File file, const std::string& path, const Destination& destination) {
  HANDLE const handle = handle_of(file);
  // From here on a killed build may leave the temporary: the shortest span.
  // A file system without the disposition never had it set.
  if (!set_delete_disposition(handle, false)) {
    DWORD const error = GetLastError();  // before delete_pending's own calls
    if (delete_pending(handle)) return errno_of(error);
  }
  // Closed before the move, so that storage that reports a write's error
  // only at close (a network mount) fails the build and not the seed. Wine
  // drops close's error: what the close lost shows in the size by the name.
  LARGE_INTEGER written{};
  if (!GetFileSizeEx(handle, &written)) return last_errno();
  if (!CloseHandle(reinterpret_cast<HANDLE>(file.release()))) return last_errno();
  WIN32_FILE_ATTRIBUTE_DATA closed{};
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &closed)) return last_errno();
  if (size_of(closed.nFileSizeHigh, closed.nFileSizeLow) != written.QuadPart) return EIO;
  // One rename: a reader finds the old seed file or the new one, never none.
  DWORD error = ERROR_SUCCESS;
  for (int attempt = 1;; ++attempt) {
    if (MoveFileExA(path.c_str(), destination.path.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return 0;
    error = GetLastError();
    bool const may_be_held = error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED;
    if (!may_be_held || attempt == move_attempts) break;
    Sleep(move_pause_ms);
  }
  bool const busy = error == ERROR_SHARING_VIOLATION ||
                    (error == ERROR_ACCESS_DENIED && held_open(destination.path));
  return busy ? EBUSY : errno_of(error);
}

int remove(const Destination& /*destination*/, const std::string& path, File file) {
  if (path.empty()) return 0;  // never on Windows: no file is made without a name
  if (!file.is_open()) {
    file = open_file(path, GENERIC_WRITE | DELETE, share_all, OPEN_EXISTING);
    if (!file.is_open()) return GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : last_errno();
  }
  // Emptied first: where the folder keeps it (append-only), no record stays.
  HANDLE const handle = handle_of(file);
  LARGE_INTEGER const start{};
  SetFilePointerEx(handle, start, nullptr, FILE_BEGIN);
  SetEndOfFile(handle);
  DWORD const error = set_delete_disposition(handle, true) ? ERROR_SUCCESS : GetLastError();
  file = File();
  // Wine reports no failure of the removal itself (it is the last close's):
  // a name that still shows attributes is what is left, told as Windows
  // would. One whose removal waits for another program's handle shows none
  // (delete pending), and goes.
  if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) return 0;
  return error != ERROR_SUCCESS ? errno_of(error) : EACCES;
}

int name_count(const File& file, std::uint64_t& names) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle_of(file), &info)) return last_errno();
  names = info.nNumberOfLinks;
  return 0;
}

}  // namespace seed_file_io
