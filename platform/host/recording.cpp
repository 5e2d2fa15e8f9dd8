// The recording window system's journal, script and handle names.
#include "platform/host/recording.h"

#include <cstdio>

#include "platform/host/recording_state.h"

namespace recording {

namespace internal {

// Never destroyed: the program's static objects may still call in at exit.
State& state() {
  static State* const instance = new State;
  return *instance;
}

// The reference points into the journal's vector, so it holds only until the next call is recorded
// or the journal is cleared. Callers fill in further fields, or pass it to notify, before that.
// The fields after the arguments start empty.
Call& record(std::string name, std::vector<std::string> args) {
  State& s = state();
  s.journal.push_back(Call{std::move(name), std::move(args), {}, {}, {}, {}});
  return s.journal.back();
}

// A copy: the observer may call in again and grow the journal.
void notify(const Call& call) {
  if (!state().script.on_call) return;
  Call const seen = call;  // NOLINT(performance-unnecessary-copy-initialization): see above
  state().script.on_call(seen);
}

std::string number(long long value) { return std::to_string(value); }

std::string text_or_null(LPCSTR text) { return text ? std::string(text) : "null"; }

}  // namespace internal

using namespace internal;

// Gives one line such as "GetModuleFileNameA(module, 260)"; without arguments the parentheses stay
// empty.
std::string Call::str() const {
  std::string line = name + "(";
  for (std::size_t i = 0; i < args.size(); ++i) line += (i ? ", " : "") + args[i];
  return line + ")";
}

// Assigns over the one State instead of replacing it, so references from script() and journal()
// stay valid but see fresh contents. The observer goes too, as part of the script.
void reset() {
  State& s = state();
  s = State{};
}

void clear_journal() { state().journal.clear(); }

Script& script() { return state().script; }
// A live view, not a snapshot: later calls appear in it, and may move its elements.
const std::vector<Call>& journal() { return state().journal; }

std::vector<std::string> lines(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const Call& call : state().journal) {
    // An empty list of names selects each call; otherwise a call must match one of them exactly.
    // Journal order is kept.
    bool wanted = names.empty();
    for (const std::string& name : names) wanted = wanted || call.name == name;
    if (wanted) out.push_back(call.str());
  }
  return out;
}

std::vector<MessageBoxCall> message_boxes() {
  std::vector<MessageBoxCall> out;
  for (const Call& call : state().journal) {
    // Calls that carry no box are passed over, so the result can be shorter than the journal.
    if (call.box) out.push_back(*call.box);
  }
  return out;
}

HWND main_window() { return the_window; }
HWND file_dialog_window() { return the_file_dialog; }
HMENU popup_menu() { return the_popup_menu; }
HINSTANCE module() { return the_module; }

std::string render(const void* pointer) {
  // A plain array: the program's static objects may render at exit.
  struct Named {
    const void* handle;
    const char* name;
  };
  // Fixed names keep journal lines the same from run to run, where addresses would differ. Null is
  // listed too, because what "%p" prints for it depends on the C library.
  static Named const names[] = {
      {nullptr, "null"},
      {the_module, "module"},
      {the_window, "window"},
      {the_window_menu, "menu"},
      {the_popup_menu, "popup"},
      {application_icon, "application-icon"},
      {program_icon, "program-icon"},
      {arrow_cursor, "arrow-cursor"},
      {white_brush, "white-brush"},
      {the_file_dialog, "file-dialog"},
      {the_hook_dialog, "hook-dialog"},
      {the_file_types, "file-types"},
  };
  for (Named const& named : names) {
    if (named.handle == pointer) return named.name;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%p", pointer);
  return text;
}

}  // namespace recording
