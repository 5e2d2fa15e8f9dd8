// The string helpers of kernel32 and user32, in the ANSI code page.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/host/code_page_932.h"
#include "platform/win32.h"

// Unbounded, as Win32's own is.
LPSTR lstrcpyA(LPSTR to, LPCSTR from) {
  // NOLINTNEXTLINE(clang-analyzer-security.insecureAPI.strcpy): Win32's contract
  return std::strcpy(to, from);
}

// Code page 936's lead bytes are 0x81 to 0xFE; 1252 and UTF-8 have none.
BOOL IsDBCSLeadByte(BYTE byte) {
  switch (GetACP()) {
    case 932:
      return is_lead_byte_932(byte) ? TRUE : FALSE;
    case 936:
      return byte >= 0x81 && byte <= 0xFE ? TRUE : FALSE;
    default:
      return FALSE;
  }
}

// wsprintfA writes at most 1024 bytes; the program formats only "%d".
int wsprintfA(LPSTR out, LPCSTR format, ...) {  // NOLINT(cert-dcl50-cpp): Win32's signature
  std::va_list args;
  va_start(args, format);
  int const length = std::vsnprintf(out, 1024, format, args);
  va_end(args);
  return length < 0 ? 0 : (length > 1023 ? 1023 : length);
}
