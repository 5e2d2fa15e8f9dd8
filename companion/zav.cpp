// zav.dll: the two entry points the program calls, and nothing else. The DLL
// has no C runtime, so it imports nothing and its entry point does no work.
#include "companion/zav.h"

extern "C" {

BOOL WINAPI dll_entry(HINSTANCE, DWORD, LPVOID) { return TRUE; }

int WINAPI zav_ordinal_2(void) { return 0; }

int WINAPI zav_ordinal_3(void) { return 0; }
}
