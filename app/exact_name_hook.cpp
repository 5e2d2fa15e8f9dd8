#include "app/exact_name_hook.h"

#include <string>
#include <vector>

#include "app/seed_messages.h"
#include "app/settings.h"
#include "platform/ansi_name.h"
#ifdef _WIN32
// Outside the seam's lean set: the dialog's control ids and SHGetPathFromIDListW.
#include <dlgs.h>
#include <shlobj.h>
#endif

namespace {

// Long enough for any name the record's 260 characters can take back.
int const name_field_size = 1024;

std::wstring name_field(HWND dialog) {
  std::wstring text(name_field_size, L'\0');
  UINT const length = GetDlgItemTextW(dialog, cmb13, &text[0], name_field_size);
  text.resize(length);
  return text;
}

// From the folder's item list: the dialog answers its path messages (and
// CDM_GETFILEPATH) in the ANSI code page when the dialog is an ANSI one,
// whichever form of SendMessage asks. Empty for a folder with no path.
std::wstring folder_shown(HWND dialog) {
  LRESULT const size = SendMessageW(dialog, CDM_GETFOLDERIDLIST, 0, 0);
  if (size <= 0) return {};
  std::vector<unsigned char> list(static_cast<std::size_t>(size));
  if (SendMessageW(dialog, CDM_GETFOLDERIDLIST, list.size(),
                   reinterpret_cast<LPARAM>(list.data())) != size)
    return {};
  wchar_t path[MAX_PATH] = L"";
  if (!SHGetPathFromIDListW(reinterpret_cast<LPCITEMIDLIST>(list.data()), path)) return {};
  return path;
}

// The name as the dialog takes it from its field: one in quotes without them.
std::wstring name_taken(const std::wstring& field) {
  if (field.empty() || field.front() != L'"') return field;
  std::size_t const end = field.find(L'"', 1);
  return field.substr(1, end == std::wstring::npos ? std::wstring::npos : end - 1);
}

// The message for a name the narrow calls would take as another, or that
// zav.ini could not hold as one value, or null; `narrow` is its exact form.
const char* refusal(const std::wstring& wide, std::string& narrow) {
  if (!exact_ansi_name(wide, narrow)) return inexact_name_text;
  if (!fits_one_value(narrow.c_str())) return control_character_name_text;
  if (!part_windows_strips(wide).empty()) return stripped_name_text;
  return nullptr;
}

// The bytes of the path the dialog hands back: the name alone when it names
// its drive or share, else in the folder shown (a ".." in it would make the
// path shorter: stricter than needed, never looser).
std::size_t path_bytes(const std::wstring& name, const std::string& narrow_name,
                       const std::wstring& folder, const std::string& narrow_folder) {
  bool const absolute =
      name.size() >= 2 && (name[1] == L':' || (name[0] == L'\\' && name[1] == L'\\'));
  if (absolute || folder.empty()) return narrow_name.size();
  return narrow_folder.size() + (folder.back() == L'\\' ? 0 : 1) + narrow_name.size();
}

// The message for the chosen name, or null.
const char* refusal_on_ok(HWND dialog, DWORD capacity) {
  std::wstring const name = name_taken(name_field(dialog));
  std::wstring const folder = folder_shown(dialog);
  std::string narrow_name;
  std::string narrow_folder;
  // The folder counts even beside a full path typed: stricter than needed, never looser.
  const char* text = refusal(name, narrow_name);
  if (text == nullptr) text = refusal(folder, narrow_folder);
  // Beyond its capacity, the narrow dialog cuts the path it hands back.
  if (text == nullptr && path_bytes(name, narrow_name, folder, narrow_folder) >= capacity)
    text = long_path_text;
  return text;
}

}  // namespace

UINT_PTR CALLBACK exact_name_hook(HWND hook_dialog, UINT message, WPARAM /*wparam*/,
                                  LPARAM lparam) {
  if (message != WM_NOTIFY || reinterpret_cast<const NMHDR*>(lparam)->code != CDN_FILEOK) return 0;
  // The hook runs in a child of the Explorer dialog, which holds the controls.
  HWND const dialog = GetParent(hook_dialog);
  const char* const text =
      refusal_on_ok(dialog, reinterpret_cast<const OFNOTIFYA*>(lparam)->lpOFN->nMaxFile);
  if (text == nullptr) return 0;
  MessageBoxA(dialog, text, seed_error_caption, MB_OK);
  // Nonzero keeps the dialog open, once the hook says it handled the notice.
  SetWindowLongPtrA(hook_dialog, DWLP_MSGRESULT, 1);
  return TRUE;
}
