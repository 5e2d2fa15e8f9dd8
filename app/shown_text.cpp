#include "app/shown_text.h"

#include <cstring>
#include <vector>

#include "app/seed_messages.h"
#ifdef _WIN32
// Outside the seam's lean set: the file dialog's control ids.
#include <dlgs.h>
#endif

namespace {

// The code page of the program's own texts.
UINT const text_code_page = 932;

std::wstring wide_from(UINT code_page, const char* text) {
  if (text == nullptr || *text == '\0') return {};
  int const length = MultiByteToWideChar(code_page, 0, text, -1, nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(code_page, 0, text, -1, &wide[0], length);
  wide.resize(static_cast<std::size_t>(length - 1));
  return wide;
}

// The descriptions of a file-type list, the dialog's entries in order.
std::vector<std::wstring> descriptions_of(const char* list) {
  std::vector<std::wstring> descriptions;
  for (const char* entry = list; *entry != '\0';) {
    descriptions.push_back(wide_from(text_code_page, entry));
    entry += std::strlen(entry) + 1;
    if (*entry == '\0') break;
    entry += std::strlen(entry) + 1;
  }
  return descriptions;
}

// The dialog's procedure is an ANSI one: through it the title would be set,
// and read (by the caption's painting too), in the ANSI code page. So the
// default procedure keeps it wide, and a wide procedure in front of the
// dialog's answers for it; the one dialog shown at a time has it.
WNDPROC dialog_procedure = nullptr;

LRESULT CALLBACK wide_title_procedure(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_GETTEXT || message == WM_GETTEXTLENGTH)
    return DefWindowProcW(dialog, message, wparam, lparam);
  return CallWindowProcW(dialog_procedure, dialog, message, wparam, lparam);
}

}  // namespace

bool texts_read_narrow() { return GetACP() == text_code_page; }

void show_error_box(HWND owner, const std::string& text, const char* ansi_path) {
  if (texts_read_narrow()) {
    std::string const whole = ansi_path != nullptr ? text + ansi_path : text;
    MessageBoxA(owner, whole.c_str(), seed_error_caption, MB_OK);
    return;
  }
  std::wstring const whole = wide_from(text_code_page, text.c_str()) + wide_from(CP_ACP, ansi_path);
  MessageBoxW(owner, whole.c_str(), wide_from(text_code_page, seed_error_caption).c_str(), MB_OK);
}

void show_dialog_texts(HWND dialog, const OPENFILENAMEA& record) {
  if (texts_read_narrow()) return;
  if (record.lpstrTitle != nullptr) {
    std::wstring const title = wide_from(text_code_page, record.lpstrTitle);
    DefWindowProcW(dialog, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(title.c_str()));
    dialog_procedure = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(wide_title_procedure)));
  }
  if (record.lpstrFilter == nullptr) return;
  std::vector<std::wstring> const descriptions = descriptions_of(record.lpstrFilter);
  HWND const types = GetDlgItem(dialog, cmb1);
  LRESULT const count = SendMessageW(types, CB_GETCOUNT, 0, 0);
  if (count < 0 || static_cast<std::size_t>(count) != descriptions.size()) return;
  // Each entry keeps its data, which the dialog filters by, and the choice stays.
  LRESULT const chosen = SendMessageW(types, CB_GETCURSEL, 0, 0);
  for (std::size_t i = 0; i < descriptions.size(); ++i) {
    LRESULT const data = SendMessageW(types, CB_GETITEMDATA, i, 0);
    SendMessageW(types, CB_DELETESTRING, i, 0);
    SendMessageW(types, CB_INSERTSTRING, i, reinterpret_cast<LPARAM>(descriptions[i].c_str()));
    SendMessageW(types, CB_SETITEMDATA, i, data);
  }
  SendMessageW(types, CB_SETCURSEL, static_cast<WPARAM>(chosen), 0);
}
