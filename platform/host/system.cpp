// The stand-in's kernel32/advapi32/user32 calls that the seed builder makes:
// tick, hardware profile, message box.
#include <iconv.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "platform/host/system_control.h"
#include "platform/win32.h"

namespace {

std::optional<DWORD> fixed_tick;
bool hw_profile_fixed = false;
std::optional<std::string> fixed_guid;  // empty optional: the call fails
std::vector<host_system::MessageBoxCall> boxes;
bool echo_boxes = true;

// Code page 932 to UTF-8 for the terminal; bytes that do not convert are
// shown as '?'.
std::string utf8_of_cp932(const char* text) {
  std::string out;
  iconv_t const cd = iconv_open("UTF-8", "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) return text;
  char* in = const_cast<char*>(text);
  std::size_t in_left = std::strlen(text);
  while (in_left > 0) {
    char chunk[256];
    char* o = chunk;
    std::size_t o_left = sizeof chunk;
    std::size_t const r = iconv(cd, &in, &in_left, &o, &o_left);
    out.append(chunk, o - chunk);
    if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
      out += '?';
      ++in;
      --in_left;
    }
  }
  iconv_close(cd);
  return out;
}

bool read_machine_id(char hex[33]) {
  std::FILE* f = std::fopen("/etc/machine-id", "r");
  if (f == nullptr) return false;
  char line[64] = {};
  bool const ok = std::fgets(line, sizeof line, f) != nullptr;
  std::fclose(f);
  if (!ok) return false;
  for (int i = 0; i < 32; ++i) {
    char const c = line[i];
    bool const digit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!digit) return false;
    hex[i] = (c >= 'a' && c <= 'f') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  hex[32] = '\0';
  return true;
}

}  // namespace

DWORD GetTickCount() {
  if (fixed_tick) return *fixed_tick;
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  std::uint64_t const ms = std::uint64_t(now.tv_sec) * 1000 + std::uint64_t(now.tv_nsec) / 1000000;
  return static_cast<DWORD>(ms);  // wraps at 32 bits, as Windows' does after 49.7 days
}

BOOL GetCurrentHwProfileA(HW_PROFILE_INFOA* info) {
  std::string guid;
  if (hw_profile_fixed) {
    if (!fixed_guid) return FALSE;
    guid = fixed_guid->substr(0, 38);
  } else {
    char hex[33];
    if (!read_machine_id(hex)) return FALSE;
    // {8-4-4-4-12}, upper case, as Windows writes a GUID.
    guid = std::string("{") + std::string(hex, 8) + "-" + std::string(hex + 8, 4) + "-" +
           std::string(hex + 12, 4) + "-" + std::string(hex + 16, 4) + "-" +
           std::string(hex + 20, 12) + "}";
  }
  std::memset(info, 0, sizeof *info);
  info->dwDockInfo = 1 | 4;  // DOCKINFO_UNDOCKED | DOCKINFO_USER_SUPPLIED: a desktop
  std::memcpy(info->szHwProfileGuid, guid.data(), guid.size());
  std::snprintf(info->szHwProfileName, sizeof info->szHwProfileName, "%s", "Profile 1");
  return TRUE;
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
  std::string const shown_text = text ? text : "";
  std::string const shown_caption = caption ? caption : "";
  boxes.push_back({owner, shown_text, shown_caption, style});
  if (echo_boxes) {
    std::fprintf(stderr, "[%s] %s\n", utf8_of_cp932(shown_caption.c_str()).c_str(),
                 utf8_of_cp932(shown_text.c_str()).c_str());
  }
  return IDOK;
}

namespace host_system {

void fix_tick(DWORD tick) { fixed_tick = tick; }

void fix_hw_profile_guid(const char* guid_text) {
  hw_profile_fixed = true;
  if (guid_text) {
    fixed_guid = std::string(guid_text);
  } else {
    fixed_guid.reset();
  }
}

const std::vector<MessageBoxCall>& message_boxes() { return boxes; }
void clear_message_boxes() { boxes.clear(); }
void echo_message_boxes(bool on) { echo_boxes = on; }

void reset_controls() {
  fixed_tick.reset();
  hw_profile_fixed = false;
  fixed_guid.reset();
  clear_message_boxes();
  echo_message_boxes(true);
}

}  // namespace host_system
