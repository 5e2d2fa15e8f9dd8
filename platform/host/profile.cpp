// The private-profile functions on real files, with the rules that Windows'
// kernel32 shows: one line per entry (CR, LF or CRLF), names and values
// trimmed, names matched without regard to ASCII case, the first matching
// section and key win, one pair of matching quotes dropped when a value is
// read. A write rewrites the whole file in normal form (CRLF, trimmed lines,
// no blank lines) but only when it changes something, through a temporary
// file so that a failed write leaves the old file as it was.
#include <fcntl.h>
#include <iconv.h>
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

// Files that start with a UTF-8 byte-order mark hold UTF-8; the callers'
// strings are code page 932 and are converted on the way in and out.
enum class Encoding { ansi, utf8 };

constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";

// Comment lines (';') are entries too: found by their name, left out of key
// lists, and written back in the same normal form.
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
  Encoding encoding = Encoding::ansi;
  std::vector<Section> sections;
};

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
std::size_t char_length(std::string_view s, std::size_t i, Encoding encoding) {
  bool pair = encoding == Encoding::ansi && i + 1 < s.size() &&
              is_lead_byte_932(static_cast<unsigned char>(s[i])) &&
              is_trail_byte_932(static_cast<unsigned char>(s[i + 1]));
  return pair ? 2 : 1;
}

// Whether the last byte of s is a lead byte standing alone.
bool ends_in_lone_lead_byte(std::string_view s, Encoding encoding) {
  std::size_t i = 0;
  std::size_t last = 0;
  while (i < s.size()) {
    last = char_length(s, i, encoding);
    i += last;
  }
  return !s.empty() && last == 1 && encoding == Encoding::ansi &&
         is_lead_byte_932(static_cast<unsigned char>(s.back()));
}

char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool same_name(std::string_view a, std::string_view b, Encoding encoding) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size();) {
    std::size_t n = char_length(a, i, encoding);
    if (n == 2) {
      if (a.compare(i, 2, b, i, 2) != 0) return false;
    } else if (fold(a[i]) != fold(b[i])) {
      return false;
    }
    i += n;
  }
  return true;
}

// Unmappable or broken bytes become '?', as the platform's conversions do.
std::string convert(std::string_view in, const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);
  std::string out(in.size() * 4 + 4, '\0');
  char* in_at = const_cast<char*>(in.data());
  std::size_t in_left = in.size();
  char* out_at = out.data();
  std::size_t out_left = out.size();
  while (in_left > 0) {
    if (iconv(cd, &in_at, &in_left, &out_at, &out_left) != static_cast<std::size_t>(-1)) break;
    if (errno != EILSEQ && errno != EINVAL) break;
    *out_at++ = '?';
    --out_left;
    ++in_at;
    --in_left;
  }
  out.resize(static_cast<std::size_t>(out_at - out.data()));
  iconv_close(cd);
  return out;
}

std::string to_file(std::string_view text, Encoding encoding) {
  return encoding == Encoding::utf8 ? convert(text, "UTF-8", "CP932") : std::string(text);
}

std::string from_file(std::string_view text, Encoding encoding) {
  return encoding == Encoding::utf8 ? convert(text, "CP932", "UTF-8") : std::string(text);
}

Profile parse(std::string_view text) {
  Profile profile;
  if (text.substr(0, utf8_bom.size()) == utf8_bom) {
    profile.encoding = Encoding::utf8;
    text.remove_prefix(utf8_bom.size());
  }
  profile.sections.push_back(Section{"", false, {}});
  while (!text.empty()) {
    std::size_t end = text.find_first_of("\r\n");
    std::string_view line = trim(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty()) continue;

    if (line.front() == '[') {
      // The name runs to the last ']'; anything after it is dropped.
      std::size_t close = std::string_view::npos;
      for (std::size_t i = 1; i < line.size(); i += char_length(line, i, profile.encoding)) {
        if (line[i] == ']') close = i;
      }
      if (close != std::string_view::npos) {
        profile.sections.push_back(Section{std::string(trim(line.substr(1, close - 1))), true, {}});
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
    profile.sections.back().entries.push_back(std::move(entry));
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
      bool lone = ends_in_lone_lead_byte(section.name, profile.encoding);
      out += "[" + section.name + (lone ? " ]\r\n" : "]\r\n");
    }
    for (const Entry& entry : section.entries) {
      out += entry.name;
      if (entry.value) out += "=" + *entry.value;
      out += "\r\n";
    }
  }
  // A code page 932 file whose first line began with blanks and then the
  // bytes of the mark would read back as UTF-8; a blank line keeps it 932.
  if (profile.encoding == Encoding::ansi && out.compare(0, utf8_bom.size(), utf8_bom) == 0) {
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

std::optional<Profile> load(const char* path) {
  std::string text;
  if (read_file(path, text) != Load::ok) return std::nullopt;
  return parse(text);
}

Section* find_section(Profile& profile, std::string_view name) {
  name = trim(name);
  for (Section& section : profile.sections) {
    if (same_name(section.name, name, profile.encoding)) return &section;
  }
  return nullptr;
}

Entry* find_entry(Section& section, std::string_view name, Encoding encoding) {
  name = trim(name);
  for (Entry& entry : section.entries) {
    if (same_name(entry.name, name, encoding)) return &entry;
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
  for (std::size_t i = 0; i < value.size(); i += char_length(value, i, Encoding::ansi)) {
    ends.push_back(i + char_length(value, i, Encoding::ansi));
  }
  std::size_t chars = std::min<std::size_t>(size - 1, ends.size());
  if (quoted && size >= ends.size() && chars > 0) --chars;
  while (chars > 0 && ends[chars - 1] > size - 1) --chars;
  std::size_t n = chars == 0 ? 0 : ends[chars - 1];
  std::memcpy(out, value.data(), n);
  out[n] = '\0';
  return static_cast<DWORD>(n);
}

// A list of names, each ending in a zero byte, and one more zero at the end.
// A list that does not fit is cut to size - 2 bytes.
DWORD copy_list(const std::vector<std::string>& names, LPSTR out, DWORD size) {
  std::string all;
  for (const std::string& name : names) {
    all += name;
    all += '\0';
  }
  if (all.size() + 1 <= size) {
    std::memcpy(out, all.data(), all.size());
    out[all.size()] = '\0';
    return static_cast<DWORD>(all.size());
  }
  if (size < 2) {
    out[0] = '\0';
    return 0;
  }
  std::memcpy(out, all.data(), size - 2);
  out[size - 2] = '\0';
  out[size - 1] = '\0';
  return size - 2;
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

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR fallback, LPSTR out, DWORD size,
                               LPCSTR path) {
  if (out == nullptr || size == 0) return 0;
  if (std::optional<Profile> profile = load(path)) {
    Encoding encoding = profile->encoding;
    std::vector<std::string> names;
    if (section == nullptr) {
      for (const Section& s : profile->sections) {
        if (!s.name.empty()) names.push_back(from_file(s.name, encoding));
      }
    } else if (Section* found = find_section(*profile, to_file(section, encoding))) {
      if (key == nullptr) {
        for (const Entry& entry : found->entries) {
          if (entry.value && entry.name.substr(0, 1) != ";") {
            names.push_back(from_file(entry.name, encoding));
          }
        }
      } else if (Entry* entry = find_entry(*found, to_file(key, encoding), encoding)) {
        if (entry->value) return copy_value(from_file(*entry->value, encoding), out, size);
      }
    }
    // An empty list answers with the default, as a missing key does.
    if (!names.empty()) return copy_list(names, out, size);
  }
  return copy_value(trim_right(fallback != nullptr ? fallback : ""), out, size);
}

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, int fallback, LPCSTR path) {
  // The platform reads the value into 30 characters before parsing it.
  char text[30];
  if (GetPrivateProfileStringA(section, key, "", text, sizeof text, path) == 0) {
    return static_cast<UINT>(fallback);
  }
  return parse_int(text);
}

BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR text, LPCSTR path) {
  if (section == nullptr || path == nullptr) return FALSE;
  std::string old_text;
  Load loaded = read_file(path, old_text);
  if (loaded == Load::failed) return FALSE;
  Profile profile = parse(old_text);
  Encoding encoding = profile.encoding;
  std::string section_name = to_file(section, encoding);

  bool changed = false;
  Section* found = find_section(profile, section_name);
  if (key == nullptr) {
    if (found != nullptr) {
      profile.sections.erase(profile.sections.begin() + (found - profile.sections.data()));
      changed = true;
    }
  } else if (text == nullptr) {
    if (found != nullptr) {
      if (Entry* entry = find_entry(*found, to_file(key, encoding), encoding)) {
        found->entries.erase(found->entries.begin() + (entry - found->entries.data()));
        changed = true;
      }
    }
  } else {
    // New names and values lose their leading blanks only, as on Windows.
    std::string value(trim_left(to_file(text, encoding)));
    if (found == nullptr) {
      profile.sections.push_back(Section{std::string(trim_left(section_name)), true, {}});
      found = &profile.sections.back();
    }
    std::string key_name = to_file(key, encoding);
    if (Entry* entry = find_entry(*found, key_name, encoding)) {
      if (!entry->value || *entry->value != value) {
        entry->value = value;
        changed = true;
      }
    } else {
      found->entries.push_back(Entry{std::string(trim_left(key_name)), value});
      changed = true;
    }
  }
  if (!changed) return TRUE;
  return save(path, serialize(profile)) ? TRUE : FALSE;
}
