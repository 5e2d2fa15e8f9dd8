#include "app/module_path.h"

#include "platform/win32.h"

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
