// The private-profile functions the program calls, on real files, with
// the rules that Windows' kernel32 shows: one line per entry (CR, LF or
// CRLF), names and values trimmed, names matched without regard to ASCII
// case, the first matching section and key win, one pair of matching quotes
// dropped when a value is read. A write rewrites the whole file in normal
// form (CRLF, trimmed lines, no blank lines) but only when it changes
// something, through a temporary file so that a failed write leaves the old
// file as it was. The callers' text is code page 932, and so is a file's,
// unless it begins with a UTF-8 byte-order mark: such a file holds UTF-8 and
// keeps its mark. A full disk (scripted) is Wine's: the file rewritten in
// place up to the limit, and success reported.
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
#include "platform/host/profile_names.h"
#include "platform/host/recording_state.h"
#include "platform/win32.h"

namespace {

using profile_names::char_length;
using profile_names::Encoding;
using profile_names::same_name;
using profile_names::trim;
using profile_names::trim_left;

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

struct Profile {
  Encoding encoding = Encoding::code_page_932;
  std::vector<Section> sections;
};

constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";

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

// A UTF-8 file's text as the platform decodes it: what is no UTF-8 becomes
// U+FFFD, one for a byte that cannot begin a character, and one for a lead
// byte with the bytes that continue it, up to the first that cannot (a second
// byte that makes it overlong, a surrogate or too large ends it after itself).
std::string valid_utf8(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    auto const c = static_cast<unsigned char>(s[i]);
    std::size_t const more = c < 0x80                 ? 0
                             : c >= 0xC2 && c <= 0xDF ? 1
                             : c >= 0xE0 && c <= 0xEF ? 2
                             : c >= 0xF0 && c <= 0xF4 ? 3
                                                      : 4;
    unsigned const low = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
    unsigned const high = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
    std::size_t n = 1;
    bool valid = more < 4;
    for (; valid && n <= more; ++n) {
      auto const next = i + n < s.size() ? static_cast<unsigned char>(s[i + n]) : 0u;
      if (next < 0x80 || next > 0xBF) {
        valid = false;
      } else if (n == 1 && (next < low || next > high)) {
        valid = false;
        ++n;
      }
      if (!valid) break;
    }
    out += valid ? s.substr(i, n) : std::string_view("\xEF\xBF\xBD");
    i += n;
  }
  return out;
}

// The number is all that is read: any character beyond ASCII ends it, so
// each stands as one '?'.
std::string ascii_for_number(std::string_view utf8) {
  std::string out;
  for (char const c : utf8) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) out += (c & 0x80) != 0 ? '?' : c;
  }
  return out;
}

// The callers' names and text as the file holds them.
std::string in_file(std::string_view text, Encoding encoding) {
  return encoding == Encoding::utf8 ? utf8_from_932(text) : std::string(text);
}

Profile parse(std::string_view text) {
  Profile profile;
  std::string decoded;
  if (text.substr(0, utf8_bom.size()) == utf8_bom) {
    profile.encoding = Encoding::utf8;
    decoded = valid_utf8(text.substr(utf8_bom.size()));
    text = decoded;
  }
  Encoding const encoding = profile.encoding;
  std::vector<Section>& sections = profile.sections;
  sections.push_back(Section{"", false, {}});
  while (!text.empty()) {
    std::size_t end = text.find_first_of("\r\n");
    std::string_view line = trim(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty()) continue;

    if (line.front() == '[') {
      // The name runs to the last ']'; anything after it is dropped.
      std::size_t close = std::string_view::npos;
      for (std::size_t i = 1; i < line.size(); i += char_length(line, i, encoding)) {
        if (line[i] == ']') close = i;
      }
      if (close != std::string_view::npos) {
        sections.push_back(Section{std::string(trim(line.substr(1, close - 1))), true, {}});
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
    sections.back().entries.push_back(std::move(entry));
  }
  return profile;
}

std::string serialize(const Profile& profile) {
  std::string out;
  if (profile.encoding == Encoding::utf8) out += utf8_bom;
  for (const Section& section : profile.sections) {
    if (section.header) {
      // A lone lead byte would take the ']' for its trail byte; the blank
      // between them is trimmed away again when the file is read.
      bool lone =
          profile.encoding == Encoding::code_page_932 && ends_in_lone_lead_byte(section.name);
      out += "[" + section.name + (lone ? " ]\r\n" : "]\r\n");
    }
    for (const Entry& entry : section.entries) {
      out += entry.name;
      if (entry.value) out += "=" + *entry.value;
      out += "\r\n";
    }
  }
  // A code page 932 name that begins with the mark's bytes would make the
  // file read as UTF-8 next time; a blank line first keeps it what it was.
  if (profile.encoding == Encoding::code_page_932 &&
      std::string_view(out).substr(0, utf8_bom.size()) == utf8_bom) {
    out.insert(0, "\r\n");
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

// Names as the callers give them, in code page 932.
Section* find_section(Profile& profile, std::string_view name) {
  std::string const wanted = in_file(trim(name), profile.encoding);
  for (Section& section : profile.sections) {
    if (same_name(section.name, wanted, profile.encoding)) return &section;
  }
  return nullptr;
}

Entry* find_entry(Section& section, std::string_view name, Encoding encoding) {
  std::string const wanted = in_file(trim(name), encoding);
  for (Entry& entry : section.entries) {
    if (same_name(entry.name, wanted, encoding)) return &entry;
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

// Replaces the file whole or not at all. Windows rewrites it in place (a
// hard link to it sees the new text); here a new file is renamed over it, so
// that a write cut short (a full disk) leaves the old file whole. The price:
// a writable file in a folder the user cannot write is refused, where
// Windows writes it. A read-only file refuses the write, as on Windows,
// although the folder would allow the rename.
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

// What a full disk leaves: the first `room` bytes, written over the file.
bool save_cut(const char* path, std::string_view text, std::size_t room) {
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  write_all(fd, text.substr(0, std::min(room, text.size())));
  close(fd);
  return true;
}

// The entry's value, or none.
std::optional<std::string> find_value(LPCSTR section, LPCSTR key, LPCSTR path) {
  std::string file;
  if (section == nullptr || key == nullptr || read_file(path, file) != Load::ok) return {};
  Profile profile = parse(file);
  Section* found = find_section(profile, section);
  Entry* entry = found != nullptr ? find_entry(*found, key, profile.encoding) : nullptr;
  if (entry == nullptr || !entry->value) return {};
  return profile.encoding == Encoding::utf8 ? cp932_from_utf8(*entry->value) : *entry->value;
}

}  // namespace

// Only a named key of a named section, as the program asks.
DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR fallback, LPSTR out, DWORD size,
                               LPCSTR path) {
  if (out == nullptr || size == 0) return 0;
  std::optional<std::string> const value = find_value(section, key, path);
  return copy_value(value ? *value : std::string(fallback ? fallback : ""), out, size);
}

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, int fallback, LPCSTR path) {
  std::string file;
  if (section == nullptr || key == nullptr || read_file(path, file) != Load::ok) {
    return static_cast<UINT>(fallback);
  }
  Profile profile = parse(file);
  Section* found = find_section(profile, section);
  Entry* entry = found != nullptr ? find_entry(*found, key, profile.encoding) : nullptr;
  if (entry == nullptr || !entry->value) return static_cast<UINT>(fallback);
  std::string const value =
      profile.encoding == Encoding::utf8 ? ascii_for_number(*entry->value) : *entry->value;
  // The platform reads the value into 30 characters before parsing it; an
  // empty one gives the default.
  char text[30];
  if (copy_value(value, text, sizeof text) == 0) return static_cast<UINT>(fallback);
  return parse_int(text);
}

// The program only sets values: a null key or text (which would delete) is refused.
BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR text, LPCSTR path) {
  if (section == nullptr || key == nullptr || text == nullptr || path == nullptr) return FALSE;
  std::string old_text;
  if (read_file(path, old_text) == Load::failed) return FALSE;
  Profile profile = parse(old_text);

  // New names and values lose their leading blanks only, as on Windows.
  Encoding const encoding = profile.encoding;
  std::string value = in_file(trim_left(text), encoding);
  Section* found = find_section(profile, section);
  if (found == nullptr) {
    profile.sections.push_back(Section{in_file(trim_left(section), encoding), true, {}});
    found = &profile.sections.back();
  }
  if (Entry* entry = find_entry(*found, key, encoding)) {
    if (entry->value && *entry->value == value) return TRUE;
    entry->value = value;
  } else {
    found->entries.push_back(Entry{in_file(trim_left(key), encoding), value});
  }
  std::optional<std::size_t> const room = recording::internal::state().script.disk_room;
  if (room) return save_cut(path, serialize(profile), *room) ? TRUE : FALSE;
  return save(path, serialize(profile)) ? TRUE : FALSE;
}
