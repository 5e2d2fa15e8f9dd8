// zav-inspect: reports what a person sees of zavx on the Wine desktop, one
// fact per line, and pokes the program the way other programs can.
//
//   zav-inspect state            the zavx windows, open menus, open dialogs,
//                                visible tooltips, the taskbar
//   zav-inspect tree             every window, for finding one's way around
//   zav-inspect close            sends WM_CLOSE to each zavx window
//   zav-inspect post ID [N]      posts the command ID to each zavx window,
//                                N times (default once), as another program can
//   zav-inspect drop-icon        removes the icon (window, id 1) from the tray
//   zav-inspect taskbar-created  broadcasts "TaskbarCreated"
//   zav-inspect wow64            whether this program and the taskbar's process
//                                run through WoW64, and the folders it is shown
//   zav-inspect version FILE     FILE's version information as Explorer reads it
//                                (the W calls; strings as hex of UTF-8)
//
// Texts are printed as hex of their code page 932 bytes ("-" when empty), so
// the suite compares them byte for byte; a control's text also as hex of
// UTF-8, since a name it holds may have no form in code page 932.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32.h"
// Not in the lean windows.h of the seam; this program is Windows only.
#include <winver.h>

namespace {

std::string hex(const char* text) {
  if (!*text) return "-";
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    out += digits[*p >> 4];
    out += digits[*p & 15];
  }
  return out;
}

std::string class_of(HWND window) {
  char name[256] = "";
  GetClassNameA(window, name, sizeof name);
  return name;
}

// WM_GETTEXT crosses process boundaries (the system copies the text back),
// unlike most control messages.
std::string text_of(HWND window) {
  char text[1024] = "";
  SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text),
                      SMTO_ABORTIFHUNG, 2000, nullptr);
  text[sizeof text - 1] = 0;
  return text;
}

std::string wide_text_of(HWND window) {
  wchar_t wide[1024] = L"";
  SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(wide), SMTO_ABORTIFHUNG,
                      2000, nullptr);
  wide[1023] = 0;
  char text[4096] = "";
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, text, sizeof text, nullptr, nullptr);
  return text;
}

unsigned long pid_of(HWND window) {
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  return pid;
}

BOOL CALLBACK collect(HWND window, LPARAM out) {
  reinterpret_cast<std::vector<HWND>*>(out)->push_back(window);
  return TRUE;
}

std::vector<HWND> top_windows() {
  std::vector<HWND> windows;
  EnumWindows(collect, reinterpret_cast<LPARAM>(&windows));
  return windows;
}

std::vector<HWND> children(HWND parent) {
  std::vector<HWND> windows;
  EnumChildWindows(parent, collect, reinterpret_cast<LPARAM>(&windows));
  return windows;
}

void print_rect(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  std::printf(" %ld %ld %ld %ld", r.left, r.top, r.right - r.left, r.bottom - r.top);
}

std::vector<HWND> zavx_windows() {
  std::vector<HWND> found;
  for (HWND w : top_windows())
    if (class_of(w) == "zavx") found.push_back(w);
  return found;
}

// The check marks, read from the menu the open popup shows. A menu belongs to
// the process that made it, so the platform may refuse; then "unreadable".
void print_menu_items(HWND popup) {
  HMENU menu = reinterpret_cast<HMENU>(SendMessageA(popup, MN_GETHMENU, 0, 0));
  int count = menu ? GetMenuItemCount(menu) : -1;
  if (count < 0) {
    std::printf("items unreadable\n");
    return;
  }
  for (int pos = 0; pos < count; ++pos) {
    char text[256] = "";
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID | MIIM_STATE | MIIM_FTYPE | MIIM_STRING;
    info.dwTypeData = text;
    info.cch = sizeof text;
    if (!GetMenuItemInfoA(menu, pos, TRUE, &info)) {
      std::printf("items unreadable\n");
      return;
    }
    std::printf("item %d %u %s %s\n", pos, info.wID,
                (info.fState & MFS_CHECKED) ? "checked" : "unchecked",
                (info.fType & MFT_SEPARATOR) ? "separator" : hex(text).c_str());
  }
}

void print_controls(HWND dialog) {
  for (HWND c : children(dialog)) {
    std::string cls = class_of(c);
    std::printf("control %d %s %d", GetDlgCtrlID(c), cls.c_str(), IsWindowVisible(c) ? 1 : 0);
    print_rect(c);
    std::printf(" %s %s\n", hex(text_of(c).c_str()).c_str(), hex(wide_text_of(c).c_str()).c_str());
    if (cls == "ComboBox") {
      // The list's entries travel as UTF-16 between processes; shown here
      // in the ANSI code page, as the program gave them.
      DWORD_PTR n = 0;
      SendMessageTimeoutW(c, CB_GETCOUNT, 0, 0, SMTO_ABORTIFHUNG, 2000, &n);
      for (int i = 0; i < static_cast<int>(n) && i < 64; ++i) {
        wchar_t wide[512] = L"";
        char entry[1024] = "";
        SendMessageTimeoutW(c, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(wide), SMTO_ABORTIFHUNG,
                            2000, nullptr);
        wide[511] = 0;
        WideCharToMultiByte(CP_ACP, 0, wide, -1, entry, sizeof entry, nullptr, nullptr);
        std::printf("entry %d %d %s\n", GetDlgCtrlID(c), i, hex(entry).c_str());
      }
    }
  }
}

// Wine's taskbar paints the tray icons itself (no window per icon), so the
// suite looks for them in a screenshot of this rectangle.
void print_taskbar() {
  HWND bar = FindWindowA("Shell_TrayWnd", nullptr);
  if (!bar) {
    std::printf("taskbar none\n");
    return;
  }
  std::printf("taskbar %lu", pid_of(bar));
  print_rect(bar);
  std::printf("\n");
}

int state() {
  std::vector<HWND> mains = zavx_windows();
  std::printf("zavx %u\n", static_cast<unsigned>(mains.size()));
  std::printf("find %d\n", FindWindowA("zavx", "zavx") ? 1 : 0);
  for (HWND w : mains)
    std::printf("main %lu %d %s\n", pid_of(w), IsWindowVisible(w) ? 1 : 0,
                hex(text_of(w).c_str()).c_str());
  for (HWND w : top_windows()) {
    if (!IsWindowVisible(w)) continue;
    std::string cls = class_of(w);
    if (cls == "#32768") {
      std::printf("menu %lu", pid_of(w));
      print_rect(w);
      std::printf("\n");
      print_menu_items(w);
    } else if (cls == "#32770") {
      std::printf("dialog %lu", pid_of(w));
      print_rect(w);
      std::printf(" %s\n", hex(text_of(w).c_str()).c_str());
      print_controls(w);
    } else if (cls == "tooltips_class32") {
      std::printf("tooltip %lu", pid_of(w));
      print_rect(w);
      std::printf(" %s\n", hex(text_of(w).c_str()).c_str());
    }
  }
  HWND front = GetForegroundWindow();
  std::printf("foreground %s %lu\n", front ? class_of(front).c_str() : "-",
              front ? pid_of(front) : 0);
  print_taskbar();
  std::printf("end\n");
  return 0;
}

void print_tree(HWND window, int depth) {
  std::printf("%*s%p %s %lu %d", depth * 2, "", static_cast<void*>(window),
              class_of(window).c_str(), pid_of(window), IsWindowVisible(window) ? 1 : 0);
  print_rect(window);
  std::printf(" %s\n", hex(text_of(window).c_str()).c_str());
  for (HWND c = GetWindow(window, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    print_tree(c, depth + 1);
}

int tree() {
  for (HWND w : top_windows()) print_tree(w, 0);
  return 0;
}

int close_all() {
  std::vector<HWND> mains = zavx_windows();
  for (HWND w : mains) SendMessageA(w, WM_CLOSE, 0, 0);
  std::printf("closed %u\n", static_cast<unsigned>(mains.size()));
  return mains.empty() ? 1 : 0;
}

int post_command(const char* id, const char* times) {
  std::vector<HWND> mains = zavx_windows();
  long const count = times ? std::strtol(times, nullptr, 10) : 1;
  long posted = 0;
  for (HWND w : mains) {
    for (long i = 0; i < count; ++i)
      posted += PostMessageA(w, WM_COMMAND, std::strtoul(id, nullptr, 10), 0) ? 1 : 0;
  }
  std::printf("posted %ld\n", posted);
  return mains.empty() ? 1 : 0;
}

// The tray identifies an icon by window and id alone, so another program can
// take it away: what a restarting notification area does to every icon.
int drop_icon() {
  std::vector<HWND> mains = zavx_windows();
  for (HWND w : mains) {
    NOTIFYICONDATAA data{};
    data.cbSize = NOTIFYICONDATAA_V1_SIZE;
    data.hWnd = w;
    data.uID = 1;
    std::printf("dropped %d\n", Shell_NotifyIconA(NIM_DELETE, &data) ? 1 : 0);
  }
  return mains.empty() ? 1 : 0;
}

int taskbar_created() {
  UINT message = RegisterWindowMessageA("TaskbarCreated");
  DWORD_PTR ignored = 0;
  SendMessageTimeoutA(HWND_BROADCAST, message, 0, 0, SMTO_ABORTIFHUNG, 5000, &ignored);
  std::printf("broadcast %u\n", message);
  return 0;
}

bool runs_through_wow64(HANDLE process) {
  BOOL wow64 = FALSE;
  return IsWow64Process(process, &wow64) && wow64;
}

// Under WoW64 a 32-bit program's System32 is the SysWOW64 folder and its
// Program Files "Program Files (x86)"; the shell stays 64-bit.
int wow64() {
  std::printf("self %d\n", runs_through_wow64(GetCurrentProcess()) ? 1 : 0);
  HWND bar = FindWindowA("Shell_TrayWnd", nullptr);
  HANDLE shell = bar ? OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, pid_of(bar)) : nullptr;
  if (shell) {
    std::printf("shell %d\n", runs_through_wow64(shell) ? 1 : 0);
    CloseHandle(shell);
  } else {
    std::printf("shell none\n");
  }
  char folder[MAX_PATH] = "";
  if (!GetSystemWow64DirectoryA(folder, MAX_PATH)) folder[0] = 0;
  std::printf("syswow64 %s\n", hex(folder).c_str());
  if (!GetEnvironmentVariableA("ProgramFiles", folder, MAX_PATH)) folder[0] = 0;
  std::printf("programfiles %s\n", hex(folder).c_str());
  return 0;
}

std::string hex_utf8(const wchar_t* text) {
  char bytes[1024] = "";
  if (!WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, sizeof bytes, nullptr, nullptr))
    bytes[0] = 0;
  return hex(bytes);
}

// The first translation names the string block, as Explorer looks it up.
int version(const char* path) {
  wchar_t wide[MAX_PATH] = L"";
  MultiByteToWideChar(CP_ACP, 0, path, -1, wide, MAX_PATH);
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(wide, &ignored);
  std::vector<char> data(size ? size : 1);
  struct Translation {
    WORD language, code_page;
  }* translation = nullptr;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!size || !GetFileVersionInfoW(wide, 0, size, data.data()) ||
      !VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) ||
      !VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation",
                      reinterpret_cast<void**>(&translation), &length) ||
      length < sizeof *translation) {
    std::printf("version none\n");
    return 1;
  }
  std::printf("translation %04x %04x\n", translation->language, translation->code_page);
  std::printf("fixed %lu.%lu.%lu.%lu %lu.%lu.%lu.%lu\n", fixed->dwFileVersionMS >> 16,
              fixed->dwFileVersionMS & 0xFFFF, fixed->dwFileVersionLS >> 16,
              fixed->dwFileVersionLS & 0xFFFF, fixed->dwProductVersionMS >> 16,
              fixed->dwProductVersionMS & 0xFFFF, fixed->dwProductVersionLS >> 16,
              fixed->dwProductVersionLS & 0xFFFF);
  static const char* const names[] = {"FileDescription", "ProductName", "FileVersion",
                                      "ProductVersion"};
  for (const char* name : names) {
    wchar_t query[128];
    swprintf(query, 128, L"\\StringFileInfo\\%04x%04x\\%hs", translation->language,
             translation->code_page, name);
    wchar_t* value = nullptr;
    if (!VerQueryValueW(data.data(), query, reinterpret_cast<void**>(&value), &length) || !value)
      value = const_cast<wchar_t*>(L"");
    std::printf("string %s %s\n", name, hex_utf8(value).c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const char* command = argc > 1 ? argv[1] : "";
  int result = 2;
  if (!std::strcmp(command, "state"))
    result = state();
  else if (!std::strcmp(command, "tree"))
    result = tree();
  else if (!std::strcmp(command, "close"))
    result = close_all();
  else if (!std::strcmp(command, "post") && (argc == 3 || argc == 4))
    result = post_command(argv[2], argc == 4 ? argv[3] : nullptr);
  else if (!std::strcmp(command, "drop-icon"))
    result = drop_icon();
  else if (!std::strcmp(command, "taskbar-created"))
    result = taskbar_created();
  else if (!std::strcmp(command, "wow64"))
    result = wow64();
  else if (!std::strcmp(command, "version") && argc == 3)
    result = version(argv[2]);
  else
    std::fprintf(
        stderr,
        "usage: zav-inspect state|tree|close|post ID [N]|drop-icon|taskbar-created|wow64|version "
        "FILE\n");
  std::fflush(stdout);
  return result;
}
