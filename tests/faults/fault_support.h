// What the fault tests share: a folder tree to break things in, a snapshot
// of it to prove that nothing was lost, and child processes that run as
// another user or under a file-size limit.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/other_user.h"
#include "tests/support/scratch_folder.h"

namespace faults {

// Every entry under a folder: "dir", "file:<bytes>", "link:<target>" or
// "other", by path relative to the folder.
using Snapshot = std::map<std::string, std::string>;
Snapshot snapshot(const std::string& folder);
// The entries that differ between two snapshots, for a readable failure.
std::string difference(const Snapshot& before, const Snapshot& after);

// Whether files could refuse this process at all: root needs the other user.
bool permissions_can_be_tested();
void give_to_other_user(const std::string& path);

// How the child starts: optionally as the other user, with a file-size
// limit (SIGXFSZ ignored) and extra environment.
struct ChildSetup {
  bool as_other_user = false;
  std::vector<gid_t> other_user_groups;  // the other user's supplementary groups
  long long file_size_limit = -1;
  std::vector<std::pair<std::string, std::string>> environment;
};

struct ChildResult {
  int exit_code = -1;  // -1: killed by a signal
  std::string output;  // what the child wrote to the pipe (its stderr for a program)
};

// Forks; the child applies `setup`, then runs `body` with the pipe's write
// end and exits with its result.
ChildResult run_child(const ChildSetup& setup, const std::function<int(int fd)>& body);
// Runs a program with its stderr captured.
ChildResult run_program(const ChildSetup& setup, const std::vector<std::string>& argv);
// A copy of a built file that the other user can reach: the build folder may
// sit below a folder that only root can enter, as /root is.
std::string reachable_copy(const std::string& path);

void write_all(int fd, const std::string& text);

// A call of a traced process that creates, changes or removes a file.
struct FileWrite {
  std::string call;                // as strace names it: openat, rename, unlink...
  std::vector<std::string> paths;  // the paths it names, after the folder of a descriptor
  bool exclusive = false;          // an open that creates only a new file, or an unnamed one
  std::string line;
};
bool strace_available();
// Runs argv under strace and returns every file write of it and its children.
std::vector<FileWrite> traced_file_writes(const std::vector<std::string>& argv, int& exit_code);

}  // namespace faults
