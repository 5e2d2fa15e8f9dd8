// A name in the ANSI code page, as the narrow calls take it, made from the
// wide form the system holds. The system's own conversion substitutes what
// looks alike (é as e, ¥ as the separator \), so a narrow name can lead to
// another file: only an exact conversion is taken.
#pragma once

#include <string>

#include "platform/win32.h"

// True when `wide` has an exact form in the ANSI code page, left in `ansi`.
inline bool exact_ansi_name(const std::wstring& wide, std::string& ansi) {
  ansi.clear();
  if (wide.empty()) return true;
  int const wide_length = static_cast<int>(wide.size());
  // UTF-8 as the ANSI code page (a Windows 10 option) takes neither the flag
  // nor the default-character report; the round trip below still holds.
  bool const utf8 = GetACP() == CP_UTF8;
  DWORD const flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL used_default = FALSE;
  BOOL* const report = utf8 ? nullptr : &used_default;
  int const size =
      WideCharToMultiByte(CP_ACP, flags, wide.data(), wide_length, nullptr, 0, nullptr, report);
  if (size <= 0) return false;
  ansi.resize(static_cast<std::size_t>(size));
  if (WideCharToMultiByte(CP_ACP, flags, wide.data(), wide_length, &ansi[0], size, nullptr,
                          report) != size ||
      used_default)
    return false;
  // Stricter than the flag: the name read back is the same name.
  int const back_length =
      MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, ansi.data(), size, nullptr, 0);
  if (back_length != wide_length) return false;
  std::wstring back(static_cast<std::size_t>(back_length), L'\0');
  MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, ansi.data(), size, &back[0], back_length);
  return back == wide;
}
