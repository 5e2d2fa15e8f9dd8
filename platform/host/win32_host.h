// A stand-in for the part of Win32 that zavx calls, for native Linux builds.
// Names and values are the platform's; the structures' sizes are this
// host's, so the sizes the program writes into records are 32-bit Windows'
// numbers (NOTIFYICONDATAA_V1_SIZE here, the others in app/record_sizes.h).
#pragma once

#include <cstddef>
#include <cstdint>

#define WINAPI
#define CALLBACK

using BYTE = unsigned char;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using BOOL = int;
using LONG = std::int32_t;
using UINT_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using WPARAM = UINT_PTR;
using LPARAM = LONG_PTR;
using LRESULT = LONG_PTR;
using ATOM = WORD;
using CHAR = char;
using LPSTR = char*;
using LPCSTR = const char*;
using LPVOID = void*;
using COLORREF = DWORD;
using HANDLE = void*;
using USHORT = std::uint16_t;
// The host's wchar_t is wider than Windows' 16 bits; the code only passes it on.
using WCHAR = wchar_t;
using LPWSTR = wchar_t*;
using LPCWSTR = const wchar_t*;

// Each handle type points to a struct of its own, so passing an HMENU where an HWND is expected
// does not compile. The struct is never filled; the pointer only carries a value. The last line
// has no semicolon because the use supplies it.
#define ZAV_HOST_HANDLE(name) \
  struct name##__ {           \
    int unused;               \
  };                          \
  using name = name##__*  // NOLINT(bugprone-macro-parentheses): a type cannot be parenthesised
ZAV_HOST_HANDLE(HWND);
ZAV_HOST_HANDLE(HINSTANCE);
ZAV_HOST_HANDLE(HMENU);
ZAV_HOST_HANDLE(HICON);
ZAV_HOST_HANDLE(HBRUSH);
ZAV_HOST_HANDLE(HFONT);
ZAV_HOST_HANDLE(HDC);
#undef ZAV_HOST_HANDLE
using HMODULE = HINSTANCE;
using HCURSOR = HICON;
using HGDIOBJ = void*;

// The cast to WORD keeps the low 16 bits, so 101 becomes the pointer value 0x65 and 65537 becomes
// 1. The result is a number in a pointer's clothing and must not be read as text.
#define MAKEINTRESOURCEA(i) (reinterpret_cast<LPSTR>(static_cast<UINT_PTR>(static_cast<WORD>(i))))
#define IDI_APPLICATION MAKEINTRESOURCEA(32512)
// The same number as IDI_APPLICATION: whether LoadIconA or LoadCursorA receives it decides what it
// means.
#define IDC_ARROW MAKEINTRESOURCEA(32512)

// Takes the full width of a WPARAM and drops all but the low 16 bits: 0x00020065 gives 0x0065, the
// command id in a WM_COMMAND.
constexpr WORD LOWORD(UINT_PTR v) { return static_cast<WORD>(v & 0xFFFF); }

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

// Messages
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_NOTIFY = 0x004E;
// GetMessageA answers 0 for this message, which ends a message loop; it never reaches a window
// procedure through DispatchMessageA.
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_QUERYENDSESSION = 0x0011;
constexpr UINT WM_ENDSESSION = 0x0016;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

// Windows and classes
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;
// The literal is unsigned because 0x80000000 exceeds the largest int; the cast turns it into the
// smallest int, -2147483648.
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
// An index for GetStockObject, not a handle.
constexpr int WHITE_BRUSH = 0;

// Menus
constexpr UINT MF_BYCOMMAND = 0x0000;
// Zero, like MF_BYCOMMAND, so a mask test cannot find it: an item is unchecked when MF_CHECKED is
// absent.
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_CHECKED = 0x0008;

// Message box
constexpr UINT MB_OK = 0x0000;
constexpr int IDOK = 1;

// Notification area
constexpr DWORD NIM_ADD = 0;
constexpr DWORD NIM_DELETE = 2;
// The NIF bits tell which fields of the record count; all three together make 7.
constexpr UINT NIF_MESSAGE = 0x1;
constexpr UINT NIF_ICON = 0x2;
constexpr UINT NIF_TIP = 0x4;

// Common dialogs
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_ENABLEHOOK = 0x00000020;
constexpr DWORD OFN_EXPLORER = 0x00080000;
// The Explorer dialog's notices to its hook, its messages and its name field.
constexpr UINT CDN_FIRST = 0u - 601u;
constexpr UINT CDN_SELCHANGE = CDN_FIRST - 1u;
constexpr UINT CDN_FOLDERCHANGE = CDN_FIRST - 2u;
// The subtraction wraps in unsigned arithmetic to 4294966690, which is -606 as a signed number.
// NMHDR's code is unsigned too, so the two compare without a cast.
constexpr UINT CDN_FILEOK = CDN_FIRST - 5u;
constexpr UINT CDM_FIRST = WM_USER + 100;
// WM_USER is 1024, so CDM_FIRST is 1124 and this is 1127.
constexpr UINT CDM_GETFOLDERIDLIST = CDM_FIRST + 3;
constexpr int cmb13 = 0x047C;
// The slot where a dialog's hook leaves its answer through SetWindowLongPtrA; the hook's return
// value only says that it handled the message.
constexpr int DWLP_MSGRESULT = 0;
constexpr DWORD CC_SOLIDCOLOR = 0x00000080;
constexpr DWORD CF_SCREENFONTS = 0x00000001;
// Shares its value with CC_SOLIDCOLOR; the two belong to different records and must not be mixed.
constexpr DWORD CF_USESTYLE = 0x00000080;

// Code pages
constexpr UINT CP_ACP = 0;
constexpr UINT CP_UTF8 = 65001;
constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x00000400;
constexpr DWORD MB_ERR_INVALID_CHARS = 0x00000008;
// Counts the terminating null, so a path has at most 259 characters.
constexpr DWORD MAX_PATH = 260;

struct POINT {
  LONG x;
  LONG y;
};

struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using LPOFNHOOKPROC = UINT_PTR (*)(HWND, UINT, WPARAM, LPARAM);
using LPCCHOOKPROC = UINT_PTR (*)(HWND, UINT, WPARAM, LPARAM);
using LPCFHOOKPROC = UINT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

// Copying this record, as the journal does, copies the pointers and not the menu and class names,
// so those texts must outlive the copy.
struct WNDCLASSEXA {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
  HICON hIconSm;
};

// The first version of the record, the one the program fills.
struct NOTIFYICONDATAA {
  // The program writes 88 here: six four-byte fields and the 64-byte tip. With eight-byte pointers
  // sizeof gives 104, so the two must not be compared.
  DWORD cbSize;
  HWND hWnd;
  UINT uID;
  UINT uFlags;
  UINT uCallbackMessage;
  HICON hIcon;
  // Room for 63 bytes and the null. The text lies inside the record, so a copy of the record keeps
  // it.
  CHAR szTip[64];
};
// The first version's size on 32-bit Windows.
constexpr DWORD NOTIFYICONDATAA_V1_SIZE = 88;

struct OPENFILENAMEA {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  // Pairs of description and pattern, each ending with a null, and one more null after the last
  // pair.
  LPCSTR lpstrFilter;
  LPSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  // Counts the pairs from 1, not 0.
  DWORD nFilterIndex;
  // Read on entry as the proposed name and overwritten with the chosen path, so it must hold
  // terminated text before the call. nMaxFile is its size.
  LPSTR lpstrFile;
  DWORD nMaxFile;
  LPSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCSTR lpstrInitialDir;
  LPCSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCSTR lpstrDefExt;
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  LPCSTR lpTemplateName;
  void* pvReserved;
  DWORD dwReserved;
  DWORD FlagsEx;
};

struct NMHDR {
  HWND hwndFrom;
  UINT_PTR idFrom;
  UINT code;
};

// What an Explorer dialog's hook is told with WM_NOTIFY.
struct OFNOTIFYA {
  // Has to stay first: the hook receives one pointer, reads it as an NMHDR to learn the code, and
  // then as this whole record.
  NMHDR hdr;
  OPENFILENAMEA* lpOFN;
  LPSTR pszFile;
};

// A shell item list: items of cb bytes each, ending with a cb of 0.
struct SHITEMID {
  // Counts its own two bytes as well: an item with three data bytes has a cb of 5, and the next
  // item starts 5 bytes on.
  USHORT cb;
  // Stands for as many bytes as cb leaves; sizeof does not give an item's length.
  BYTE abID[1];
};
struct ITEMIDLIST {
  SHITEMID mkid;
};
using LPCITEMIDLIST = const ITEMIDLIST*;

struct CHOOSECOLORA {
  DWORD lStructSize;
  HWND hwndOwner;
  // An HWND despite its name, as in the platform's own header.
  HWND hInstance;
  COLORREF rgbResult;
  // Points to an array of 16 colours that the dialog reads and may change.
  COLORREF* lpCustColors;
  DWORD Flags;
  LPARAM lCustData;
  LPCCHOOKPROC lpfnHook;
  LPCSTR lpTemplateName;
};

struct LOGFONTA {
  // Negative asks for a character height, positive for a cell height, and 0 for the default.
  LONG lfHeight;
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  CHAR lfFaceName[32];
};

struct CHOOSEFONTA {
  DWORD lStructSize;
  HWND hwndOwner;
  HDC hDC;
  LOGFONTA* lpLogFont;
  // In tenths of a point: 120 means 12 points.
  int iPointSize;
  DWORD Flags;
  COLORREF rgbColors;
  LPARAM lCustData;
  LPCFHOOKPROC lpfnHook;
  LPCSTR lpTemplateName;
  HINSTANCE hInstance;
  LPSTR lpszStyle;
  WORD nFontType;
  WORD MISSING_ALIGNMENT;
  int nSizeMin;
  int nSizeMax;
};

struct HW_PROFILE_INFOA {
  DWORD dwDockInfo;
  // A GUID's text takes 38 characters (32 digits, four hyphens and two braces), and the null makes
  // 39.
  CHAR szHwProfileGuid[39];
  CHAR szHwProfileName[80];
};

// The program's entry point (app/win_main.cpp), declared here as Windows'
// own headers declare it.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command_line, int show_command);

// kernel32
HMODULE GetModuleHandleA(LPCSTR name);
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);
UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, int fallback, LPCSTR path);
BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR text, LPCSTR path);
DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR fallback, LPSTR out, DWORD size,
                               LPCSTR path);
DWORD GetTickCount();
LPSTR lstrcpyA(LPSTR to, LPCSTR from);
BOOL IsDBCSLeadByte(BYTE byte);
// Code page 932 is the ANSI code page here.
UINT GetACP();
int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR wide, int wide_length, LPSTR out,
                        int out_size, LPCSTR default_char, BOOL* used_default);
int MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR text, int length, LPWSTR out,
                        int out_size);

// advapi32
BOOL GetCurrentHwProfileA(HW_PROFILE_INFOA* info);

// user32
ATOM RegisterClassExA(const WNDCLASSEXA* record);
// WM_CREATE reaches the window procedure before this returns, so the procedure cannot rely on a
// handle the caller stores afterwards.
HWND CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR title, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param);
BOOL ShowWindow(HWND window, int command);
BOOL GetMessageA(MSG* msg, HWND window, UINT first, UINT last);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT SendMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// Queues the message for GetMessageA and returns at once, whereas SendMessageA runs the window
// procedure and returns its result.
BOOL PostMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
void PostQuitMessage(int code);
BOOL DestroyWindow(HWND window);
// The same name gives the same number each time, which is known only at run time and so cannot be
// a case label.
UINT RegisterWindowMessageA(LPCSTR name);
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
HMENU GetMenu(HWND window);
HMENU GetSubMenu(HMENU menu, int position);
// Returns the item's previous state, not success.
DWORD CheckMenuItem(HMENU menu, UINT id, UINT flags);
BOOL GetCursorPos(POINT* point);
BOOL SetForegroundWindow(HWND window);
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND window,
                    const RECT* rect);
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT style);
// The Explorer dialog as its hook sees it (platform/host/file_dialogs.cpp).
HWND GetParent(HWND window);
// The size is in characters, not bytes, and includes the null.
UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR text, int size);
LRESULT SendMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value);
int wsprintfA(LPSTR out, LPCSTR format, ...);

// gdi32
HGDIOBJ GetStockObject(int object);
BOOL DeleteObject(HGDIOBJ object);

// shell32
BOOL Shell_NotifyIconA(DWORD message, NOTIFYICONDATAA* data);
// Takes no buffer size: path needs room for MAX_PATH wide characters. Fails for a folder that has
// no place in the file system.
BOOL SHGetPathFromIDListW(LPCITEMIDLIST list, LPWSTR path);

// comdlg32
BOOL GetOpenFileNameA(OPENFILENAMEA* record);
// FALSE covers both a cancelled dialog and an error.
BOOL GetSaveFileNameA(OPENFILENAMEA* record);
