// The two private-profile functions the program calls, on real files, with
// the rules that Windows' kernel32 shows: one line per entry (CR, LF or
// CRLF), names and values trimmed, names matched without regard to ASCII
// case, the first matching section and key win, one pair of matching quotes
// dropped when a value is read. A write rewrites the whole file in normal
// form (CRLF, trimmed lines, no blank lines) but only when it changes
// something, through a temporary file so that a failed write leaves the old
// file as it was. Text is code page 932 throughout.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/code_page_932.h"
#include "platform/win32.h"

namespace {

// Comment lines (';') are entries too: found by their name and written back
// in the same normal form.
struct Entry {
  std::string name;
  std::optional<std::string> value;  // none: a line without '='
};

struct Section {
  std::string name;
  bool header = true;  // false only for the lines before the first header
  std::vector<Entry> entries;
};

using Profile = std::vector<Section>;

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view trim_left(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  return s;
}

std::string_view trim_right(std::string_view s) {
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view trim(std::string_view s) { return trim_right(trim_left(s)); }

// Length of the character at s[i]: a lead byte and its trail byte in code
// page 932 are one character, so a trail byte is never taken for ASCII. A
// lead byte without a trail byte stands alone.
std::size_t char_length(std::string_view s, std::size_t i) {
  bool pair = i + 1 < s.size() && is_lead_byte_932(static_cast<unsigned char>(s[i])) &&
              is_trail_byte_932(static_cast<unsigned char>(s[i + 1]));
  return pair ? 2 : 1;
}

// Whether the last byte of s is a lead byte standing alone.
bool ends_in_lone_lead_byte(std::string_view s) {
  std::size_t i = 0;
  std::size_t last = 0;
  while (i < s.size()) {
    last = char_length(s, i);
    i += last;
  }
  return !s.empty() && last == 1 && is_lead_byte_932(static_cast<unsigned char>(s.back()));
}

char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size();) {
    std::size_t n = char_length(a, i);
    if (n == 2) {
      if (a.compare(i, 2, b, i, 2) != 0) return false;
    } else if (fold(a[i]) != fold(b[i])) {
      return false;
    }
    i += n;
  }
  return true;
}

Profile parse(std::string_view text) {
  Profile profile;
  profile.push_back(Section{"", false, {}});
  while (!text.empty()) {
    std::size_t end = text.find_first_of("\r\n");
    std::string_view line = trim(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty()) continue;

    if (line.front() == '[') {
      // The name runs to the last ']'; anything after it is dropped.
      std::size_t close = std::string_view::npos;
      for (std::size_t i = 1; i < line.size(); i += char_length(line, i)) {
        if (line[i] == ']') close = i;
      }
      if (close != std::string_view::npos) {
        profile.push_back(Section{std::string(trim(line.substr(1, close - 1))), true, {}});
        continue;
      }
    }

    Entry entry;
    std::size_t equals = line.find('=');  // '=' is never a trail byte
    if (equals == std::string_view::npos) {
      entry.name = std::string(line);
    } else {
      entry.name = std::string(trim(line.substr(0, equals)));
      entry.value = std::string(trim(line.substr(equals + 1)));
    }
    profile.back().entries.push_back(std::move(entry));
  }
  return profile;
}

std::string serialize(const Profile& profile) {
  std::string out;
  for (const Section& section : profile) {
    if (section.header) {
      // A lone lead byte would take the ']' for its trail byte; the blank
      // between them is trimmed away again when the file is read.
      bool lone = ends_in_lone_lead_byte(section.name);
      out += "[" + section.name + (lone ? " ]\r\n" : "]\r\n");
    }
    for (const Entry& entry : section.entries) {
      out += entry.name;
      if (entry.value) out += "=" + *entry.value;
      out += "\r\n";
    }
  }
  return out;
}

enum class Load { ok, missing, failed };

Load read_file(const char* path, std::string& text) {
  if (path == nullptr) return Load::failed;
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? Load::missing : Load::failed;
  text.clear();
  char chunk[4096];
  for (;;) {
    ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      close(fd);
      return Load::failed;  // a folder ends here too
    }
    if (got == 0) break;
    text.append(chunk, static_cast<std::size_t>(got));
  }
  close(fd);
  return Load::ok;
}

Section* find_section(Profile& profile, std::string_view name) {
  name = trim(name);
  for (Section& section : profile) {
    if (same_name(section.name, name)) return &section;
  }
  return nullptr;
}

Entry* find_entry(Section& section, std::string_view name) {
  name = trim(name);
  for (Entry& entry : section.entries) {
    if (same_name(entry.name, name)) return &entry;
  }
  return nullptr;
}

// Copies a value as the platform does, counting characters: a value that
// starts and ends with the same quote loses the opening one; size - 1
// characters are copied, and when size is at least the length of the rest
// the last copied one goes, which is the closing quote unless the rest fits
// exactly ("\"abc\"" read into 4 bytes gives "ab"). A character that does not
// fit the bytes left is not split.
DWORD copy_value(std::string_view value, LPSTR out, DWORD size) {
  bool quoted = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                value.back() == value.front();
  if (quoted) value.remove_prefix(1);
  std::vector<std::size_t> ends;  // byte offset after each character
  for (std::size_t i = 0; i < value.size(); i += char_length(value, i)) {
    ends.push_back(i + char_length(value, i));
  }
  std::size_t chars = std::min<std::size_t>(size - 1, ends.size());
  if (quoted && size >= ends.size() && chars > 0) --chars;
  while (chars > 0 && ends[chars - 1] > size - 1) --chars;
  std::size_t n = chars == 0 ? 0 : ends[chars - 1];
  std::memcpy(out, value.data(), n);
  out[n] = '\0';
  return static_cast<DWORD>(n);
}

std::string parent_folder(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t put = write(fd, text.data(), text.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

// Replaces the file whole or not at all. A read-only file refuses the write,
// as on Windows, although the folder would allow the rename.
bool save(const char* path, const std::string& text) {
  std::string target = path;
  if (char* real = realpath(path, nullptr)) {
    target = real;
    std::free(real);
  }
  struct stat old {};
  bool exists = stat(target.c_str(), &old) == 0;
  if (exists) {
    if (!S_ISREG(old.st_mode)) return false;
    int probe = open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (probe < 0) return false;
    close(probe);
  }

  std::string temp = target + ".XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) return false;
  mode_t mode;
  if (exists) {
    mode = old.st_mode & 07777;
    if (fchown(fd, old.st_uid, old.st_gid) != 0) {
      // Only the owner or root may keep the owner; the mode is kept anyway.
    }
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  bool ok = fchmod(fd, mode) == 0 && write_all(fd, text) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (ok) ok = rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    unlink(temp.c_str());
    return false;
  }
  // Make the rename itself durable.
  int folder = open(parent_folder(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    fsync(folder);
    close(folder);
  }
  return true;
}

// Skips leading blanks and one sign, then reads "0x", "0o" or "0b" (lower
// case only) as a base and digits up to the first that does not belong to
// it. The sum wraps at 32 bits, so out-of-range values keep their low bits.
UINT parse_int(const char* text) {
  const char* at = text;
  while (*at != '\0' && static_cast<unsigned char>(*at) <= ' ') ++at;
  bool negative = false;
  if (*at == '+' || *at == '-') negative = *at++ == '-';
  unsigned base = 10;
  if (at[0] == '0' && (at[1] == 'x' || at[1] == 'o' || at[1] == 'b')) {
    base = at[1] == 'x' ? 16 : at[1] == 'o' ? 8 : 2;
    at += 2;
  }
  std::uint32_t value = 0;
  for (;; ++at) {
    unsigned digit;
    char c = *at;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'z') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'Z') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      break;
    }
    if (digit >= base) break;
    value = value * base + digit;
  }
  return negative ? 0u - value : value;
}

}  // namespace

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, int fallback, LPCSTR path) {
  std::string file;
  if (section == nullptr || key == nullptr || read_file(path, file) != Load::ok) {
    return static_cast<UINT>(fallback);
  }
  Profile profile = parse(file);
  Section* found = find_section(profile, section);
  Entry* entry = found != nullptr ? find_entry(*found, key) : nullptr;
  if (entry == nullptr || !entry->value) return static_cast<UINT>(fallback);
  // The platform reads the value into 30 characters before parsing it; an
  // empty one gives the default.
  char text[30];
  if (copy_value(*entry->value, text, sizeof text) == 0) return static_cast<UINT>(fallback);
  return parse_int(text);
}

// The program only sets values: a null key or text (which would delete) is refused.
BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR text, LPCSTR path) {
  if (section == nullptr || key == nullptr || text == nullptr || path == nullptr) return FALSE;
  std::string old_text;
  if (read_file(path, old_text) == Load::failed) return FALSE;
  Profile profile = parse(old_text);

  // New names and values lose their leading blanks only, as on Windows.
  std::string value(trim_left(text));
  Section* found = find_section(profile, section);
  if (found == nullptr) {
    profile.push_back(Section{std::string(trim_left(section)), true, {}});
    found = &profile.back();
  }
  if (Entry* entry = find_entry(*found, key)) {
    if (entry->value && *entry->value == value) return TRUE;
    entry->value = value;
  } else {
    found->entries.push_back(Entry{std::string(trim_left(key)), value});
  }
  return save(path, serialize(profile)) ? TRUE : FALSE;
}
