// The file dialogs' hook. An ANSI dialog hands back the chosen path
// converted with best-fit substitutes (café.sed as cafe.sed, another file),
// so on OK the hook reads the name as the dialog takes it (quotes removed)
// and the folder shown in their wide forms and keeps the dialog open while
// either has no exact form in the ANSI code page, holds a control character
// (which zav.ini cannot hold), or has a part that ends in a dot or a space
// (which the system drops: seed.sed. would open seed.sed), and while their
// path does not fit the record's capacity (the dialog would hand it back cut).
#pragma once

#include "platform/win32.h"

// An Explorer dialog keeps its look with a hook and no template.
DWORD const exact_name_hook_flags = OFN_EXPLORER | OFN_ENABLEHOOK;  // 0x80020

UINT_PTR CALLBACK exact_name_hook(HWND hook_dialog, UINT message, WPARAM wparam, LPARAM lparam);
