// Test controls of the stand-in's system calls: a fixed tick, a chosen
// hardware-profile GUID, and the record of message boxes shown.
#pragma once

#include <string>
#include <vector>

#include "platform/win32.h"

namespace host_system {

struct MessageBoxCall {
  HWND owner;
  std::string text;  // code page 932 bytes, as passed
  std::string caption;
  UINT style;
};

// GetTickCount returns `tick` until reset_controls().
void fix_tick(DWORD tick);

// GetCurrentHwProfileA reports this GUID text (at most 38 characters), or
// fails when `guid_text` is null, until reset_controls().
void fix_hw_profile_guid(const char* guid_text);

// Every MessageBoxA call since the last clear, oldest first.
const std::vector<MessageBoxCall>& message_boxes();
void clear_message_boxes();
// Whether boxes are also written to stderr (on by default).
void echo_message_boxes(bool on);

// Puts every control back to the real system.
void reset_controls();

}  // namespace host_system
