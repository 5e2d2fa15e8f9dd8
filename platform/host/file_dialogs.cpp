// The stand-in's common file dialogs: each call is journaled with the record
// as it was, and the scripted "user" confirms a path or cancels.
#include <cstring>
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
  return d;
}

BOOL file_dialog(const char* name, OPENFILENAMEA* r) {
  recording::Call& call = record(name, {recording::render(r)});
  call.dialog = snapshot(*r);
  notify(call);
  auto& answers = state().script.dialog_answers;
  if (answers.empty()) return FALSE;
  recording::DialogAnswer const answer = answers.front();
  answers.pop_front();
  // A path that does not fit is the platform's failure, not a confirmation.
  if (!answer.confirm || answer.path.size() + 1 > r->nMaxFile) return FALSE;
  std::memcpy(r->lpstrFile, answer.path.c_str(), answer.path.size() + 1);
  auto const last_backslash = answer.path.rfind('\\');
  r->nFileOffset = static_cast<WORD>(last_backslash == std::string::npos ? 0 : last_backslash + 1);
  auto const dot = answer.path.rfind('.');
  r->nFileExtension =
      static_cast<WORD>(dot == std::string::npos || dot < r->nFileOffset ? 0 : dot + 1);
  return TRUE;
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
