// The stand-in's module: its handle and file name, its icon, and the stock
// icon, cursor and brush.
#include <cstring>
#include <cwchar>

#include "platform/host/recording_state.h"

using namespace recording::internal;
using recording::render;

namespace {

// Resource names are either numbers ("#101") or texts.
std::string resource_name(LPCSTR name) {
  // A name below 0x10000 is a number packed into the pointer, so it must be tested before anything
  // reads it as text. MAKEINTRESOURCEA(101) gives "#101", and a null name gives "#0".
  auto const value = reinterpret_cast<UINT_PTR>(name);
  if (value < 0x10000) return "#" + number(static_cast<long long>(value));
  return name;
}

}  // namespace

// Only a null name, which asks for the program itself, finds a module; a named one is answered as
// not loaded.
HMODULE GetModuleHandleA(LPCSTR name) {
  notify(record("GetModuleHandleA", {text_or_null(name)}));
  return name ? nullptr : the_module;
}

// As Windows does since Vista: a path that does not fit is cut and
// terminated (or, as Wine does, left unterminated), and the result is the size.
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
  // The observer runs before the script is read, so what it changes there already counts for this
  // call.
  notify(record("GetModuleFileNameA", {render(module), number(size)}));
  // With size 0, size - 1 below would wrap to the largest DWORD and the copy would run far past
  // the buffer.
  if (size == 0) return 0;
  const std::string& name = state().script.module_file_name;
  if (name.size() >= size && state().script.cut_module_name_unterminated) {
    std::memcpy(buffer, name.data(), size);
    return size;
  }
  // A name of exactly size characters does not fit, since the terminator needs a place. Ten
  // characters into size 10 copy nine and return 10; into size 11 they copy whole and also return
  // 10, so a cut shows only as a result equal to size.
  DWORD const length = static_cast<DWORD>(name.size() < size ? name.size() : size - 1);
  std::memcpy(buffer, name.data(), length);
  buffer[length] = '\0';
  return name.size() < size ? length : size;
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
  notify(record("GetModuleFileNameW", {render(module), number(size)}));
  if (size == 0) return 0;
  const recording::Script& script = state().script;
  std::wstring name;
  if (script.module_wide_name) {
    name = *script.module_wide_name;
  } else {
    const std::string& narrow = script.module_file_name;
    int const length = MultiByteToWideChar(CP_ACP, 0, narrow.c_str(), -1, nullptr, 0);
    // The measured length counts the terminator, because -1 was passed. At least one zero is kept
    // even when the conversion fails, so that wcslen below finds an end.
    name.assign(static_cast<std::size_t>(length > 0 ? length : 1), L'\0');
    MultiByteToWideChar(CP_ACP, 0, narrow.c_str(), -1, &name[0], length);
    // Drops the counted terminator; the comparison with size below needs the characters alone.
    name.resize(std::wcslen(name.c_str()));
  }
  DWORD const length = static_cast<DWORD>(name.size() < size ? name.size() : size - 1);
  std::wmemcpy(buffer, name.data(), length);
  buffer[length] = L'\0';
  return name.size() < size ? length : size;
}

// The length without the terminator when it fits, else the size it needs.
DWORD GetShortPathNameW(LPCWSTR long_path, LPWSTR short_path, DWORD size) {
  notify(record("GetShortPathNameW", {number(static_cast<long long>(size))}));
  const auto& names = state().script.short_names;
  auto const found = names.find(long_path);
  // A path with no scripted short name is answered with itself.
  std::wstring const answer = found == names.end() ? std::wstring(long_path) : found->second;
  // Eight characters with size 8 return 9 and leave the buffer untouched; with size 9 they are
  // copied and return 8.
  if (answer.size() >= size) return static_cast<DWORD>(answer.size() + 1);
  std::wmemcpy(short_path, answer.c_str(), answer.size() + 1);
  return static_cast<DWORD>(answer.size());
}

HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
  notify(record("LoadIconA", {render(instance), resource_name(name)}));
  if (!instance && name == IDI_APPLICATION) return application_icon;
  const std::optional<WORD>& own_icon = state().script.icon_resource;
  // Compares pointers, not text: the scripted number is packed the same way as the caller's, so a
  // name spelled as a string never matches.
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

// Nothing is released: the handle keeps its meaning, and the result only tells whether it was
// null.
BOOL DeleteObject(HGDIOBJ object) {
  notify(record("DeleteObject", {render(object)}));
  return object != nullptr;
}
