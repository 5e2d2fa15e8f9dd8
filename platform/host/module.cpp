// The stand-in's module: its handle and file name, its icon, and the stock
// icon, cursor and brush.
#include <cstring>

#include "platform/host/recording_state.h"

using namespace recording::internal;
using recording::render;

namespace {

// Resource names are either numbers ("#101") or texts.
std::string resource_name(LPCSTR name) {
  auto const value = reinterpret_cast<UINT_PTR>(name);
  if (value < 0x10000) return "#" + number(static_cast<long long>(value));
  return name;
}

}  // namespace

HMODULE GetModuleHandleA(LPCSTR name) {
  notify(record("GetModuleHandleA", {text_or_null(name)}));
  return name ? nullptr : the_module;
}

// As Windows does since Vista: a path that does not fit is cut and terminated.
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
  notify(record("GetModuleFileNameA", {render(module), number(size)}));
  if (size == 0) return 0;
  const std::string& name = state().script.module_file_name;
  DWORD const length = static_cast<DWORD>(name.size() < size ? name.size() : size - 1);
  std::memcpy(buffer, name.data(), length);
  buffer[length] = '\0';
  return name.size() < size ? length : size;
}

HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
  notify(record("LoadIconA", {render(instance), resource_name(name)}));
  if (!instance && name == IDI_APPLICATION) return application_icon;
  const std::optional<WORD>& own_icon = state().script.icon_resource;
  if (instance == the_module && own_icon && name == MAKEINTRESOURCEA(*own_icon)) {
    return program_icon;
  }
  return nullptr;
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
  notify(record("LoadCursorA", {render(instance), resource_name(name)}));
  return !instance && name == IDC_ARROW ? arrow_cursor : nullptr;
}

HGDIOBJ GetStockObject(int object) {
  notify(record("GetStockObject", {number(object)}));
  return object == WHITE_BRUSH ? white_brush : nullptr;
}

BOOL DeleteObject(HGDIOBJ object) {
  notify(record("DeleteObject", {render(object)}));
  return object != nullptr;
}
