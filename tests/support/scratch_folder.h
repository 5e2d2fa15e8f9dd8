// A fresh folder to break things in, one per test or per case, removed with
// whatever it holds when it goes.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

class ScratchFolder {
 public:
  // A new folder below `parent` that other users may enter (the fault tests
  // run some cases as another user).
  explicit ScratchFolder(
      const std::filesystem::path& parent = std::filesystem::temp_directory_path());
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  // The names in the folder, sorted.
  std::vector<std::string> entries() const;

 private:
  std::string path_;
};

// Removes a tree whatever the modes inside it.
void remove_tree(const std::filesystem::path& path);

// A scratch folder for each test.
class ScratchFolderTest : public ::testing::Test {
 protected:
  std::string path_of(const std::string& name) const { return (dir_ / name).string(); }
  std::vector<std::string> entries() const { return folder_.entries(); }

  ScratchFolder folder_;
  std::filesystem::path const dir_{folder_.path()};
};
