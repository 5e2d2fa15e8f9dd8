// How the private-profile functions see names: trimmed of blanks, one
// character at a time (a code page 932 pair is one), and equal without regard
// to ASCII case. Shared by the stand-in and the fuzz target that checks it.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/host/code_page_932.h"

namespace profile_names {

// A file that begins with a UTF-8 byte-order mark holds UTF-8, whose bytes
// beyond ASCII are never ASCII; otherwise it holds code page 932.
enum class Encoding { code_page_932, utf8 };

inline bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline std::string_view trim_left(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  return s;
}

inline std::string_view trim_right(std::string_view s) {
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

inline std::string_view trim(std::string_view s) { return trim_right(trim_left(s)); }

// Length of the character at s[i]: a lead byte and its trail byte in code
// page 932 are one character, so a trail byte is never taken for ASCII. A
// lead byte without a trail byte stands alone.
inline std::size_t char_length(std::string_view s, std::size_t i,
                               Encoding encoding = Encoding::code_page_932) {
  bool pair = encoding == Encoding::code_page_932 && i + 1 < s.size() &&
              is_lead_byte_932(static_cast<unsigned char>(s[i])) &&
              is_trail_byte_932(static_cast<unsigned char>(s[i + 1]));
  return pair ? 2 : 1;
}

inline char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Names as they stand, already trimmed.
inline bool same_name(std::string_view a, std::string_view b,
                      Encoding encoding = Encoding::code_page_932) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size();) {
    std::size_t n = char_length(a, i, encoding);
    if (n == 2) {
      if (a.compare(i, 2, b, i, 2) != 0) return false;
    } else if (fold(a[i]) != fold(b[i])) {
      return false;
    }
    i += n;
  }
  return true;
}

}  // namespace profile_names
