// The stand-in's common file dialogs: each call is journaled with the record
// as it was, and the scripted "user" confirms a path or cancels. An Explorer
// dialog with a hook sends it CDN_INITDONE once it shows its title and file
// types (the record's, read in the ANSI code page), then the scripted
// notices of the user's moves and each confirmation (CDN_FILEOK), while the
// hook's calls, journaled too, see the scripted name field and folder and
// may change the title and the file types.
#include <algorithm>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/host/recording_state.h"

using namespace recording::internal;

namespace {

// The file-type list as a sequence of strings, up to its closing empty string.
std::vector<std::string> split_file_types(LPCSTR list) {
  std::vector<std::string> out;
  if (!list) return out;
  for (LPCSTR entry = list; *entry; entry += std::strlen(entry) + 1) out.emplace_back(entry);
  return out;
}

recording::FileDialog snapshot(const OPENFILENAMEA& r) {
  recording::FileDialog d;
  d.struct_size = r.lStructSize;
  d.owner = r.hwndOwner;
  d.file_types = split_file_types(r.lpstrFilter);
  d.filter_index = r.nFilterIndex;
  if (r.lpstrFile) d.file = r.lpstrFile;
  d.max_file = r.nMaxFile;
  d.has_file_title = r.lpstrFileTitle != nullptr;
  d.max_file_title = r.nMaxFileTitle;
  d.has_initial_dir = r.lpstrInitialDir != nullptr;
  if (r.lpstrTitle) d.title = r.lpstrTitle;
  d.flags = r.Flags;
  d.has_default_extension = r.lpstrDefExt != nullptr;
  d.has_hook = r.lpfnHook != nullptr;
  return d;
}

bool has_hook(const OPENFILENAMEA* r) {
  return (r->Flags & (OFN_ENABLEHOOK | OFN_EXPLORER)) == (OFN_ENABLEHOOK | OFN_EXPLORER) &&
         r->lpfnHook != nullptr;
}

UINT_PTR send_notice(OPENFILENAMEA* r, UINT code) {
  OFNOTIFYA notice{{the_file_dialog, 0, code}, r, code == CDN_FILEOK ? r->lpstrFile : nullptr};
  return r->lpfnHook(the_hook_dialog, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notice));
}

// As the dialog manager answers: the result the hook set, if it said it
// handled the notice.
bool kept_open_by_hook(OPENFILENAMEA* r) {
  state().dialog_result = 0;
  UINT_PTR const handled = send_notice(r, CDN_FILEOK);
  return handled != 0 && state().dialog_result != 0;
}

std::wstring read_in_ansi(LPCSTR text) {
  if (!text || !*text) return {};
  int const length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (length <= 0) return L"?";
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text, -1, &wide[0], length);
  wide.resize(std::wcslen(wide.c_str()));
  return wide;
}

// The dialog as it comes up; each file type's data is its index.
void show_dialog(const OPENFILENAMEA& r) {
  State& s = state();
  s.dialog_procedure = nullptr;
  s.dialog_title = read_in_ansi(r.lpstrTitle);
  s.dialog_types.clear();
  std::vector<std::string> const types = split_file_types(r.lpstrFilter);
  for (std::size_t i = 0; i + 1 < types.size(); i += 2)
    s.dialog_types.emplace_back(read_in_ansi(types[i].c_str()), static_cast<LRESULT>(i / 2));
  s.dialog_type_chosen = s.dialog_types.empty() ? CB_ERR : 0;
}

// The dialog's own procedure, an ANSI one: the text it gives a wide caller
// has been through the ANSI code page.
LRESULT CALLBACK ansi_dialog_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (window != the_file_dialog || message != WM_GETTEXT) return 0;
  const std::wstring& title = state().dialog_title;
  std::string narrow(title.size() * 4 + 1, '\0');
  if (!title.empty())
    WideCharToMultiByte(CP_ACP, 0, title.c_str(), -1, &narrow[0], static_cast<int>(narrow.size()),
                        nullptr, nullptr);
  std::wstring const back = read_in_ansi(narrow.c_str());
  auto* out = reinterpret_cast<LPWSTR>(lparam);
  std::size_t const copied = std::min(back.size(), wparam > 0 ? wparam - 1 : 0);
  if (wparam > 0) {
    std::wmemcpy(out, back.data(), copied);
    out[copied] = L'\0';
  }
  return static_cast<LRESULT>(copied);
}

// The title as a wide caller reads it, through whichever procedure the dialog has.
std::wstring title_read() {
  wchar_t text[1024] = L"";
  WNDPROC const procedure =
      state().dialog_procedure ? state().dialog_procedure : ansi_dialog_procedure;
  procedure(the_file_dialog, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text));
  return text;
}

enum class Ending { cancelled, confirmed, kept_open };

// One answer of the "user": the notices of the moves, then the answer itself.
Ending take_answer(OPENFILENAMEA* r, const recording::DialogAnswer& answer) {
  bool const hooked = has_hook(r);
  // Whatever the hook does with these, the dialog goes on.
  if (hooked) {
    for (UINT const code : answer.notices) send_notice(r, code);
  }
  // A path that does not fit is the platform's failure, not a confirmation.
  if (!answer.confirm || answer.path.size() + 1 > r->nMaxFile) return Ending::cancelled;
  std::memcpy(r->lpstrFile, answer.path.c_str(), answer.path.size() + 1);
  auto const last_backslash = answer.path.rfind('\\');
  r->nFileOffset = static_cast<WORD>(last_backslash == std::string::npos ? 0 : last_backslash + 1);
  auto const dot = answer.path.rfind('.');
  r->nFileExtension =
      static_cast<WORD>(dot == std::string::npos || dot < r->nFileOffset ? 0 : dot + 1);
  return hooked && kept_open_by_hook(r) ? Ending::kept_open : Ending::confirmed;
}

BOOL file_dialog(const char* name, OPENFILENAMEA* r) {
  recording::Call& call = record(name, {recording::render(r)});
  call.dialog = snapshot(*r);
  // The dialog's own entry: what the test's notice does may journal more.
  std::size_t const index = state().journal.size() - 1;
  notify(call);
  show_dialog(*r);
  if (has_hook(r)) send_notice(r, CDN_INITDONE);
  std::wstring const title = title_read();  // journals the procedures' calls
  recording::FileDialog& shown = *state().journal[index].dialog;
  shown.shown_title = title;
  for (const auto& type : state().dialog_types) shown.shown_file_types.push_back(type.first);
  auto& answers = state().script.dialog_answers;
  for (;;) {
    if (answers.empty()) return FALSE;
    State& s = state();
    s.shown_answer = answers.front();
    answers.pop_front();
    Ending const ending = take_answer(r, *s.shown_answer);
    s.shown_answer.reset();
    if (ending != Ending::kept_open) return ending == Ending::confirmed ? TRUE : FALSE;
  }
}

}  // namespace

namespace recording {

std::vector<FileDialog> file_dialogs() {
  std::vector<FileDialog> out;
  for (const Call& call : state().journal) {
    if (call.dialog) out.push_back(*call.dialog);
  }
  return out;
}

}  // namespace recording

BOOL GetOpenFileNameA(OPENFILENAMEA* r) { return file_dialog("GetOpenFileNameA", r); }
BOOL GetSaveFileNameA(OPENFILENAMEA* r) { return file_dialog("GetSaveFileNameA", r); }

// What the hook may ask of the dialog on show.
HWND GetParent(HWND window) {
  notify(record("GetParent", {recording::render(window)}));
  return window == the_hook_dialog ? the_file_dialog : nullptr;
}

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR text, int size) {
  notify(record("GetDlgItemTextW", {recording::render(dialog), number(id), number(size)}));
  const auto& shown = state().shown_answer;
  if (dialog != the_file_dialog || id != cmb13 || !shown || size <= 0) return 0;
  std::wstring name = shown->name;
  if (name.empty()) {
    int const length = MultiByteToWideChar(CP_ACP, 0, shown->path.c_str(), -1, nullptr, 0);
    name.assign(static_cast<std::size_t>(length > 0 ? length : 1), L'\0');
    MultiByteToWideChar(CP_ACP, 0, shown->path.c_str(), -1, &name[0], length);
    name.resize(std::wcslen(name.c_str()));
  }
  std::size_t const copied = std::min(name.size(), static_cast<std::size_t>(size - 1));
  std::wmemcpy(text, name.data(), copied);
  text[copied] = L'\0';
  return static_cast<UINT>(copied);
}

// The folder's item list is the empty list (the desktop's); the folder's
// path is what the script says.
namespace {

// The file types' combo box, on the messages the hook sends it.
LRESULT file_types_message(UINT message, WPARAM wparam, LPARAM lparam) {
  auto& types = state().dialog_types;
  LRESULT& chosen = state().dialog_type_chosen;
  bool const in_range = wparam < types.size();
  switch (message) {
    case CB_GETCOUNT:
      return static_cast<LRESULT>(types.size());
    case CB_GETCURSEL:
      return chosen;
    case CB_SETCURSEL:
      chosen = in_range ? static_cast<LRESULT>(wparam) : CB_ERR;
      return chosen;
    case CB_GETITEMDATA:
      return in_range ? types[wparam].second : CB_ERR;
    case CB_SETITEMDATA:
      if (!in_range) return CB_ERR;
      types[wparam].second = lparam;
      return TRUE;
    case CB_DELETESTRING:
      if (!in_range) return CB_ERR;
      types.erase(types.begin() + static_cast<std::ptrdiff_t>(wparam));
      if (chosen == static_cast<LRESULT>(wparam)) chosen = CB_ERR;
      return static_cast<LRESULT>(types.size());
    case CB_INSERTSTRING:
      if (wparam > types.size()) return CB_ERR;
      types.emplace(types.begin() + static_cast<std::ptrdiff_t>(wparam),
                    reinterpret_cast<LPCWSTR>(lparam), 0);
      return static_cast<LRESULT>(wparam);
    default:
      return 0;
  }
}

}  // namespace

HWND GetDlgItem(HWND dialog, int id) {
  notify(record("GetDlgItem", {recording::render(dialog), number(id)}));
  return dialog == the_file_dialog && id == cmb1 ? the_file_types : nullptr;
}

// The default procedure of the dialog: it keeps the text it is given and
// answers with it.
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  notify(record("DefWindowProcW", message_args(window, message, wparam, lparam)));
  if (window != the_file_dialog) return 0;
  std::wstring& title = state().dialog_title;
  switch (message) {
    case WM_SETTEXT:
      title = reinterpret_cast<LPCWSTR>(lparam);
      return TRUE;
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(title.size());
    case WM_GETTEXT: {
      if (wparam == 0) return 0;
      std::size_t const copied = std::min(title.size(), wparam - 1);
      std::wmemcpy(reinterpret_cast<LPWSTR>(lparam), title.data(), copied);
      reinterpret_cast<LPWSTR>(lparam)[copied] = L'\0';
      return static_cast<LRESULT>(copied);
    }
    default:
      return 0;
  }
}

LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
  notify(record("SetWindowLongPtrW", {recording::render(window), number(index)}));
  if (window != the_file_dialog || index != GWLP_WNDPROC) return 0;
  WNDPROC const previous =
      state().dialog_procedure ? state().dialog_procedure : ansi_dialog_procedure;
  state().dialog_procedure = reinterpret_cast<WNDPROC>(value);
  return reinterpret_cast<LONG_PTR>(previous);
}

LRESULT CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wparam,
                        LPARAM lparam) {
  return procedure ? procedure(window, message, wparam, lparam) : 0;
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  notify(record("SendMessageW", message_args(window, message, wparam, lparam)));
  if (window == the_file_types) return file_types_message(message, wparam, lparam);
  if (window != the_file_dialog || message != CDM_GETFOLDERIDLIST || !state().shown_answer)
    return 0;
  USHORT const end = 0;
  if (lparam != 0 && wparam >= sizeof end)
    std::memcpy(reinterpret_cast<void*>(lparam), &end, sizeof end);
  return sizeof end;
}

BOOL SHGetPathFromIDListW(LPCITEMIDLIST list, LPWSTR path) {
  notify(record("SHGetPathFromIDListW", {recording::render(list)}));
  const auto& shown = state().shown_answer;
  if (list == nullptr || !shown || !shown->folder || shown->folder->size() >= MAX_PATH) {
    if (path) path[0] = L'\0';
    return FALSE;
  }
  std::wmemcpy(path, shown->folder->c_str(), shown->folder->size() + 1);
  return TRUE;
}

LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value) {
  notify(record("SetWindowLongPtrA", {recording::render(window), number(index), number(value)}));
  if (window != the_hook_dialog || index != DWLP_MSGRESULT) return 0;
  LONG_PTR const previous = state().dialog_result;
  state().dialog_result = value;
  return previous;
}
