// The code-page conversions, the one home of iconv: kernel32's two, with the
// C library's CP932 as the ANSI code page, and the callers' text as a UTF-8
// settings file holds it. Windows' own table differs in a few one-way
// mappings (¥ to \, ‾ to ~), which this one makes as Windows' best fit would,
// even under WC_NO_BEST_FIT_CHARS: a caller that reads the name back still
// sees them. A character that CP932 lacks becomes '?' and is reported.
#include <iconv.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/host/code_page_932.h"
#include "platform/win32.h"

namespace {

// Converts all of `in`; false on a character the target lacks or a bad sequence.
bool convert(const char* to, const char* from, const char* in, std::size_t size, std::string& out) {
  iconv_t const converter = iconv_open(to, from);
  if (converter == reinterpret_cast<iconv_t>(-1)) return false;
  out.assign(size * 4 + 8, '\0');
  char* source =
      const_cast<char*>(in);  // NOLINT(cppcoreguidelines-pro-type-const-cast): iconv's signature
  char* target = &out[0];
  std::size_t source_left = size;
  std::size_t target_left = out.size();
  std::size_t const result = iconv(converter, &source, &source_left, &target, &target_left);
  iconv_close(converter);
  if (result == static_cast<std::size_t>(-1)) return false;
  out.resize(out.size() - target_left);
  return true;
}

int measured(int length, std::size_t whole) {
  return length < 0 ? static_cast<int>(whole) + 1 : length;  // -1: up to and with the NUL
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string utf8_from_932(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    auto const c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c >= 0xA1 && c <= 0xDF) {
      append_utf8(out, 0xFF61 + (c - 0xA1));
    } else if (!is_lead_byte_932(c)) {
      append_utf8(out, c == 0x80 ? 0x80 : c == 0xA0 ? 0xF8F0 : 0xF8F1 + (c - 0xFD));
    } else if (i + 1 == text.size()) {
      break;
    } else {
      std::string pair;
      if (convert("UTF-8", "CP932", text.data() + i, 2, pair)) {
        out += pair;
      } else {
        append_utf8(out, 0x30FB);
      }
      ++i;
    }
    ++i;
  }
  return out;
}

std::string cp932_from_utf8(std::string_view text) {
  std::string out;
  if (convert("CP932", "UTF-8", text.data(), text.size(), out)) return out;
  return std::string(text.size(), '?');
}

UINT GetACP() { return 932; }

int WideCharToMultiByte(UINT /*code_page*/, DWORD /*flags*/, LPCWSTR wide, int wide_length,
                        LPSTR out, int out_size, LPCSTR /*default_char*/, BOOL* used_default) {
  int const length = measured(wide_length, std::wcslen(wide));
  std::string text;
  for (int i = 0; i < length; ++i) {
    std::string one;
    if (convert("CP932", "WCHAR_T", reinterpret_cast<const char*>(wide + i), sizeof(wchar_t),
                one)) {
      text += one;
    } else {
      text += '?';
      if (used_default) *used_default = TRUE;
    }
  }
  if (out_size == 0) return static_cast<int>(text.size());
  if (static_cast<int>(text.size()) > out_size) return 0;
  std::copy(text.begin(), text.end(), out);  // with the NUL only when it was converted
  return static_cast<int>(text.size());
}

int MultiByteToWideChar(UINT /*code_page*/, DWORD /*flags*/, LPCSTR text, int length, LPWSTR out,
                        int out_size) {
  std::string wide;
  if (!convert("WCHAR_T", "CP932", text,
               static_cast<std::size_t>(measured(length, std::strlen(text))), wide))
    return 0;
  int const count = static_cast<int>(wide.size() / sizeof(wchar_t));
  if (out_size == 0) return count;
  if (count > out_size) return 0;
  // iconv leaves wchar_t units; the string's storage is aligned for them.
  const auto* units = reinterpret_cast<const wchar_t*>(wide.data());
  std::copy(units, units + count, out);
  return count;
}
