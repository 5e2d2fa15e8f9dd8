// The stand-in's common file dialogs: each call is journaled with the record
// as it was, and the scripted "user" confirms a path or cancels. An Explorer
// dialog with a hook tells it of each confirmation (CDN_FILEOK) while the
// hook's calls see the scripted name field and folder.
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

// As the dialog manager answers: the result the hook set, if it said it
// handled the notice.
bool kept_open_by_hook(OPENFILENAMEA* r, const recording::DialogAnswer& answer) {
  if ((r->Flags & (OFN_ENABLEHOOK | OFN_EXPLORER)) != (OFN_ENABLEHOOK | OFN_EXPLORER) ||
      r->lpfnHook == nullptr)
    return false;
  State& s = state();
  s.shown_answer = answer;
  s.dialog_result = 0;
  OFNOTIFYA notice{{the_file_dialog, 0, CDN_FILEOK}, r, r->lpstrFile};
  UINT_PTR const handled =
      r->lpfnHook(the_hook_dialog, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notice));
  s.shown_answer.reset();
  return handled != 0 && s.dialog_result != 0;
}

BOOL file_dialog(const char* name, OPENFILENAMEA* r) {
  recording::Call& call = record(name, {recording::render(r)});
  call.dialog = snapshot(*r);
  notify(call);
  auto& answers = state().script.dialog_answers;
  for (;;) {
    if (answers.empty()) return FALSE;
    recording::DialogAnswer const answer = answers.front();
    answers.pop_front();
    // A path that does not fit is the platform's failure, not a confirmation.
    if (!answer.confirm || answer.path.size() + 1 > r->nMaxFile) return FALSE;
    std::memcpy(r->lpstrFile, answer.path.c_str(), answer.path.size() + 1);
    auto const last_backslash = answer.path.rfind('\\');
    r->nFileOffset =
        static_cast<WORD>(last_backslash == std::string::npos ? 0 : last_backslash + 1);
    auto const dot = answer.path.rfind('.');
    r->nFileExtension =
        static_cast<WORD>(dot == std::string::npos || dot < r->nFileOffset ? 0 : dot + 1);
    if (!kept_open_by_hook(r, answer)) return TRUE;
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

// What the hook may ask of the dialog on show.
HWND GetParent(HWND window) { return window == the_hook_dialog ? the_file_dialog : nullptr; }

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR text, int size) {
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
LRESULT SendMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (window != the_file_dialog || message != CDM_GETFOLDERIDLIST || !state().shown_answer)
    return 0;
  USHORT const end = 0;
  if (lparam != 0 && wparam >= sizeof end)
    std::memcpy(reinterpret_cast<void*>(lparam), &end, sizeof end);
  return sizeof end;
}

BOOL SHGetPathFromIDListW(LPCITEMIDLIST list, LPWSTR path) {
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
BOOL GetSaveFileNameA(OPENFILENAMEA* r) { return file_dialog("GetSaveFileNameA", r); }
