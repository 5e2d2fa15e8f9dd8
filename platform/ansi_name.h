// A name as the narrow calls take it, made from the wide form the system
// holds, and the rules under which it still names the same file. The
// system's own conversion substitutes what looks alike (é as e, ¥ as the
// separator \), and its path rules drop a part's trailing dots and spaces
// (seed.sed. opens seed.sed): either way the name leads to another file.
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

// The first part of `path` that ends in a dot or a space, which Windows
// drops (so the path would name another file); empty when there is none.
// "." and ".." are the walk's own. The long form \\?\ keeps such a name,
// but a file so named is one that no narrow name, zav.ini's included, reaches.
inline std::wstring part_windows_strips(const std::wstring& path) {
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find_first_of(L"\\/", start);
    if (end == std::wstring::npos) end = path.size();
    std::wstring part = path.substr(start, end - start);
    if (!part.empty() && part != L"." && part != L".." &&
        (part.back() == L'.' || part.back() == L' '))
      return part;
    start = end + 1;
  }
  return {};
}
