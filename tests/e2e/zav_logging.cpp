// A test build of zav.dll: the same two entry points, each call appended as
// one line "ORDINAL PID" to zav-calls.log beside the DLL, so that the
// end-to-end suite can count them.
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "companion/zav.h"

namespace {

HMODULE self;

// The wide path: the narrow one is best-fitted and cut, and would lead
// elsewhere from a folder such as the suite's Łódź.
void log_call(int ordinal) {
  static wchar_t path[32768 + 16];
  DWORD n = GetModuleFileNameW(self, path, 32768);
  while (n > 0 && path[n - 1] != L'\\') --n;
  std::swprintf(path + n, sizeof path / sizeof *path - n, L"zav-calls.log");
  HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  char line[32];
  int length = std::snprintf(line, sizeof line, "%d %lu\n", ordinal, GetCurrentProcessId());
  DWORD written = 0;
  WriteFile(file, line, length, &written, nullptr);
  CloseHandle(file);
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) self = instance;
  return TRUE;
}

extern "C" int WINAPI zav_ordinal_2(void) {
  log_call(2);
  return 0;
}

extern "C" int WINAPI zav_ordinal_3(void) {
  log_call(3);
  return 0;
}
