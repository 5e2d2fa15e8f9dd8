// The temporary's names.
#include "seed/seed_temporary.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

// Near the path limit the temporary's name gives up its digits first, then
// `.tmp`, then `zav-`; the dot and one digit stay, or no name is tried at all.
TEST(SeedTemporaryNames, ShortenedToTheRoomLeft) {
  std::string const folder = "d/";
  std::size_t const limit = 40;
  struct Case {
    std::size_t room;  // what the folder leaves of the limit
    const char* form;  // x: one lowercase hex digit; "" for none
  };
  for (Case const c :
       {Case{23, ".zav-xxxxxxxx.tmp"}, Case{17, ".zav-xxxxxxxx.tmp"}, Case{16, ".zav-xxxxxxx.tmp"},
        Case{10, ".zav-x.tmp"}, Case{9, ".zav-xxxx"}, Case{6, ".zav-x"}, Case{5, ".xxxx"},
        Case{2, ".x"}, Case{1, ""}, Case{0, ""}}) {
    SCOPED_TRACE("room " + std::to_string(c.room));
    TemporaryNames const names(folder, folder.size() + c.room, 1, 2);
    std::vector<std::string> tried;
    std::string path;
    int const error = names.take(
        [&](const std::string& candidate) {
          tried.push_back(candidate);
          return tried.size() < 3 ? EEXIST : 0;
        },
        path);
    std::string const form = c.form;
    if (form.empty()) {
      EXPECT_EQ(error, ENAMETOOLONG);
      EXPECT_TRUE(tried.empty());
      continue;
    }
    ASSERT_EQ(error, 0);
    ASSERT_EQ(tried.size(), 3u);
    EXPECT_EQ(path, tried.back());
    for (std::string const& candidate : tried) {
      std::string const name = candidate.substr(folder.size());
      bool fits = candidate.compare(0, folder.size(), folder) == 0 && name.size() == form.size();
      for (std::size_t i = 0; fits && i < name.size(); ++i) {
        bool const hex = (name[i] >= '0' && name[i] <= '9') || (name[i] >= 'a' && name[i] <= 'f');
        fits = form[i] == 'x' ? hex : name[i] == form[i];
      }
      EXPECT_TRUE(fits) << candidate << " is not " << folder << form;
    }
  }
  // Every name taken: none free, once the names to try are used up; each of
  // them has a hex digit in every place, a leading zero included.
  std::string path;
  std::vector<std::string> tried;
  int const error = TemporaryNames(folder, limit, 1, 2)
                        .take(
                            [&](const std::string& candidate) {
                              tried.push_back(candidate);
                              return EEXIST;
                            },
                            path);
  EXPECT_EQ(error, EEXIST);
  EXPECT_EQ(path, "");
  EXPECT_EQ(tried.size(), 64u);
  for (std::string const& candidate : tried) {
    bool fits = candidate.size() == folder.size() + 17 &&
                candidate.compare(0, folder.size() + 5, folder + ".zav-") == 0 &&
                candidate.compare(candidate.size() - 4, 4, ".tmp") == 0;
    for (std::size_t i = folder.size() + 5; fits && i < candidate.size() - 4; ++i)
      fits = (candidate[i] >= '0' && candidate[i] <= '9') ||
             (candidate[i] >= 'a' && candidate[i] <= 'f');
    EXPECT_TRUE(fits) << candidate;
  }
}

}  // namespace
