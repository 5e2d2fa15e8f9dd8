// Windows converts a narrow program's arguments into the ANSI code page with
// best-fit substitutes: café.sed arrives as cafe.sed, and ¥ as the path
// separator. The words come from the wide command line instead, and one
// without an exact narrow form is refused before anything is opened, as is
// one that Windows' path rules would shorten (seed.sed. to seed.sed).
#include <cstdio>

#include "cli/arguments.h"
#include "platform/ansi_name.h"
#include "platform/win32.h"

namespace {

bool is_high_surrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

std::string code_point_text(unsigned long code_point) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04lX", code_point);
  return text;
}

// The word for a message: each character the code page has as itself, the
// others (and controls) as <U+XXXX>; `missing` gets the first one missing.
std::string shown(const std::wstring& word, std::string& missing) {
  std::string out;
  for (std::size_t i = 0; i < word.size();) {
    std::size_t length = 1;
    unsigned long code_point = static_cast<unsigned long>(word[i]);
    if (is_high_surrogate(word[i]) && i + 1 < word.size() && is_low_surrogate(word[i + 1])) {
      length = 2;
      code_point = 0x10000 + ((code_point - 0xD800) << 10) + (word[i + 1] - 0xDC00);
    }
    std::string narrow;
    bool const exact = exact_ansi_name(word.substr(i, length), narrow);
    if (exact && code_point >= 0x20 && code_point != 0x7F) {
      out += narrow;
    } else {
      out += "<" + code_point_text(code_point) + ">";
      if (!exact && missing.empty()) missing = code_point_text(code_point);
    }
    i += length;
  }
  return out;
}

// Why the `index`th word cannot be used, or empty when it can.
std::string refusal(int index, const std::wstring& word, bool exact) {
  std::string missing;
  std::string const head =
      "argument " + std::to_string(index) + ", '" + shown(word, missing) + "', ";
  std::string const tail = "; nothing was read or written";
  if (!exact) {
    return head + "holds " + missing + ", which code page " + std::to_string(GetACP()) +
           " (the ANSI code page) does not have" + tail;
  }
  std::wstring const part = part_windows_strips(word);
  if (part.empty()) return {};
  std::string unused;
  return head + "has a part ending in a " + (part.back() == L' ' ? "space" : "dot") + " ('" +
         shown(part, unused) +
         "'), which Windows drops from a name, so another file would be used" + tail;
}

}  // namespace

Arguments command_arguments(int /*argc*/, char** /*argv*/) {
  Arguments arguments;
  int count = 0;
  LPWSTR* const wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) {
    arguments.refusal = "cannot read the command line";
    return arguments;
  }
  for (int i = 1; i < count; ++i) {
    std::wstring const word = wide[i];
    std::string narrow;
    bool const exact = exact_ansi_name(word, narrow);
    if (arguments.refusal.empty()) arguments.refusal = refusal(i, word, exact);
    arguments.words.push_back(narrow);
  }
  LocalFree(static_cast<HLOCAL>(wide));
  return arguments;
}
