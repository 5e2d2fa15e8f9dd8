// Runs the table of private-profile cases against whichever platform this
// binary is built for: the stand-in on the host, kernel32 on Windows.
#include "tests/profile/profile_cases.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace profile_cases {
// gtest names the case by this rather than by its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
}  // namespace profile_cases

namespace {

namespace fs = std::filesystem;
using profile_cases::Call;
using profile_cases::Case;
using profile_cases::Place;

// Bytes made visible, so that a failure shows line ends and zero bytes.
std::string shown(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    char hex[8];
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

std::string file_before(const Case& c) {
  if (c.value_line) return "[s]\r\nk=" + std::string(c.before) + "\r\n";
  return std::string(c.before);
}

bool read_bytes(const fs::path& path, std::string& bytes) {
  if (!fs::is_regular_file(path)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// Every case has a file name of its own: kernel32 caches the files it reads.
class ProfileCases : public testing::TestWithParam<Case> {
 protected:
  static void SetUpTestSuite() {
    std::error_code ignored;
    fs::remove_all(scratch(), ignored);
    fs::create_directories(scratch());
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    fs::remove_all(scratch(), ignored);
  }
  static fs::path scratch() { return fs::absolute(fs::current_path() / "profile-cases-scratch"); }

  fs::path prepare(const Case& c) {
    fs::path path = scratch() / (std::string(c.name) + ".ini");
    switch (c.place) {
      case Place::file: {
        std::ofstream out(path, std::ios::binary);
        std::string bytes = file_before(c);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        break;
      }
      case Place::no_file:
        break;
      case Place::missing_folder:
        path = scratch() / "no-such-folder" / path.filename();
        break;
      case Place::folder:
        fs::create_directories(path);
        break;
    }
    return path;
  }
};

TEST_P(ProfileCases, AsTheTableSays) {
  const Case& c = GetParam();
  fs::path path = prepare(c);
  std::string path_text = path.string();

  switch (c.call) {
    case Call::get_int: {
      UINT got = GetPrivateProfileIntA(c.section, c.key, c.fallback, path_text.c_str());
      EXPECT_EQ(got, c.result) << "as signed: " << static_cast<int>(got) << " expected "
                               << static_cast<int>(c.result);
      break;
    }
    case Call::get_string: {
      // Exactly the stated size, so that the sanitizer sees any overrun.
      std::vector<char> buffer(c.size, '#');
      DWORD got = GetPrivateProfileStringA(c.section, c.key, c.text, buffer.data(), c.size,
                                           path_text.c_str());
      EXPECT_EQ(got, c.out.size());
      std::string expected = std::string(c.out) + '\0';
      std::size_t seen = std::min<std::size_t>(buffer.size(), expected.size());
      EXPECT_EQ(shown(std::string_view(buffer.data(), seen)), shown(expected));
      break;
    }
    case Call::write: {
      BOOL got = WritePrivateProfileStringA(c.section, c.key, c.text, path_text.c_str());
      EXPECT_EQ(got, static_cast<BOOL>(c.result));
      std::string after;
      bool exists = read_bytes(path, after);
      if (c.after.data() != profile_cases::unchanged.data()) {
        ASSERT_TRUE(exists) << path_text;
        EXPECT_EQ(shown(after), shown(c.after));
      } else if (c.place == Place::file) {
        EXPECT_EQ(shown(after), shown(file_before(c)));
      } else if (c.place == Place::folder) {
        EXPECT_TRUE(fs::is_directory(path));
      } else {
        EXPECT_FALSE(fs::exists(path)) << path_text;
      }
      break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ProfileCases, testing::ValuesIn(profile_cases::cases),
                         [](const testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

#ifdef _WIN32
// The table's narrow strings are code page 932; under another code page
// kernel32 would convert them differently.
TEST(ProfilePlatform, RunsWithCodePage932) {
  EXPECT_EQ(GetACP(), 932u) << "run with LANG=ja_JP.UTF-8";
}
#endif

}  // namespace
