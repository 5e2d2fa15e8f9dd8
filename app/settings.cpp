#include "app/settings.h"

#include <string>

#include "app/module_path.h"
#include "app/options.h"
#include "app/seed_messages.h"
#include "app/shown_text.h"

char const settings_section[] = "zavx";

namespace {

// A lost write would look saved until the next start, so say so. No path:
// the program's folder has no narrow name, which the user was told at start.
void write_setting(LPCSTR section, LPCSTR key, LPCSTR text, LPCSTR path) {
  if (*path == '\0' || WritePrivateProfileStringA(section, key, text, path)) return;
  show_error_box(nullptr, settings_unwritable_text, path);
}

}  // namespace

void load_settings() {
  for (Option const& option : options) {
    *option.flag = static_cast<std::int32_t>(
        GetPrivateProfileIntA(settings_section, option.key, option.initial, settings_path.c_str()));
  }
}

void store_int_setting(LPCSTR section, LPCSTR key, std::int32_t value, LPCSTR path) {
  char text[20];
  wsprintfA(text, "%d", static_cast<int>(value));
  write_setting(section, key, text, path);
}

void store_seed_setting(LPCSTR seed_path) {
  write_setting(settings_section, "seed", seed_path, settings_path.c_str());
}
