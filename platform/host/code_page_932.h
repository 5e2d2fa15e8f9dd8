// Byte classes of code page 932, the program's narrow character set.
#pragma once

// The first byte of a two-byte character.
inline bool is_lead_byte_932(unsigned char c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// A byte that may follow a lead byte.
inline bool is_trail_byte_932(unsigned char c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }
