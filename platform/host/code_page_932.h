// Code page 932, the program's narrow character set: its byte classes, and
// its text in UTF-8.
#pragma once

#include <string>
#include <string_view>

// The first byte of a two-byte character.
inline bool is_lead_byte_932(unsigned char c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// A byte that may follow a lead byte.
inline bool is_trail_byte_932(unsigned char c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }

// The text as the platform's table gives it in UTF-8: a pair the table does
// not know, or a lead byte with a byte that cannot follow, is one U+30FB; a
// lead byte at the end is dropped; the single bytes beyond ASCII and the
// half-width katakana are C1 and private-use code points.
std::string utf8_from_932(std::string_view text);

// The way back, for a value read from a UTF-8 file: what CP932 lacks is '?'.
std::string cp932_from_utf8(std::string_view text);
