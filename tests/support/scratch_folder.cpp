/*
 * Makes a uniquely named folder, lists its entries and deletes it recursively when the owning
 * object is destroyed.
 */
#include "tests/support/scratch_folder.h"

#include <algorithm>
#include <random>

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder(const fs::path& parent) {
  std::random_device seed;
  fs::path folder;
  // create_directory returns false for a folder that already exists, so another number is drawn.
  do {
    folder = parent / ("zav-test-" + std::to_string(seed()));
  } while (!fs::create_directory(folder));
  // Set explicitly, since the umask may have cut the mode at creation.
  fs::permissions(folder, fs::perms(0755));
  path_ = folder.string();
}

ScratchFolder::~ScratchFolder() { remove_tree(path_); }

std::vector<std::string> ScratchFolder::entries() const {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(path_))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// symlink_status does not follow links, so a link to a folder is itself removed and its target
// left alone.
void remove_tree(const fs::path& path) {
  std::error_code ignored;
  // Folders that refuse their owner are opened up first, so that the tree can go.
  if (fs::is_directory(fs::symlink_status(path, ignored))) {
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (const fs::directory_entry& entry : fs::directory_iterator(path, ignored))
      remove_tree(entry.path());
  }
  fs::remove(path, ignored);
}
