// How the program's texts reach the screen. They are code page 932 bytes
// (app/seed_messages.h): where that is the ANSI code page they go to the
// narrow calls as they are; on any other the narrow calls would read them
// as that page's characters, so each is converted from code page 932 once
// and goes to the wide calls. A path comes from the narrow calls, in the
// ANSI code page, and is converted from there.
#pragma once

#include <string>

#include "platform/win32.h"

// False where the narrow calls would show the texts as another page's characters.
bool texts_read_narrow();

// A message box of the program, captioned seed_error_caption: `text` in code
// page 932, then `ansi_path` (may be null) in the ANSI code page.
void show_error_box(HWND owner, const std::string& text, const char* ansi_path = nullptr);

// On a code page other than 932, puts the title and the file-type list that
// `record` names on the open file dialog, in their wide form.
void show_dialog_texts(HWND dialog, const OPENFILENAMEA& record);
