#include "app/module_path.h"

#include <vector>

#include "platform/ansi_name.h"

std::string module_folder_of(const char* executable_path) {
  std::string folder = executable_path;
  std::string::size_type last_backslash = std::string::npos;
  for (std::string::size_type i = 0; i < folder.size(); ++i) {
    auto const byte = static_cast<BYTE>(folder[i]);
    if (byte == '\\') {
      last_backslash = i;
    } else if (IsDBCSLeadByte(byte) && i + 1 < folder.size()) {
      ++i;  // the trail byte may be 0x5C
    }
  }
  // A path without a folder leaves the settings file relative to the current one.
  if (last_backslash == std::string::npos) return std::string();
  folder.erase(last_backslash);
  folder += '\\';
  return folder;
}

namespace {

// The longest path the wide calls return.
DWORD const longest_wide_path = 32768;

std::optional<std::string> narrow_folder(const std::wstring& folder) {
  std::string narrow;
  if (folder.empty() || !exact_ansi_name(folder, narrow) || narrow.size() > longest_module_dir)
    return std::nullopt;
  return narrow;
}

std::wstring short_form(const std::wstring& folder) {
  std::vector<wchar_t> buffer(longest_wide_path);
  DWORD const length = GetShortPathNameW(folder.c_str(), buffer.data(), longest_wide_path);
  if (length == 0 || length >= longest_wide_path) return {};
  std::wstring short_folder(buffer.data(), length);
  if (short_folder.back() != L'\\') short_folder += L'\\';
  return short_folder;
}

}  // namespace

std::optional<std::string> program_folder(HMODULE module) {
  char narrow[MAX_PATH];
  DWORD const narrow_length = GetModuleFileNameA(module, narrow, sizeof narrow);
  std::vector<wchar_t> wide(longest_wide_path);
  DWORD const wide_length = GetModuleFileNameW(module, wide.data(), longest_wide_path);
  if (wide_length == 0 || wide_length >= longest_wide_path) {
    // Only the narrow path is known: whole (a cut one names an ancestor, and
    // under Wine is left unterminated), it is the best there is.
    if (narrow_length == 0 || narrow_length >= sizeof narrow) return std::nullopt;
    std::string const folder = module_folder_of(std::string(narrow, narrow_length).c_str());
    if (folder.empty()) return std::nullopt;
    return folder;
  }
  std::wstring const path(wide.data(), wide_length);
  std::wstring::size_type const last_backslash = path.rfind(L'\\');
  if (last_backslash == std::wstring::npos) return std::nullopt;
  std::wstring const folder = path.substr(0, last_backslash + 1);
  // Where the narrow path was exact and whole, this is its folder.
  if (std::optional<std::string> exact = narrow_folder(folder)) return exact;
  return narrow_folder(short_form(folder));
}
