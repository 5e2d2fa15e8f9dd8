#include "tests/faults/fault_support.h"

#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <utility>

namespace faults {

namespace {

// Keys grow with the recursion, as in "in" and then "in/source.bin". A folder that cannot be
// opened gives an empty iterator, so it looks the same as an empty one. The status is taken
// without following links, so a link to a folder is recorded by its target and never entered.
void walk(const std::string& root, const std::string& relative, Snapshot& out) {
  namespace fs = std::filesystem;
  std::error_code ignored;
  fs::path const folder = fs::path(root) / relative;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, ignored)) {
    std::string rel = relative;
    if (!rel.empty()) rel += "/";
    rel += entry.path().filename().string();
    fs::file_status const status = entry.symlink_status(ignored);
    if (fs::is_directory(status)) {
      out[rel] = "dir";
      walk(root, rel, out);
    } else if (fs::is_symlink(status)) {
      out[rel] = "link:" + fs::read_symlink(entry.path(), ignored).string();
    } else if (fs::is_regular_file(status)) {
      out[rel] = "file:" + read_file(entry.path().string());
    } else {
      // Pipes, sockets and devices are only named, not opened: reading a pipe without a writer
      // would block the test.
      out[rel] = "other";
    }
  }
}

// Both "file:" and "link:" are five characters long, so a file of 100 bytes, described in 105
// characters, is shown as "file:<100 bytes>".
std::string shown(const std::string& description) {
  if (description.size() <= 40) return description;
  return description.substr(0, 5) + "<" + std::to_string(description.size() - 5) + " bytes>";
}

// Leaves by _exit, so the exit handlers inherited from the test do not run in the child. While the
// setup is being applied, stderr is still the test's own, so the message goes there and not into
// the result's output.
[[noreturn]] void child_fails(const char* what) {
  std::fprintf(stderr, "child: %s: %s\n", what, std::strerror(errno));
  _exit(125);
}

void apply(const ChildSetup& setup) {
  // A build that waits for ever (on a pipe with no writer, say) fails its
  // case within a minute instead of holding up the whole run.
  alarm(60);
  for (const auto& [name, value] : setup.environment) setenv(name.c_str(), value.c_str(), 1);
  // Zero is a real limit, failing the first byte; only a negative value means none. The limit does
  // not apply to pipes, so the child can still report.
  if (setup.file_size_limit >= 0) {
    // A full disk, as far as this process can tell: writes beyond the limit
    // fail with EFBIG instead of killing it.
    signal(SIGXFSZ, SIG_IGN);
    rlimit const limit{static_cast<rlim_t>(setup.file_size_limit),
                       static_cast<rlim_t>(setup.file_size_limit)};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) child_fails("setrlimit");
  }
  OtherUser user{};
  if (setup.as_other_user && geteuid() == 0) {
    if (!other_user(user)) child_fails("no other user");
    // The user id goes last, since without root the process could no longer change its groups. An
    // empty list drops root's supplementary groups, and setting the saved ids too leaves no way
    // back to root.
    if (setgroups(setup.other_user_groups.size(), setup.other_user_groups.data()) != 0 ||
        setresgid(user.gid, user.gid, user.gid) != 0 ||
        setresuid(user.uid, user.uid, user.uid) != 0) {
      child_fails("dropping to the other user");
    }
  }
}

// Reads to the end before waiting: a child with more output than the pipe holds would block in
// write while the parent waited for its exit.
ChildResult wait_for(pid_t pid, int read_end) {
  ChildResult result;
  char chunk[4096];
  for (;;) {
    ssize_t const n = read(read_end, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.output.append(chunk, static_cast<std::size_t>(n));
  }
  close(read_end);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace

Snapshot snapshot(const std::string& folder) {
  Snapshot out;
  walk(folder, "", out);
  return out;
}

std::string difference(const Snapshot& before, const Snapshot& after) {
  std::ostringstream out;
  for (const auto& [name, description] : before) {
    auto const found = after.find(name);
    if (found == after.end()) {
      out << "  gone: " << name << "\n";
    } else if (found->second != description) {
      out << "  changed: " << name << " " << shown(description) << " -> " << shown(found->second)
          << "\n";
    }
  }
  for (const auto& [name, description] : after) {
    if (before.count(name) == 0) out << "  new: " << name << " " << shown(description) << "\n";
  }
  return out.str();
}

bool permissions_can_be_tested() {
  OtherUser user{};
  return geteuid() != 0 || other_user(user);
}

// Does nothing without root or without the other user. lchown changes a link itself, not the file
// it leads to.
void give_to_other_user(const std::string& path) {
  OtherUser user{};
  if (geteuid() == 0 && other_user(user)) {
    if (lchown(path.c_str(), user.uid, user.gid) != 0) std::abort();
  }
}

void write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t const n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

ChildResult run_child(const ChildSetup& setup, const std::function<int(int fd)>& body) {
  int ends[2];
  if (pipe(ends) != 0) std::abort();
  // Text still buffered here would be copied into the child and could be printed twice.
  std::fflush(nullptr);
  pid_t const pid = fork();
  if (pid < 0) std::abort();
  if (pid == 0) {
    close(ends[0]);
    apply(setup);
    int const code = body(ends[1]);
    close(ends[1]);
    // The parent sees only the low 8 bits of the code: 256 would arrive as 0.
    _exit(code);
  }
  // Without this the parent would hold a write end itself, and its read would never reach the end.
  close(ends[1]);
  return wait_for(pid, ends[0]);
}

ChildResult run_program(const ChildSetup& setup, const std::vector<std::string>& argv) {
  return run_child(setup, [&](int fd) -> int {
    // Only stderr goes to the pipe; stdout stays the test's. Once it is redirected, a failed execv
    // is reported in the result's output, with exit code 125.
    dup2(fd, STDERR_FILENO);
    close(fd);
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    child_fails("execv");
  });
}

std::string reachable_copy(const std::string& path) {
  namespace fs = std::filesystem;
  // One folder serves every call, and a copy is found by its file name alone, so a later call with
  // the same name gets the first copy.
  static ScratchFolder copies;
  std::string copy = copies / fs::path(path).filename().string();
  if (!fs::exists(copy)) {
    fs::copy_file(path, copy);
    fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  }
  return copy;
}

bool strace_available() { return access("/usr/bin/strace", X_OK) == 0; }

std::vector<FileWrite> traced_file_writes(const std::vector<std::string>& argv, int& exit_code) {
  ScratchFolder scratch;
  std::string const log = scratch / "trace";
  // With -f and -o each line starts with a process id, which the parsing below relies on, and the
  // log stays apart from the captured stderr. %file selects calls that take a file name, so a
  // plain write to a descriptor is not listed.
  std::vector<std::string> command = {"/usr/bin/strace", "-f", "-qq", "-y", "-s",
                                      "65536",           "-o", log,   "-e", "trace=%file"};
  command.insert(command.end(), argv.begin(), argv.end());
  ChildSetup setup;
  // LeakSanitizer cannot work under ptrace and would fail the run.
  setup.environment.emplace_back("ASAN_OPTIONS", "detect_leaks=0");
  exit_code = run_program(setup, command).exit_code;

  static const char* const changing[] = {
      "rename",    "renameat", "renameat2", "unlink",  "unlinkat",  "link",  "linkat",   "symlink",
      "symlinkat", "mkdir",    "mkdirat",   "rmdir",   "truncate",  "chmod", "fchmodat", "chown",
      "lchown",    "fchownat", "mknod",     "mknodat", "utimensat", "creat"};
  std::vector<FileWrite> writes;
  std::istringstream lines(read_file(log));
  std::string line;
  while (std::getline(lines, line)) {
    // In `4321  rename("/a", "/b") = 0` the first space is at 4, the name starts at 6 and the
    // parenthesis is at 12, which gives "rename". The result is not looked at, so a call that
    // failed is listed too.
    std::size_t const open_paren = line.find('(');
    std::size_t const space = line.find(' ');
    if (open_paren == std::string::npos || space == std::string::npos || space > open_paren)
      continue;
    std::size_t name_start = line.find_first_not_of(' ', space);
    FileWrite write;
    write.call = line.substr(name_start, open_paren - name_start);
    write.line = line;
    bool const is_open = write.call == "open" || write.call == "openat";
    bool const writes_file = is_open ? line.find("O_WRONLY") != std::string::npos ||
                                           line.find("O_RDWR") != std::string::npos ||
                                           line.find("O_CREAT") != std::string::npos ||
                                           line.find("O_TRUNC") != std::string::npos
                                     : std::find(std::begin(changing), std::end(changing),
                                                 write.call) != std::end(changing);
    if (!writes_file) continue;
    write.exclusive = is_open && (line.find("O_CREAT|O_EXCL") != std::string::npos ||
                                  line.find("O_TMPFILE") != std::string::npos);
    // The quoted arguments are the paths; the traced code's paths hold no quotes.
    for (std::size_t at = line.find('"', open_paren); at != std::string::npos;) {
      std::size_t const end = line.find('"', at + 1);
      if (end == std::string::npos) break;
      std::string path = line.substr(at + 1, end - at - 1);
      // A name relative to a folder's descriptor, which -y prints as 5</its/path>.
      if (at >= 3 && line.compare(at - 3, 3, ">, ") == 0 && path[0] != '/') {
        // For `openat(5</tmp/out>, "a.tmp"` the quote is at 20 and '<' at 8, so the 8 characters
        // from 9 on are "/tmp/out" and the path becomes "/tmp/out/a.tmp".
        std::size_t const folder = line.rfind('<', at - 3);
        if (folder != std::string::npos) {
          path = line.substr(folder + 1, at - 3 - folder - 1).append("/").append(path);
        }
      }
      // A file without a name is linked from its descriptor: no name is written there.
      if (write.call != "linkat" || path.rfind("/proc/self/fd/", 0) != 0)
        write.paths.push_back(std::move(path));
      // Paths keep the order of the arguments, so a rename's new name is last. A quote beyond `) =
      // ` is no longer an argument and ends the loop.
      at = line.find('"', end + 1);
      if (line.find(") = ", end) < at) break;
    }
    writes.push_back(write);
  }
  return writes;
}

}  // namespace faults
