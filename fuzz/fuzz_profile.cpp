// What the program does with zav.ini, on random files: a write of one key
// (a number, as the toggles write, or a path, as the seed selection does),
// then the reads. No crash or hang; a number written reads back; every other
// key reads as before.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/profile_names.h"
#include "platform/win32.h"

namespace {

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
  out = std::string(profile_names::trim(out));
  if (out.empty() && !may_be_empty) out = "k";
  return out;
}

struct Key {
  std::string section;
  std::string key;
};

}  // namespace

// Durability is not what is fuzzed here, and a sync per write would make the
// run a hundred times slower; this definition takes the C library's place.
extern "C" int fsync(int) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  bool const number = in.ConsumeBool();
  std::string const section = plain_text(in, 3, false);
  std::string const key = plain_text(in, 3, false);
  auto const value_number = in.ConsumeIntegral<std::int32_t>();
  std::string const value = number ? std::to_string(value_number) : plain_text(in, 6, true);
  std::string const contents = in.ConsumeRemainingBytesAsString();

  std::string const& path = file_path();
  {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) std::abort();
    std::fwrite(contents.data(), 1, contents.size(), file);
    std::fclose(file);
  }

  // The program's own keys, and others beside the written one.
  std::vector<Key> const others = {{"zavx", "Kigou"},   {"zavx", "Shift"}, {"zavx", "seed"},
                                   {"s", "k"},          {section, "k"},    {"zavx", key},
                                   {section, key + "x"}};
  std::vector<UINT> before;
  before.reserve(others.size());
  for (const Key& k : others) {
    before.push_back(GetPrivateProfileIntA(k.section.c_str(), k.key.c_str(), 7, path.c_str()));
  }

  if (!WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), path.c_str())) {
    std::abort();  // a regular file in a folder of our own
  }

  UINT const read_back = GetPrivateProfileIntA(section.c_str(), key.c_str(), 7, path.c_str());
  if (number && read_back != static_cast<UINT>(value_number)) {
    std::fprintf(stderr, "wrote [%s] %s=%s, read back %d\n", section.c_str(), key.c_str(),
                 value.c_str(), static_cast<int>(read_back));
    std::abort();
  }
  for (std::size_t i = 0; i < others.size(); ++i) {
    const Key& k = others[i];
    if (profile_names::same_name(profile_names::trim(k.section), profile_names::trim(section)) &&
        profile_names::same_name(profile_names::trim(k.key), profile_names::trim(key))) {
      continue;
    }
    UINT const now = GetPrivateProfileIntA(k.section.c_str(), k.key.c_str(), 7, path.c_str());
    if (now != before[i]) {
      std::fprintf(stderr, "[%s] %s was %d, now %d\n", k.section.c_str(), k.key.c_str(),
                   static_cast<int>(before[i]), static_cast<int>(now));
      std::abort();
    }
  }
  return 0;
}
