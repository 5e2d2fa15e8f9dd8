// The profile functions on random files: no crash or hang; a value written
// reads back; a deleted key or section reads as missing; every key that the
// change does not name reads as before.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/code_page_932.h"
#include "platform/win32.h"

namespace {

const char missing[] = "\x01missing";

// A folder of this process's own, removed at a normal exit; libFuzzer ends
// with _Exit, so scripts/fuzz.sh puts it inside ZAV_FUZZ_TMP and removes that.
struct Folder {
  std::string dir;
  std::string file;
  Folder() {
    // In memory where there is a tmpfs: a replacing rename on ext4 waits for the disk.
    const char* base = std::getenv("ZAV_FUZZ_TMP");
    std::string name =
        std::string(base != nullptr ? base : "/dev/shm") + "/zav-fuzz-profile-XXXXXX";
    if (mkdtemp(name.data()) == nullptr) {
      name = "/tmp/zav-fuzz-profile-XXXXXX";
      if (mkdtemp(name.data()) == nullptr) std::abort();
    }
    dir = name;
    file = dir + "/zav.ini";
  }
  ~Folder() {
    unlink(file.c_str());
    rmdir(dir.c_str());
  }
};

const std::string& file_path() {
  static const Folder folder;
  return folder.file;
}

std::string read_value(const char* section, const char* key, const std::string& path) {
  static char out[1 << 16];
  GetPrivateProfileStringA(section, key, missing, out, sizeof out, path.c_str());
  return out;
}

// A list of names, each ending in a zero byte; an empty name ends it early.
std::vector<std::string> read_names(const char* section, const std::string& path) {
  static char out[1 << 16];
  GetPrivateProfileStringA(section, nullptr, "", out, sizeof out, path.c_str());
  std::vector<std::string> names;
  for (const char* at = out; *at != '\0'; at += std::strlen(at) + 1) names.emplace_back(at);
  return names;
}

char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string trimmed(const std::string& s) {
  std::size_t begin = 0;
  std::size_t end = s.size();
  while (begin < end && std::strchr(" \t\r\n\v\f", s[begin]) != nullptr) ++begin;
  while (end > begin && std::strchr(" \t\r\n\v\f", s[end - 1]) != nullptr) --end;
  return s.substr(begin, end - begin);
}

// Names match without regard to ASCII case; a double-byte character matches
// only itself.
bool same_name(std::string a, std::string b) {
  a = trimmed(a);
  b = trimmed(b);
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (is_lead_byte_932(static_cast<unsigned char>(a[i])) && i + 1 < a.size()) {
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
      ++i;
    } else if (fold(a[i]) != fold(b[i])) {
      return false;
    }
  }
  return true;
}

// A name or value that the file's syntax carries unchanged: no brackets,
// '=', ';', quotes or line breaks, no blanks at either end. A few code page
// 932 characters whose second byte is '\\' or a letter take part.
std::string plain_text(FuzzedDataProvider& in, std::size_t max_length, bool may_be_empty) {
  static const char* const pieces[] = {
      "a",     "B",    "z",    "0",        "9",        "_",        ".",        "-", " ",  "k",
      "Kigou", "seed", "zavx", "\x95\x5c", "\x83\x5c", "\x82\xa0", "\x81\x40", "/", "\\", "x"};
  std::string out;
  std::size_t const count = in.ConsumeIntegralInRange<std::size_t>(0, max_length);
  for (std::size_t i = 0; i < count; ++i) {
    out += pieces[in.ConsumeIntegralInRange<std::size_t>(0, std::size(pieces) - 1)];
  }
  out = trimmed(out);
  if (out.empty() && !may_be_empty) out = "k";
  return out;
}

enum class Change { write, delete_key, delete_section };

}  // namespace

// Durability is not what is fuzzed here, and a sync per write would make the
// run a hundred times slower; this definition takes the C library's place.
extern "C" int fsync(int) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  auto const change = static_cast<Change>(in.ConsumeIntegralInRange<int>(0, 2));
  std::string const section = plain_text(in, 3, false);
  std::string const key = plain_text(in, 3, false);
  std::string const value = plain_text(in, 6, true);
  std::string const contents = in.ConsumeRemainingBytesAsString();

  std::string const& path = file_path();
  {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) std::abort();
    std::fwrite(contents.data(), 1, contents.size(), file);
    std::fclose(file);
  }

  // What every key the file names reads as before the change.
  std::vector<std::pair<std::string, std::string>> keys;
  std::vector<std::string> values;
  for (const std::string& s : read_names(nullptr, path)) {
    for (const std::string& k : read_names(s.c_str(), path)) {
      keys.emplace_back(s, k);
      values.push_back(read_value(s.c_str(), k.c_str(), path));
    }
  }
  GetPrivateProfileIntA(section.c_str(), key.c_str(), 7, path.c_str());

  BOOL ok = FALSE;
  switch (change) {
    case Change::write:
      ok = WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), path.c_str());
      break;
    case Change::delete_key:
      ok = WritePrivateProfileStringA(section.c_str(), key.c_str(), nullptr, path.c_str());
      break;
    case Change::delete_section:
      ok = WritePrivateProfileStringA(section.c_str(), nullptr, nullptr, path.c_str());
      break;
  }
  if (!ok) std::abort();  // a regular file in a folder of our own

  std::string const after = read_value(section.c_str(), key.c_str(), path);
  if (change == Change::write && after != value) {
    std::fprintf(stderr, "wrote [%s] %s=%s, read back %s\n", section.c_str(), key.c_str(),
                 value.c_str(), after.c_str());
    std::abort();
  }
  // A second line of the same key may come to light once the first is gone,
  // but each delete takes one, so the key is gone after as many as there are lines.
  if (change == Change::delete_key) {
    std::size_t deletes_left =
        1 + static_cast<std::size_t>(std::count(contents.begin(), contents.end(), '\n')) +
        static_cast<std::size_t>(std::count(contents.begin(), contents.end(), '\r'));
    while (read_value(section.c_str(), key.c_str(), path) != missing) {
      if (deletes_left-- == 0) std::abort();
      WritePrivateProfileStringA(section.c_str(), key.c_str(), nullptr, path.c_str());
    }
  }

  for (std::size_t i = 0; i < keys.size(); ++i) {
    const auto& [s, k] = keys[i];
    bool const named =
        same_name(s, section) && (change == Change::delete_section || same_name(k, key));
    if (named) continue;
    std::string const now = read_value(s.c_str(), k.c_str(), path);
    if (now != values[i]) {
      std::fprintf(stderr, "[%s] %s was %s, now %s\n", s.c_str(), k.c_str(), values[i].c_str(),
                   now.c_str());
      std::abort();
    }
  }
  return 0;
}
