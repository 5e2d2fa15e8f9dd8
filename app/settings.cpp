#include "app/settings.h"

#include <cstring>
#include <string>

#include "app/module_path.h"
#include "app/options.h"
#include "app/seed_messages.h"

char const settings_section[] = "zavx";

bool fits_one_value(LPCSTR text) {
  for (const char* at = text; *at != '\0'; ++at) {
    auto const byte = static_cast<unsigned char>(*at);
    if (byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

namespace {

// A write can report success and not hold: on a full disk the file is
// rewritten in place up to the limit.
bool reads_back(LPCSTR section, LPCSTR key, LPCSTR text, LPCSTR path) {
  // One byte more than the text, so that a longer value shows.
  std::string value(std::strlen(text) + 2, '\0');
  GetPrivateProfileStringA(section, key, "", &value[0], static_cast<DWORD>(value.size()), path);
  return std::strcmp(value.c_str(), text) == 0;
}

// The box's own loop takes the next queued command, whose write may fail
// too: one box at a time.
void tell_unwritable(LPCSTR path) {
  if (settings_box_shown) return;
  settings_box_shown = true;
  std::string const message = std::string(settings_unwritable_text) + path;
  MessageBoxA(nullptr, message.c_str(), seed_error_caption, MB_OK);
  settings_box_shown = false;
}

// A lost write would look saved until the next start, so say so. A value
// that zav.ini cannot hold as one is not written.
void write_setting(LPCSTR section, LPCSTR key, LPCSTR text, LPCSTR path) {
  if (fits_one_value(text) && WritePrivateProfileStringA(section, key, text, path) &&
      reads_back(section, key, text, path))
    return;
  tell_unwritable(path);
}

}  // namespace

void load_settings() {
  // A missing key yields option.initial, so a first start without a settings file still sets each
  // flag.
  for (Option const& option : options) {
    *option.flag = static_cast<std::int32_t>(
        GetPrivateProfileIntA(settings_section, option.key, option.initial, settings_path.c_str()));
  }
}

void store_int_setting(LPCSTR section, LPCSTR key, std::int32_t value, LPCSTR path) {
  // The longest value, "-2147483648", needs 12 bytes with its terminator.
  char text[20];
  wsprintfA(text, "%d", static_cast<int>(value));
  write_setting(section, key, text, path);
}

void store_seed_setting(LPCSTR seed_path) {
  write_setting(settings_section, "seed", seed_path, settings_path.c_str());
}
