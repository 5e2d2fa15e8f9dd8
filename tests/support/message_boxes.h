// The message boxes the program showed, as a child reports them to its test.
#pragma once

#include <string>

// One line per box, in order: its text, after "<not the error form>" when it
// is not in the form of the program's errors (no owner, OK alone, the error
// caption).
std::string message_box_report();
