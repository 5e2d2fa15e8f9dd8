// The builder under faults, through the menu command's create_seed_file and
// through `zav-seed build`: each case ends with a clear message, the tool's
// exit code, an existing seed file byte-identical, and no temporary file.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/seed_command.h"
#include "app/seed_messages.h"
#include "platform/host/recording.h"
#include "seed/seed_builder.h"
#include "seed/seed_mask.h"
#include "tests/faults/fault_support.h"
#include "tests/support/message_boxes.h"
#include "tests/support/other_user.h"

Sha512Hasher seed_hasher;

namespace {

using faults::Snapshot;

enum class Source { file, missing, folder, folder_in_memory, unreadable, fifo, device, socket };
enum class Destination {
  writable_folder,
  missing_folder,
  unwritable_folder,
  is_a_folder,
  read_only,  // the user's own seed file, mode 0444, in a folder they may write
  fifo,
  socket,
  device_link,    // a link to a device node made beside the folders
  source_itself,  // the source's own path
  link_to_source,
  hard_link_to_source,
  temporary_name,  // the user's own seed file, named as a temporary is
};
enum class Path { menu_command, tool };
// What lies beside the seed file before the build.
enum class Leftover {
  none,
  foreign_names,  // temporary-looking names of other forms, and a link
  killed_build,   // the temporary's full name, a whole seed, held by nobody
  held,           // the same, held by a live build
  others_file,    // the same, owned by another user
  link,           // a link at the temporary's full name
  too_large,      // the same name, one byte more than a seed file
  second_name,    // the same name, and a hard link of it elsewhere in the folder
};

// One case of the matrix, its fields set by name: a build of a 102400-byte
// source into a folder the build may write, over a seed file, that writes.
struct Case {
  const char* name;
  Source source = Source::file;
  std::size_t source_size = 102400;
  Destination destination = Destination::writable_folder;
  bool existing = true;  // a seed file is there already
  SeedOutcome outcome = SeedOutcome::written;
  int error_number = 0;            // the reason the tool names, 0 for none
  SeedRule rule = SeedRule::none;  // the refusal's, which the tool names
  long long resize_to = -1;        // the source's size once it has been measured
  long long size_limit = -1;       // RLIMIT_FSIZE of the build
  const char* take = nullptr;      // names taken at the moment of creation
  Leftover leftover = Leftover::none;
  int no_tmpfile = 0;             // the errno of an unnamed file's creation, 0: it works
  long long bad_from = -1;        // reads of the source from this byte on fail with EIO
  bool interrupted = false;       // every read and write is first interrupted by a signal
  bool skip_fails = false;        // a seek past the source's next gap fails
  int close_error = 0;            // of the temporary's close, 0: it closes
  int rename_error = 0;           // of every rename, 0: they work
  int unlink_error = 0;           // of every removal
  bool leaves_temporary = false;  // an empty temporary that could not be removed

  explicit Case(const char* what) : name(what) {}
  Case& from(Source kind, std::size_t size = 0) {
    source = kind;
    source_size = size;
    return *this;
  }
  Case& from_bytes(std::size_t size) { return from(Source::file, size); }
  Case& to(Destination kind) {
    destination = kind;
    return *this;
  }
  Case& no_seed_yet() {
    existing = false;
    return *this;
  }
  Case& ends(SeedOutcome how, int error = 0) {
    outcome = how;
    error_number = error;
    return *this;
  }
  Case& source_resized_to(long long size) {
    resize_to = size;
    return *this;
  }
  Case& file_size_limit(long long size) {
    size_limit = size;
    return *this;
  }
  Case& names_taken(const char* kinds) {
    take = kinds;
    return *this;
  }
  Case& beside(Leftover what) {
    leftover = what;
    return *this;
  }
  Case& without_unnamed_files(int error = EOPNOTSUPP) {
    no_tmpfile = error;
    return *this;
  }
  Case& bad_sector_at(long long byte) {
    bad_from = byte;
    return *this;
  }
  Case& every_call_interrupted() {
    interrupted = true;
    return *this;
  }
  Case& skip_failing() {
    skip_fails = true;
    return *this;
  }
  Case& close_failing(int error) {
    close_error = error;
    return *this;
  }
  Case& rename_failing(int error) {
    rename_error = error;
    return *this;
  }
  // The removal of the temporary fails too, which then stays, empty.
  Case& unlink_failing(int error) {
    unlink_error = error;
    leaves_temporary = true;
    return *this;
  }
};

std::string many_links() {
  std::string out = "link";
  for (int i = 0; i < 99; ++i) out += ",link";
  return out;
}

std::string const every_name_taken = many_links();

const std::vector<Case>& cases() {
  using O = SeedOutcome;
  using D = Destination;
  static const std::vector<Case> table = {
      Case("source missing").from(Source::missing).ends(O::source_unreadable, ENOENT),
      Case("source is a folder").from(Source::folder).ends(O::source_unreadable, EISDIR),
      // A folder's size is whatever its file system says: large on ext4, none on tmpfs.
      Case("source is a folder on tmpfs")
          .from(Source::folder_in_memory)
          .ends(O::source_unreadable, EISDIR),
      Case("source unreadable").from(Source::unreadable, 102400).ends(O::source_unreadable, EACCES),
      // Nothing to measure or sample; a pipe without a writer must not block.
      Case("source is a pipe").from(Source::fifo).ends(O::source_not_regular),
      Case("source is a device").from(Source::device).ends(O::source_not_regular),
      Case("source is a socket").from(Source::socket).ends(O::source_not_regular),
      Case("source too small").from_bytes(39935).ends(O::source_too_small),
      Case("source empty, no seed file yet").from_bytes(0).no_seed_yet().ends(O::source_too_small),
      // A short read is hashed with zeros in place of the missing bytes.
      Case("source shrinks after measuring").source_resized_to(50000),
      Case("source emptied after measuring").no_seed_yet().source_resized_to(0),
      // The measured size fixes the blocks; what is added later is not read.
      Case("source grows after measuring").source_resized_to(8 << 20),
      Case("source cannot be read past a block").skip_failing().ends(O::source_unreadable, EIO),
      Case("destination folder missing")
          .to(D::missing_folder)
          .no_seed_yet()
          .ends(O::destination_unwritable, ENOENT),
      Case("destination folder unwritable")
          .to(D::unwritable_folder)
          .ends(O::destination_unwritable, EACCES),
      Case("destination is a folder")
          .to(D::is_a_folder)
          .no_seed_yet()
          .ends(O::destination_unwritable, EISDIR),
      // As a direct write would be: refused, though the folder would allow a rename.
      Case("seed file read-only").to(D::read_only).ends(O::destination_unwritable, EACCES),
      Case("disk full from the first byte")
          .file_size_limit(0)
          .ends(O::destination_unwritable, EFBIG),
      Case("disk full one byte short")
          .file_size_limit(seed_file_size - 1)
          .ends(O::destination_unwritable, EFBIG),
      Case("disk full, no seed file yet")
          .no_seed_yet()
          .file_size_limit(1000)
          .ends(O::destination_unwritable, EFBIG),
      Case("disk full, a seed file named as a temporary")
          .to(D::temporary_name)
          .file_size_limit(1000)
          .ends(O::destination_unwritable, EFBIG),
      Case("a seed file named as a temporary").to(D::temporary_name),
      Case("leftover temporary files of an earlier crash").beside(Leftover::foreign_names),
      // No build removes a file it did not make, a killed build's included.
      Case("a killed build's temporary").beside(Leftover::killed_build),
      Case("a live build's temporary").beside(Leftover::held),
      Case("another user's file at a temporary's name").beside(Leftover::others_file),
      Case("a link at a temporary's name").beside(Leftover::link),
      Case("a file larger than a seed at a temporary's name").beside(Leftover::too_large),
      Case("a file with a second name at a temporary's name").beside(Leftover::second_name),
      // A file, a link to a file elsewhere and a dangling link, planted at
      // the very name the builder picked just before it creates the file.
      Case("names taken at the moment of creation").names_taken("file,link,dangling"),
      Case("every name taken")
          .names_taken(every_name_taken.c_str())
          .ends(O::no_temporary_name, EEXIST),
      // Where the file system makes no unnamed file, a named one from the
      // start, whichever way it says so.
      Case("no unnamed files").without_unnamed_files(),
      Case("no unnamed files, said as a folder").without_unnamed_files(EISDIR),
      Case("no unnamed files, said as an invalid argument").without_unnamed_files(EINVAL),
      Case("no unnamed files, names taken at the moment of creation")
          .without_unnamed_files()
          .names_taken("file,link,dangling"),
      Case("no unnamed files, every name taken")
          .without_unnamed_files()
          .names_taken(every_name_taken.c_str())
          .ends(O::no_temporary_name, EEXIST),
      // The named temporary is removed again.
      Case("no unnamed files, disk full")
          .without_unnamed_files()
          .file_size_limit(1000)
          .ends(O::destination_unwritable, EFBIG),
      // A read that fails halfway through the blocks fails the build; its
      // temporary goes, named or not.
      Case("a read error in the middle of the source")
          .bad_sector_at(50000)
          .ends(O::source_unreadable, EIO),
      Case("no unnamed files, a read error in the middle of the source")
          .without_unnamed_files()
          .bad_sector_at(50000)
          .ends(O::source_unreadable, EIO),
      Case("every read and write interrupted by a signal").every_call_interrupted(),
      // The storage reports the write's error only when the file is closed
      // (FUSE and network mounts): the old seed stays, as after any failed write.
      Case("a write error reported at close")
          .close_failing(EIO)
          .ends(O::destination_unwritable, EIO),
      Case("no unnamed files, a write error reported at close")
          .without_unnamed_files()
          .close_failing(EIO)
          .ends(O::destination_unwritable, EIO),
      Case("no unnamed files, the rename refused")
          .without_unnamed_files()
          .rename_failing(EPERM)
          .ends(O::destination_unwritable, EPERM),
      // A folder that forbids renames and removals without a flag to show
      // it (append-only behind a FUSE mirror): the temporary stays, empty.
      Case("the rename and the removal refused")
          .rename_failing(EPERM)
          .unlink_failing(EPERM)
          .ends(O::destination_unwritable, EPERM),
      Case("no unnamed files, the rename and the removal refused")
          .without_unnamed_files()
          .rename_failing(EPERM)
          .unlink_failing(EPERM)
          .ends(O::destination_unwritable, EPERM),
      Case("a write error reported at close, the removal refused")
          .without_unnamed_files()
          .close_failing(EIO)
          .unlink_failing(EPERM)
          .ends(O::destination_unwritable, EIO),
      // Nothing that is not a seed file is replaced, nor the source by any name.
      Case("destination is a pipe").to(D::fifo).no_seed_yet().ends(O::destination_not_regular),
      Case("destination is a socket").to(D::socket).no_seed_yet().ends(O::destination_not_regular),
      Case("destination is a link to a device")
          .to(D::device_link)
          .no_seed_yet()
          .ends(O::destination_not_regular),
      Case("destination is the source").to(D::source_itself).no_seed_yet().ends(O::same_file),
      Case("destination is a link to the source")
          .to(D::link_to_source)
          .no_seed_yet()
          .ends(O::same_file),
      Case("destination is a hard link of the source")
          .to(D::hard_link_to_source)
          .no_seed_yet()
          .ends(O::same_file),
  };
  return table;
}

std::string const guid = "{12340001-1234-1234-1234-123456789012}";
DWORD const fixed_tick = 0x8badf00d;
std::string const old_seed = pattern(seed_file_size).substr(7) + "old seed";
std::string const victim_text = "someone else's file\n";

// The seed file that a build of `content`, measured at `measured` bytes,
// gives with `mask`: block k starts at k * (1024 + stride), and what lies
// beyond the content reads as zeros.
std::string expected_seed(const std::string& content, std::int64_t measured, const SeedMask& mask) {
  std::int64_t const stride = (measured - 39936) / 40;
  Sha512Hasher hasher(Sha512Hasher::Transform::portable);
  std::string out;
  for (int k = 0; k < 39; ++k) {
    unsigned char block[1024] = {};
    std::size_t const at = static_cast<std::size_t>(k * (1024 + stride));
    if (at < content.size())
      std::copy_n(content.data() + at, std::min<std::size_t>(1024, content.size() - at), block);
    hasher.reset();
    hasher.update(block, sizeof block);
    hasher.finish();
    unsigned char record[64];
    make_seed_record(hasher.state_words(), mask, static_cast<std::uint32_t>(k), record);
    out.append(reinterpret_cast<const char*>(record), sizeof record);
  }
  return out;
}

// A socket's name in the file system; the socket itself is closed.
void make_socket(const std::string& path) {
  int const fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) std::abort();
  close(fd);
}

std::string reason(int error_number) {
  return error_number ? std::string(": ") + std::strerror(error_number) : "";
}

// What the tool says of a refusal by rule.
std::string rule_text(SeedRule rule) {
  switch (rule) {
    case SeedRule::foreign_link:
      return "another user's link in a shared folder is not followed";
    case SeedRule::foreign_file:
      return "another user's file in a shared folder is not replaced";
    case SeedRule::second_name:
      return "a file with a second name in a shared folder is not replaced";
    case SeedRule::unnamed_file:
      return "the link leads to a file that has no name here";
    case SeedRule::append_only_folder:
      return "the folder only allows appending";
    case SeedRule::immutable_folder:
      return "the folder cannot be changed (immutable)";
    case SeedRule::acl_not_kept:
      return "its ACL cannot be kept on this storage";
    case SeedRule::unreadable_view:
      return "it may be the source seen another way, and cannot be read to tell";
    case SeedRule::none:
      break;
  }
  return "?";
}

class SeedFaults : public ::testing::TestWithParam<Path> {
 protected:
  struct Layout {
    std::string source, destination, destination_folder, victim;
    std::string leftover;  // the temporary's full name in the destination's folder
    int holder = -1;       // the live build's lock on it
  };

  Layout lay_out(const Case& c) {
    Layout at;
    at.victim = root / "outside/victim";
    mkdir((root / "outside").c_str(), 0755);
    write_file(at.victim, victim_text);

    mkdir((root / "in").c_str(), 0755);
    at.source = root / "in/source.bin";
    switch (c.source) {
      case Source::file:
        write_file(at.source, pattern(c.source_size));
        break;
      case Source::missing:
        break;
      case Source::folder:
        mkdir(at.source.c_str(), 0755);
        write_file(at.source + "/inside", pattern(50000));
        break;
      case Source::folder_in_memory:
        at.source = memory_folder.path();
        break;
      case Source::unreadable:
        write_file(at.source, pattern(c.source_size));
        chmod(at.source.c_str(), 0);
        break;
      case Source::fifo:
        if (mkfifo(at.source.c_str(), 0666) != 0) std::abort();
        break;
      case Source::device:
        make_device_node(at.source);
        break;
      case Source::socket:
        make_socket(at.source);
        break;
    }

    at.destination_folder = root / "out";
    at.destination =
        at.destination_folder +
        (c.destination == Destination::temporary_name ? "/.zav-0123abcd.tmp" : "/zav.sed");
    if (c.destination != Destination::missing_folder) mkdir(at.destination_folder.c_str(), 0755);
    if (c.existing) {
      write_file(at.destination, old_seed);
      chmod(at.destination.c_str(), 0666);  // only the folder says no
    }
    if (c.destination == Destination::read_only) {
      faults::give_to_other_user(at.destination);
      chmod(at.destination.c_str(), 0444);
    }
    switch (c.destination) {
      case Destination::is_a_folder:
        mkdir(at.destination.c_str(), 0755);
        write_file(at.destination + "/kept", "kept\n");
        break;
      case Destination::fifo:
        if (mkfifo(at.destination.c_str(), 0666) != 0) std::abort();
        break;
      case Destination::socket:
        make_socket(at.destination);
        break;
      case Destination::device_link:
        make_device_node(root / "outside/null");
        if (symlink("../outside/null", at.destination.c_str()) != 0) std::abort();
        break;
      case Destination::source_itself:
        at.destination = at.source;
        break;
      case Destination::link_to_source:
        if (symlink("../in/source.bin", at.destination.c_str()) != 0) std::abort();
        break;
      case Destination::hard_link_to_source:
        if (link(at.source.c_str(), at.destination.c_str()) != 0) std::abort();
        break;
      default:
        break;
    }
    at.leftover = at.destination_folder + "/.zav-0badf00d.tmp";
    std::string const seed_sized = old_seed.substr(0, seed_file_size);
    switch (c.leftover) {
      case Leftover::none:
        break;
      case Leftover::foreign_names:
        write_file(at.destination + ".1a2b3c4d.tmp", old_seed.substr(0, 640));
        write_file(at.destination + ".tmp", "");
        if (symlink(at.victim.c_str(), (at.destination + ".deadbeef.tmp").c_str()) != 0)
          std::abort();
        break;
      case Leftover::link:
        if (symlink(at.victim.c_str(), at.leftover.c_str()) != 0) std::abort();
        faults::give_to_other_user(at.leftover);
        break;
      case Leftover::too_large:
        write_file(at.leftover, seed_sized + "!");
        faults::give_to_other_user(at.leftover);
        break;
      case Leftover::others_file:
        write_file(at.leftover, seed_sized);  // the test's, not the build's user
        break;
      case Leftover::second_name:
      case Leftover::killed_build:
      case Leftover::held:
        write_file(at.leftover, seed_sized);
        faults::give_to_other_user(at.leftover);
        if (c.leftover == Leftover::second_name &&
            link(at.leftover.c_str(), (at.destination_folder + "/kept").c_str()) != 0)
          std::abort();
        if (c.leftover == Leftover::held) {
          at.holder = open(at.leftover.c_str(), O_RDONLY | O_CLOEXEC);
          if (at.holder < 0 || flock(at.holder, LOCK_EX) != 0) std::abort();
        }
        break;
    }
    // Whoever cuts or grows the source may write it.
    if (c.resize_to >= 0) faults::give_to_other_user(at.source);
    if (c.destination != Destination::unwritable_folder &&
        c.destination != Destination::missing_folder) {
      faults::give_to_other_user(at.destination_folder);
    }
    return at;
  }

  faults::ChildSetup setup_for(const Case& c, const Layout& at) {
    faults::ChildSetup setup;
    setup.as_other_user = true;  // root could write anything
    setup.file_size_limit = c.size_limit;
    if (c.resize_to >= 0)
      setup.environment.emplace_back("ZAV_FAULT_RESIZE", std::to_string(c.resize_to));
    if (c.no_tmpfile != 0)
      setup.environment.emplace_back("ZAV_FAULT_NO_TMPFILE", std::to_string(c.no_tmpfile));
    if (c.bad_from >= 0)
      setup.environment.emplace_back("ZAV_FAULT_BAD_FROM", std::to_string(c.bad_from));
    if (c.interrupted) setup.environment.emplace_back("ZAV_FAULT_EINTR", "1");
    if (c.skip_fails) setup.environment.emplace_back("ZAV_FAULT_SKIP", "1");
    for (auto const& [variable, error] : {std::pair{"ZAV_FAULT_CLOSE", c.close_error},
                                          std::pair{"ZAV_FAULT_RENAME", c.rename_error},
                                          std::pair{"ZAV_FAULT_UNLINK", c.unlink_error}}) {
      if (error != 0) setup.environment.emplace_back(variable, std::to_string(error));
    }
    if (c.take != nullptr) {
      setup.environment.emplace_back("ZAV_FAULT_TAKE", c.take);
      setup.environment.emplace_back("ZAV_FAULT_VICTIM", at.victim);
    }
    return setup;
  }

  // The menu command in a child process; the message boxes come back through the pipe.
  faults::ChildResult run_menu_command(const faults::ChildSetup& setup, const Layout& at) {
    return faults::run_child(setup, [&](int fd) {
      recording::script().tick = fixed_tick;
      recording::script().hw_profile_guid = guid;
      create_seed_file(at.source.c_str(), at.destination.c_str());
      faults::write_all(fd, message_box_report());
      return 0;
    });
  }

  faults::ChildResult run_tool(faults::ChildSetup setup, const Layout& at) {
    setup.environment.emplace_back("LD_PRELOAD", faults::reachable_copy(ZAV_FAULT_SHIM));
    // The sanitizers' run time wants to be first; the shim only passes calls on.
    setup.environment.emplace_back("ASAN_OPTIONS", "verify_asan_link_order=0");
    return faults::run_program(
        setup, {faults::reachable_copy(ZAV_SEED_TOOL), "build", at.source, at.destination});
  }

  std::string expected_message(const Case& c, const Layout& at, const std::string& left = "") {
    std::string line = expected_line(c, at);
    // The menu command's message boxes stay as they are.
    if (!left.empty() && GetParam() == Path::tool)
      line.insert(line.size() - 1, "; an empty temporary file '" + left + "' is left beside it");
    return line;
  }

  std::string expected_line(const Case& c, const Layout& at) {
    bool const menu = GetParam() == Path::menu_command;
    switch (c.outcome) {
      case SeedOutcome::written:
        return "";
      case SeedOutcome::source_too_small:
        return menu ? std::string(seed_too_small_text) + "\n"
                    : "zav-seed: " + at.source + ": " + std::to_string(c.source_size) +
                          " bytes, too small for a seed file (needs at least 39936 bytes)\n";
      case SeedOutcome::source_unreadable:
        return menu ? seed_source_unreadable_text + ("\n" + at.source) + "\n"
                    : "zav-seed: cannot read '" + at.source + "'" + reason(c.error_number) + "\n";
      case SeedOutcome::source_not_regular:
        return menu ? seed_source_unreadable_text + ("\n" + at.source) + "\n"
                    : "zav-seed: " + at.source +
                          ": not a regular file (a pipe, device or socket cannot be sampled)\n";
      case SeedOutcome::destination_unwritable:
        return menu ? seed_destination_unwritable_text + ("\n" + at.destination) + "\n"
                    : "zav-seed: cannot write '" + at.destination + "'" +
                          (c.rule != SeedRule::none ? ": " + rule_text(c.rule)
                                                    : reason(c.error_number)) +
                          "\n";
      case SeedOutcome::no_temporary_name:
        return menu ? seed_destination_unwritable_text + ("\n" + at.destination) + "\n"
                    : "zav-seed: cannot write '" + at.destination +
                          "': no name was free for the temporary file\n";
      case SeedOutcome::destination_not_regular:
        return menu ? seed_destination_unwritable_text + ("\n" + at.destination) + "\n"
                    : "zav-seed: " + at.destination + ": not a regular file\n";
      case SeedOutcome::same_file:
        return menu ? seed_destination_unwritable_text + ("\n" + at.destination) + "\n"
                    : "zav-seed: '" + at.source + "' and '" + at.destination +
                          "' are the same file\n";
    }
    return "?";
  }

  ScratchFolder root;
  ScratchFolder memory_folder{"/dev/shm"};
};

TEST_P(SeedFaults, EachFaultIsReportedAndLosesNothing) {
  if (!faults::permissions_can_be_tested()) GTEST_SKIP() << "root without the user zavtest";
  int files_lost = 0;
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    // Without root, the build's user is the test's: no file can be another's.
    if (c.leftover == Leftover::others_file && geteuid() != 0) continue;
    Layout const at = lay_out(c);
    // Reading a pipe would wait for a writer.
    std::string const content_before =
        c.source == Source::file ? read_file(at.source) : std::string();
    Snapshot const before = faults::snapshot(root.path());

    faults::ChildSetup const setup = setup_for(c, at);
    std::uint32_t const tick_before = current_seed_mask().tick;
    faults::ChildResult const result =
        GetParam() == Path::menu_command ? run_menu_command(setup, at) : run_tool(setup, at);
    std::uint32_t const tick_after = current_seed_mask().tick;
    if (at.holder >= 0) close(at.holder);

    if (GetParam() == Path::tool) {
      EXPECT_EQ(result.exit_code, c.outcome == SeedOutcome::written ? 0 : 1);
    } else {
      EXPECT_EQ(result.exit_code, 0);
    }

    Snapshot after = faults::snapshot(root.path());
    // A temporary that could not be removed is left empty, and named.
    std::string left;
    for (auto it = after.begin(); c.leaves_temporary && it != after.end(); ++it) {
      std::string const name = it->first.substr(it->first.rfind('/') + 1);
      if (before.count(it->first) == 0 && name.size() == 17 && name.rfind(".zav-", 0) == 0) {
        EXPECT_EQ(it->second, "file:") << "the temporary left is not empty";
        left = name;
        after.erase(it);
        break;
      }
    }
    if (c.leaves_temporary) {
      EXPECT_NE(left, "") << "no temporary was left";
    }
    EXPECT_EQ(result.output, expected_message(c, at, left));
    // What the fault itself planted is no loss; it must be there, untouched.
    std::size_t planted = 0;
    for (auto it = after.begin(); it != after.end();) {
      bool const from_fault =
          before.count(it->first) == 0 &&
          (it->second == "file:earlier\n" || it->second == "link:" + at.victim ||
           it->second == "link:" + at.victim + ".not-there");
      if (from_fault) {
        ++planted;
        it = after.erase(it);
      } else {
        ++it;
      }
    }
    if (c.take != nullptr) {
      EXPECT_GE(planted, 1u) << "the fault did not happen, or what it planted is gone";
    }

    Snapshot expected = before;
    std::string const destination_key = at.destination.substr(root.path().size() + 1);
    if (c.outcome == SeedOutcome::written) {
      std::string const content_read = read_file(at.source);
      auto const measured = static_cast<std::int64_t>(content_before.size());
      if (c.resize_to >= 0) {
        EXPECT_EQ(content_read.size(), static_cast<std::size_t>(c.resize_to))
            << "the fault did not happen";
        expected["in/source.bin"] = "file:" + content_read;
      }
      SeedMask mask{};
      std::string made = after.count(destination_key) ? after[destination_key].substr(5) : "";
      if (GetParam() == Path::menu_command) {
        identity_words_from_guid(guid.c_str(), mask.identity);
        mask.tick = fixed_tick;
        expected[destination_key] = "file:" + expected_seed(content_read, measured, mask);
      } else {
        // The tool reads this machine's values: the tick one of the
        // milliseconds of its run.
        mask = current_seed_mask();
        expected[destination_key] = "file:<no tick of the run gives this seed file>";
        for (std::uint32_t t = tick_before; t != tick_after + 1; ++t) {
          mask.tick = t;
          if (made == expected_seed(content_read, measured, mask)) {
            expected[destination_key] = "file:" + made;
            break;
          }
        }
      }
    }
    if (c.destination == Destination::device_link) {
      struct stat node {};
      EXPECT_TRUE(lstat((root / "outside/null").c_str(), &node) == 0 && !S_ISREG(node.st_mode));
    }
    std::string const lost = faults::difference(expected, after);
    EXPECT_EQ(lost, "");
    if (!lost.empty()) ++files_lost;
    // Start the next case from scratch.
    for (const auto& [name, description] : faults::snapshot(root.path())) {
      if (name.find('/') == std::string::npos) remove_tree(root / name);
    }
  }
  RecordProperty("files_lost", files_lost);
  std::printf("fault matrix, %s: %zu runs, %d files lost\n",
              GetParam() == Path::menu_command ? "create_seed_file" : "zav-seed build",
              cases().size(), files_lost);
}

// In a sticky folder that others may write, such as /tmp, the builder
// follows only the caller's and the folder owner's links, at every part of
// the path, and replaces only their files, as the kernel's protected_symlinks
// and protected_regular rules say whatever the system sets; nor does it
// replace a file with a second name there, which another user may have made.
// Anything else is refused and nothing is written, so another user reads no
// byte of a seed. Root builds; zavtest is the other user.
class SeedSharedFolders : public SeedFaults {};

TEST_P(SeedSharedFolders, OnlyTheCallersAndTheOwnersEntriesCount) {
  OtherUser user{};
  if (geteuid() != 0 || !other_user(user)) GTEST_SKIP() << "needs root and zavtest";
  enum class Planted {
    others_link,
    others_dangling_link,
    others_file,
    others_hard_link,      // zav.sed: a second name of root's 0666 file
    others_folder_link,    // seeds: zavtest's link to zavtest's folder
    others_private_link,   // s2: zavtest's link to a folder only root may read
    own_link_over_others,  // mine.sed: root's link to s3/zav.sed, s3 zavtest's link
    own_link,
    own_file,
    own_folder_link,  // mine: root's link to the folder only root may read
    owners_link,
  };
  struct SharedCase {
    const char* name;
    Planted planted;
    mode_t folder_mode;              // the shared folder's, owned by root, of zavtest's group
    bool by_other_user;              // the build runs as zavtest
    const char* destination;         // in the shared folder
    const char* written;             // the file that the build writes, nullptr when refused
    SeedRule rule = SeedRule::none;  // by which it is refused
  };
  for (SharedCase const c : {
           SharedCase{"another user's link to root's file", Planted::others_link, 01777, false,
                      "zav.sed", nullptr, SeedRule::foreign_link},
           SharedCase{"another user's dangling link", Planted::others_dangling_link, 01777, false,
                      "zav.sed", nullptr, SeedRule::foreign_link},
           SharedCase{"another user's file, mode 0666", Planted::others_file, 01777, false,
                      "zav.sed", nullptr, SeedRule::foreign_file},
           SharedCase{"another user's file, group-writable folder", Planted::others_file, 01770,
                      false, "zav.sed", nullptr, SeedRule::foreign_file},
           SharedCase{"a second name of root's file", Planted::others_hard_link, 01777, false,
                      "zav.sed", nullptr, SeedRule::second_name},
           SharedCase{"another user's link to their folder", Planted::others_folder_link, 01777,
                      false, "seeds/zav.sed", nullptr, SeedRule::foreign_link},
           SharedCase{"another user's link to root's folder", Planted::others_private_link, 01777,
                      false, "s2/zav.sed", nullptr, SeedRule::foreign_link},
           SharedCase{"the caller's link through another user's", Planted::own_link_over_others,
                      01777, false, "mine.sed", nullptr, SeedRule::foreign_link},
           // As for the kernel, a folder without the sticky bit is no shared one.
           SharedCase{"another user's file, no sticky bit", Planted::others_file, 0777, false,
                      "zav.sed", "shared/zav.sed"},
           SharedCase{"the caller's own link", Planted::own_link, 01777, false, "zav.sed",
                      "outside/roots-secret"},
           SharedCase{"the caller's own file", Planted::own_file, 01777, false, "zav.sed",
                      "shared/zav.sed"},
           SharedCase{"the caller's own link to a folder", Planted::own_folder_link, 01777, false,
                      "mine/zav.sed", "private/zav.sed"},
           SharedCase{"a user's own link to a folder, built by that user",
                      Planted::others_folder_link, 01777, true, "seeds/zav.sed", "theirs/zav.sed"},
           SharedCase{"the folder owner's link, built by another user", Planted::owners_link, 01777,
                      true, "zav.sed", "theirs/seed"},
           SharedCase{"a user's own file, built by that user", Planted::own_file, 01777, true,
                      "zav.sed", "shared/zav.sed"},
       }) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);
    mkdir((folder / "in").c_str(), 0755);
    write_file(folder / "in/source.bin", pattern(102400));
    chmod((folder / "in/source.bin").c_str(), 0644);
    // Root's files: one only root may write, one anyone may, and a seed in
    // a folder only root may read; zavtest's folder with two files of theirs.
    mkdir((folder / "outside").c_str(), 0755);
    std::string const roots = folder / "outside/roots-secret";
    write_file(roots, "root's file\n");
    chmod(roots.c_str(), 0600);
    std::string const open_to_all = folder / "outside/roots-open";
    write_file(open_to_all, "root's file for anyone\n");
    chmod(open_to_all.c_str(), 0666);
    mkdir((folder / "private").c_str(), 0700);
    write_file(folder / "private/zav.sed", old_seed);
    chmod((folder / "private/zav.sed").c_str(), 0600);
    mkdir((folder / "theirs").c_str(), 0755);
    faults::give_to_other_user(folder / "theirs");
    for (const char* name : {"theirs/seed", "theirs/zav.sed"}) {
      write_file(folder / name, old_seed);
      chmod((folder / name).c_str(), 0644);
      faults::give_to_other_user(folder / name);
    }

    std::string const shared = folder / "shared";
    mkdir(shared.c_str(), 0755);
    ASSERT_EQ(chown(shared.c_str(), 0, user.gid), 0);
    ASSERT_EQ(chmod(shared.c_str(), c.folder_mode), 0);
    std::string const seed = shared + "/zav.sed";
    // A link of zavtest's, or of root's when `mine`.
    auto const plant_link = [&](const std::string& target, const char* name, bool mine) {
      std::string const at = shared + "/" + name;
      ASSERT_EQ(symlink(target.c_str(), at.c_str()), 0);
      if (!mine) faults::give_to_other_user(at);
    };
    switch (c.planted) {
      case Planted::others_link:
        plant_link(roots, "zav.sed", false);
        break;
      case Planted::others_dangling_link:
        plant_link(folder / "outside/made-by-root", "zav.sed", false);
        break;
      case Planted::others_file:
        write_file(seed, old_seed);
        faults::give_to_other_user(seed);
        chmod(seed.c_str(), 0666);
        break;
      case Planted::others_hard_link:
        // protected_hardlinks lets zavtest link a file it may read and write.
        ASSERT_EQ(link(open_to_all.c_str(), seed.c_str()), 0);
        break;
      case Planted::others_folder_link:
        plant_link(folder / "theirs", "seeds", false);
        break;
      case Planted::others_private_link:
        plant_link(folder / "private", "s2", false);
        break;
      case Planted::own_link_over_others:
        plant_link(folder / "private", "s3", false);
        plant_link("s3/zav.sed", "mine.sed", true);
        break;
      case Planted::own_link:
        plant_link(roots, "zav.sed", true);
        break;
      case Planted::own_folder_link:
        plant_link(folder / "private", "mine", true);
        break;
      case Planted::owners_link:
        plant_link(folder / "theirs/seed", "zav.sed", true);
        break;
      case Planted::own_file:
        write_file(seed, old_seed);
        if (c.by_other_user) faults::give_to_other_user(seed);
        break;
    }
    Snapshot const before = faults::snapshot(folder.path());
    Layout at;
    at.source = folder / "in/source.bin";
    at.destination = shared + "/" + c.destination;
    faults::ChildSetup setup;
    setup.as_other_user = c.by_other_user;
    faults::ChildResult const result =
        GetParam() == Path::menu_command ? run_menu_command(setup, at) : run_tool(setup, at);

    Snapshot after = faults::snapshot(folder.path());
    if (c.written != nullptr) {
      EXPECT_EQ(result.output, "");
      std::string const key = c.written;
      EXPECT_EQ(after[key].size(), std::string("file:").size() + seed_file_size);
      EXPECT_NE(after[key], before.at(key));
      after[key] = before.at(key);
    } else {
      Case refused("refused");
      refused.ends(SeedOutcome::destination_unwritable, EACCES).rule = c.rule;
      EXPECT_EQ(result.output, expected_message(refused, at));
    }
    EXPECT_EQ(faults::difference(before, after), "");
  }
}

INSTANTIATE_TEST_SUITE_P(BothPaths, SeedSharedFolders,
                         ::testing::Values(Path::menu_command, Path::tool),
                         [](const ::testing::TestParamInfo<Path>& info) {
                           return info.param == Path::menu_command ? "create_seed_file"
                                                                   : "zav_seed_build";
                         });

// What one of the acl tools prints, or "<failed>".
std::string acl_tool(std::vector<std::string> argv) {
  faults::ChildResult const result = faults::run_child({}, [&](int fd) {
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (std::string& arg : argv) args.push_back(&arg[0]);
    args.push_back(nullptr);
    dup2(fd, STDOUT_FILENO);
    execvp(args[0], args.data());
    return 127;
  });
  return result.exit_code == 0 ? result.output : std::string("<failed>");
}

std::string acl_of(const std::string& path) { return acl_tool({"getfacl", "-cp", path}); }

// Whether zavtest is refused a read of the file.
bool other_user_refused(const std::string& path) {
  faults::ChildSetup as_other;
  as_other.as_other_user = true;
  faults::ChildResult const read = faults::run_child(as_other, [&](int) {
    int const fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    return fd < 0 && errno == EACCES ? 0 : 1;
  });
  return read.exit_code == 0;
}

// Root's folder, 0755, with a source and an old seed file in it.
struct AclScene {
  ScratchFolder folder;
  std::string source = folder / "source";
  std::string seed = folder / "zav.sed";
  AclScene() {
    EXPECT_EQ(chmod(folder.path().c_str(), 0755), 0);
    write_file(source, pattern(102400));
    write_file(seed, old_seed);
  }
  SeedResult build(std::uint32_t tick) const {
    Sha512Hasher hasher;
    return build_seed_file(hasher, source.c_str(), seed.c_str(), SeedMask{{}, tick});
  }
};

// An ACL that cannot be set or removed, or an old one that cannot be read,
// fails the build rather than widen the seed: the seed and its ACL stay as
// they were. One that its storage cannot take (no xattrs, or read-only
// ones) is refused by that rule, not told as a bare errno.
void expect_refused_without_acl(const AclScene& scene, const std::string& acl, std::uint32_t tick) {
  struct Fault {
    const char* variable;
    int error_number;
    SeedRule rule;
  };
  for (Fault const& fault : {Fault{"ZAV_FAULT_ACL_UNSET", EOPNOTSUPP, SeedRule::acl_not_kept},
                             Fault{"ZAV_FAULT_ACL_UNSET", EACCES, SeedRule::acl_not_kept},
                             Fault{"ZAV_FAULT_ACL_READ", EIO, SeedRule::none}}) {
    SCOPED_TRACE(std::string(fault.variable) + "=" + std::strerror(fault.error_number));
    std::string const kept = read_file(scene.seed);
    setenv(fault.variable, std::to_string(fault.error_number).c_str(), 1);
    SeedResult const refused = scene.build(tick);
    unsetenv(fault.variable);
    EXPECT_EQ(refused.outcome, SeedOutcome::destination_unwritable);
    EXPECT_EQ(refused.error_number, fault.error_number);
    EXPECT_EQ(refused.rule, fault.rule);
    EXPECT_EQ(read_file(scene.seed), kept);
    EXPECT_EQ(acl_of(scene.seed), acl);
  }
}

// A replaced seed file keeps its access ACL, so that neither a named user's
// grant is lost nor its group given the mask's bits; a new one is 0600 with
// what the folder's default ACL gives a file of that mode.
TEST(SeedAcl, GoesAlongWithTheModeAndTheOwner) {
  OtherUser user{};
  if (geteuid() != 0 || !other_user(user)) GTEST_SKIP() << "needs root and zavtest";
  if (acl_tool({"getfacl", "--version"}) == "<failed>") GTEST_SKIP() << "no getfacl";
  AclScene const scene;
  std::string const& seed = scene.seed;
  ASSERT_EQ(chown(seed.c_str(), 0, user.gid), 0);
  ASSERT_NE(acl_tool({"setfacl", "-m", "u::rw-,u:nobody:r--,g::---,m::r--,o::---", seed}),
            "<failed>");
  std::string const before = acl_of(seed);
  ASSERT_EQ(scene.build(0).outcome, SeedOutcome::written);
  EXPECT_EQ(acl_of(seed), before);
  EXPECT_NE(read_file(seed), old_seed);
  // Its name leading nowhere for a moment (FUSE, after another's rename onto
  // it): read again after a pause, the ACL still goes along.
  std::string const first = read_file(seed);
  setenv("ZAV_FAULT_ACL_GONE", "3", 1);
  SeedResult const again = scene.build(1);
  unsetenv("ZAV_FAULT_ACL_GONE");
  EXPECT_EQ(again.outcome, SeedOutcome::written);
  EXPECT_EQ(acl_of(seed), before);
  EXPECT_NE(read_file(seed), first);
  // Another file renamed onto the name between its opens: the ACL is the
  // one of the file seen, not of the newcomer.
  std::string const newcomer = scene.folder / "newcomer";
  write_file(newcomer, old_seed);
  ASSERT_NE(acl_tool({"setfacl", "-m", "u::rw-,u:nobody:rw-,g::rw-,m::rw-,o::---", newcomer}),
            "<failed>");
  setenv("ZAV_FAULT_ACL_SWAP", (newcomer + ">" + seed).c_str(), 1);
  SeedResult const swapped = scene.build(3);
  unsetenv("ZAV_FAULT_ACL_SWAP");
  EXPECT_EQ(swapped.outcome, SeedOutcome::written);
  EXPECT_EQ(acl_of(seed), before);
  // Another user's file renamed onto the name while the temporary takes on
  // the owner: the owner and the ACL both come from one file.
  std::string const stranger = scene.folder / "stranger";
  write_file(stranger, old_seed);
  ASSERT_EQ(chown(stranger.c_str(), user.uid, user.gid), 0);
  ASSERT_NE(acl_tool({"setfacl", "-m", "u::rw-,u:nobody:rw-,g::rw-,m::rw-,o::r--", stranger}),
            "<failed>");
  std::string const stranger_acl = acl_of(stranger);
  struct stat seen {};
  ASSERT_EQ(stat(seed.c_str(), &seen), 0);
  setenv("ZAV_FAULT_CHOWN_SWAP", (stranger + ">" + seed).c_str(), 1);
  SeedResult const raced = scene.build(4);
  unsetenv("ZAV_FAULT_CHOWN_SWAP");
  EXPECT_EQ(raced.outcome, SeedOutcome::written);
  struct stat now {};
  ASSERT_EQ(stat(seed.c_str(), &now), 0);
  std::string const now_acl = acl_of(seed);
  EXPECT_TRUE((now_acl == before && now.st_uid == seen.st_uid) ||
              (now_acl == stranger_acl && now.st_uid == user.uid))
      << "owner " << now.st_uid << " with the ACL\n"
      << now_acl;
  expect_refused_without_acl(scene, acl_of(seed), 2);
  // A member of the file's group reads nothing.
  EXPECT_TRUE(other_user_refused(seed)) << "the group can read the seed";

  // A new seed in a folder with a default ACL.
  std::string const inherits = scene.folder / "inherits";
  mkdir(inherits.c_str(), 0755);
  ASSERT_NE(acl_tool({"setfacl", "-d", "-m", "u::rwx,u:nobody:rw-,g::r-x,m::rwx,o::r-x", inherits}),
            "<failed>");
  int const plain =
      open((inherits + "/plain").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  ASSERT_TRUE(plain >= 0 && close(plain) == 0);
  Sha512Hasher hasher;
  ASSERT_EQ(
      build_seed_file(hasher, scene.source.c_str(), (inherits + "/zav.sed").c_str(), SeedMask{})
          .outcome,
      SeedOutcome::written);
  struct stat status {};
  ASSERT_EQ(stat((inherits + "/zav.sed").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0600u);
  EXPECT_EQ(acl_of(inherits + "/zav.sed"), acl_of(inherits + "/plain"));
}

// A replaced seed file that had no access ACL gets none from the folder's
// default ACL: the named user it grants reads the new seed no more than the
// old one.
TEST(SeedAcl, NoneWhereTheReplacedFileHadNone) {
  OtherUser user{};
  if (geteuid() != 0 || !other_user(user)) GTEST_SKIP() << "needs root and zavtest";
  if (acl_tool({"getfacl", "--version"}) == "<failed>") GTEST_SKIP() << "no getfacl";
  AclScene const scene;
  std::string const& seed = scene.seed;
  ASSERT_EQ(chmod(seed.c_str(), 0640), 0);
  ASSERT_NE(acl_tool({"setfacl", "-d", "-m", "u:zavtest:rw", scene.folder.path()}), "<failed>");
  std::string const before = acl_of(seed);
  ASSERT_TRUE(other_user_refused(seed));
  ASSERT_EQ(scene.build(0).outcome, SeedOutcome::written);
  EXPECT_NE(read_file(seed), old_seed);
  EXPECT_EQ(acl_of(seed), before);
  struct stat status {};
  ASSERT_EQ(stat(seed.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_TRUE(other_user_refused(seed)) << "the folder's named user can read the seed";
  expect_refused_without_acl(scene, before, 1);
}

// A file system that holds no ACL has none to keep and none to remove:
// without xattrs (every ACL call not supported) or with read-only ones (no
// ACL to read, a removal refused), a seed is replaced all the same.
TEST(SeedAcl, NoneToKeepWhereTheFileSystemHoldsNone) {
  struct Fault {
    const char* what;
    int read;   // the errno of an ACL's read, 0: it reads as the file system has it
    int unset;  // of its setting and removal
  };
  for (Fault const fault :
       {Fault{"no xattrs", EOPNOTSUPP, EOPNOTSUPP}, Fault{"read-only xattrs", 0, EACCES}}) {
    SCOPED_TRACE(fault.what);
    AclScene const scene;
    std::string const old = read_file(scene.seed);
    if (fault.read != 0) setenv("ZAV_FAULT_ACL_READ", std::to_string(fault.read).c_str(), 1);
    setenv("ZAV_FAULT_ACL_UNSET", std::to_string(fault.unset).c_str(), 1);
    SeedResult const built = scene.build(0);
    unsetenv("ZAV_FAULT_ACL_READ");
    unsetenv("ZAV_FAULT_ACL_UNSET");
    EXPECT_EQ(built.outcome, SeedOutcome::written) << std::strerror(built.error_number);
    EXPECT_EQ(read_file(scene.seed).size(), seed_file_size);
    EXPECT_NE(read_file(scene.seed), old);
  }
}

// The old file's ACL is read by the file itself, not its data: a seed file
// that its owner may write but not read keeps its ACL too.
TEST(SeedAcl, ReadFromAFileTheCallerCannotRead) {
  OtherUser user{};
  if (geteuid() != 0 || !other_user(user)) GTEST_SKIP() << "needs root and zavtest";
  if (access("/usr/bin/setfacl", X_OK) != 0) GTEST_SKIP() << "no setfacl";
  ScratchFolder folder;
  faults::give_to_other_user(folder.path());
  write_file(folder / "source", pattern(102400));
  std::string const seed = folder / "zav.sed";
  write_file(seed, old_seed);
  faults::give_to_other_user(seed);
  ASSERT_EQ(faults::run_program(
                {}, {"/usr/bin/setfacl", "-m", "u::-w-,u:nobody:r--,g::---,m::r--,o::---", seed})
                .exit_code,
            0);
  auto const acl_of = [&] {
    char value[256];
    ssize_t const n = lgetxattr(seed.c_str(), "system.posix_acl_access", value, sizeof value);
    return n < 0 ? std::string("<none>") : std::string(value, static_cast<std::size_t>(n));
  };
  std::string const before = acl_of();
  faults::ChildSetup as_owner;
  as_owner.as_other_user = true;
  faults::ChildResult const result = faults::run_child(as_owner, [&](int) {
    Sha512Hasher hasher;
    SeedResult const built =
        build_seed_file(hasher, (folder / "source").c_str(), seed.c_str(), SeedMask{});
    return built.outcome == SeedOutcome::written ? 0 : 10 + built.error_number;
  });
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_NE(read_file(seed), old_seed);
  EXPECT_EQ(acl_of(), before);
}

// Set-id bits stay only with the owner and group they were set for: a user
// who replaces root's 06666 seed file in a folder of their own gets a file of
// their own without them, as cp -p gives; root keeps them. A group that the
// user is a member of stays the file's even so.
TEST(SeedSetId, DroppedWhenTheOwnerCannotBeKept) {
  OtherUser user{};
  if (geteuid() != 0 || !other_user(user)) GTEST_SKIP() << "needs root and zavtest";
  gid_t const shared = user.gid + 1000;  // no one's primary group
  struct Case {
    const char* what;
    bool as_other_user;
    gid_t group;  // the seed file's before
    uid_t owner;  // after
    gid_t group_after;
    mode_t mode_after;
  };
  for (Case const c :
       {Case{"replaced by zavtest", true, 0, user.uid, user.gid, 0666},
        Case{"replaced by zavtest, a group of theirs", true, shared, user.uid, shared, 0666},
        Case{"replaced by root", false, 0, 0, 0, 06666}}) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    faults::give_to_other_user(folder.path());
    write_file(folder / "source", pattern(102400));
    write_file(folder / "zav.sed", old_seed);
    ASSERT_EQ(chown((folder / "zav.sed").c_str(), 0, c.group), 0);
    ASSERT_EQ(chmod((folder / "zav.sed").c_str(), 06666), 0);
    faults::ChildSetup setup;
    setup.as_other_user = c.as_other_user;
    setup.other_user_groups = {shared};
    faults::ChildResult const result = faults::run_child(setup, [&](int) {
      Sha512Hasher hasher;
      SeedResult const built = build_seed_file(hasher, (folder / "source").c_str(),
                                               (folder / "zav.sed").c_str(), SeedMask{});
      return built.outcome == SeedOutcome::written ? 0 : 1;
    });
    EXPECT_EQ(result.exit_code, 0);
    struct stat status {};
    ASSERT_EQ(stat((folder / "zav.sed").c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, c.owner);
    EXPECT_EQ(status.st_gid, c.group_after);
    EXPECT_EQ(status.st_mode & 07777, c.mode_after);
  }
}

// What zav-seed writes, seen by the kernel: only new files in the seed file's
// folder, each created unnamed or exclusively (and an unnamed one linked from
// its descriptor), and the seed file only through a rename;
// a destination that cannot be replaced is refused before anything is written.
TEST(SeedWrites, OnlyNewFilesBesideTheSeedFile) {
  if (!faults::strace_available()) GTEST_SKIP() << "no strace";
  struct Case {
    const char* name;
    bool destination_is_folder;
    int folder_flags;  // nothing may be renamed or removed in it
    int exit_code;
  };
  for (Case const c :
       {Case{"a build", false, 0, 0}, Case{"a folder in the seed file's place", true, 0, 1},
        Case{"an append-only folder", false, FS_APPEND_FL, 1},
        Case{"an immutable folder", false, FS_IMMUTABLE_FL, 1}}) {
    SCOPED_TRACE(c.name);
    ScratchFolder in;
    ScratchFolder out;
    write_file(in / "source", pattern(102400));
    std::string const destination = out / "zav.sed";
    if (c.destination_is_folder) {
      mkdir(destination.c_str(), 0755);
    } else {
      write_file(destination, old_seed);
    }
    int const folder = open(out.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    int flags = c.folder_flags;
    if (flags != 0 && ioctl(folder, FS_IOC_SETFLAGS, &flags) != 0) {
      std::printf("%s: skipped (%s)\n", c.name, std::strerror(errno));
      close(folder);
      continue;
    }
    int exit_code = -1;
    std::vector<faults::FileWrite> const writes =
        faults::traced_file_writes({ZAV_SEED_TOOL, "build", in / "source", destination}, exit_code);
    flags = 0;
    if (c.folder_flags != 0) {
      EXPECT_EQ(ioctl(folder, FS_IOC_SETFLAGS, &flags), 0);
    }
    close(folder);
    EXPECT_EQ(exit_code, c.exit_code);

    bool renamed = false;
    for (const faults::FileWrite& write : writes) {
      for (const std::string& path : write.paths) {
        EXPECT_EQ(path.rfind(out.path() + "/", 0), 0u) << write.line;
      }
      if (write.call == "open" || write.call == "openat") {
        EXPECT_TRUE(write.exclusive) << write.line;
        EXPECT_NE(write.paths.at(0), destination) << write.line;
      }
      if (write.call.rfind("rename", 0) == 0) {
        renamed = true;
        EXPECT_EQ(write.paths.back(), destination) << write.line;
      }
    }
    if (c.exit_code == 0) {
      EXPECT_TRUE(renamed) << "the seed file is put in place by a rename";
    } else {
      EXPECT_TRUE(writes.empty()) << writes.front().line;
    }
  }
}

// Without /proc (a container, a chroot) a seed is built and built again,
// by root and by another user in a folder of their own: the unnamed
// temporary is named and the old file's ACL read without its links.
TEST(SeedWithoutProc, BuildsAndRebuilds) {
  OtherUser user{};
  if (geteuid() != 0 || !other_user(user)) GTEST_SKIP() << "needs root and zavtest";
  for (bool const as_other_user : {false, true}) {
    SCOPED_TRACE(as_other_user ? "zavtest" : "root");
    ScratchFolder folder;
    write_file(folder / "source", pattern(102400));
    chmod((folder / "source").c_str(), 0644);
    if (as_other_user) faults::give_to_other_user(folder.path());
    std::string const seed = folder / "zav.sed";
    faults::ChildResult const result = faults::run_child({}, [&](int) {
      if (unshare(CLONE_NEWNS) != 0 ||
          mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          umount2("/proc", MNT_DETACH) != 0 || access("/proc/self", F_OK) == 0)
        return 90;
      if (as_other_user &&
          (setgroups(0, nullptr) != 0 || setgid(user.gid) != 0 || setuid(user.uid) != 0))
        return 91;
      for (std::uint32_t tick = 1; tick <= 2; ++tick) {
        Sha512Hasher hasher;
        SeedResult const built =
            build_seed_file(hasher, (folder / "source").c_str(), seed.c_str(), SeedMask{{}, tick});
        if (built.outcome != SeedOutcome::written)
          return 10 * static_cast<int>(tick) + built.error_number;
      }
      return 0;
    });
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(read_file(seed).size(), seed_file_size);
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"source", "zav.sed"}));
  }
}

// An inode number of 0 (some FUSE file systems give every file that one) is
// no identity: the sampled bytes tell. An old seed beside the source is
// replaced; the source itself, by its name or a second one, is refused.
TEST(SeedIdentity, AnInodeOfZeroIsNoIdentity) {
  ScratchFolder folder;
  write_file(folder / "source", pattern(102400));
  write_file(folder / "zav.sed", old_seed);
  ASSERT_EQ(link((folder / "source").c_str(), (folder / "second").c_str()), 0);
  struct Build {
    const char* destination;
    SeedOutcome outcome;
  };
  setenv("ZAV_FAULT_NO_INODE", "1", 1);
  struct stat shown {};
  int const fd = open((folder / "source").c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_TRUE(fstat(fd, &shown) == 0 && shown.st_ino == 0) << "the fault did not happen";
  close(fd);
  for (Build const b :
       {Build{"zav.sed", SeedOutcome::written}, Build{"source", SeedOutcome::same_file},
        Build{"second", SeedOutcome::same_file}}) {
    SCOPED_TRACE(b.destination);
    Sha512Hasher hasher;
    EXPECT_EQ(build_seed_file(hasher, (folder / "source").c_str(), (folder / b.destination).c_str(),
                              SeedMask{})
                  .outcome,
              b.outcome);
  }
  unsetenv("ZAV_FAULT_NO_INODE");
  EXPECT_EQ(read_file(folder / "source"), pattern(102400));
  EXPECT_EQ(read_file(folder / "zav.sed").size(), seed_file_size);
}

// A device of 0 is no identity either (Wine's drive Z: has volume serial
// 0): another inode there may be a view of the source, so a file that shows
// the source's bytes is refused as the source, and stays as it was.
TEST(SeedIdentity, ADeviceOfZeroIsNoIdentity) {
  ScratchFolder folder;
  write_file(folder / "source", pattern(102400));
  write_file(folder / "view", pattern(102400));
  setenv("ZAV_FAULT_NO_DEVICE", "1", 1);
  Sha512Hasher hasher;
  SeedResult const built =
      build_seed_file(hasher, (folder / "source").c_str(), (folder / "view").c_str(), SeedMask{});
  unsetenv("ZAV_FAULT_NO_DEVICE");
  EXPECT_EQ(built.outcome, SeedOutcome::same_file);
  EXPECT_EQ(read_file(folder / "view"), pattern(102400));
}

// The source is held open from start to end: should the rename take its
// last name all the same, by a way no check saw, the build says it has
// replaced the source rather than report success.
TEST(SeedIdentity, ASourceReplacedAtTheRenameIsTold) {
  ScratchFolder folder;
  write_file(folder / "source", pattern(102400));
  setenv("ZAV_FAULT_RENAME_TO", (folder / "source").c_str(), 1);
  Sha512Hasher hasher;
  SeedResult const built = build_seed_file(hasher, (folder / "source").c_str(),
                                           (folder / "zav.sed").c_str(), SeedMask{});
  unsetenv("ZAV_FAULT_RENAME_TO");
  EXPECT_EQ(built.outcome, SeedOutcome::same_file);
  EXPECT_EQ(read_file(folder / "source").size(), seed_file_size) << "the fault did not happen";
}

// A FUSE file system may say, for a moment, that a name another process has
// just renamed a file onto is missing: the write check asks again, and the
// seed is replaced.
TEST(SeedWrites, AMomentarilyMissingNameIsAskedAgain) {
  ScratchFolder folder;
  write_file(folder / "source", pattern(102400));
  write_file(folder / "zav.sed", old_seed);
  setenv("ZAV_FAULT_ACCESS_GONE", "3", 1);
  Sha512Hasher hasher;
  SeedResult const built = build_seed_file(hasher, (folder / "source").c_str(),
                                           (folder / "zav.sed").c_str(), SeedMask{});
  unsetenv("ZAV_FAULT_ACCESS_GONE");
  EXPECT_EQ(built.outcome, SeedOutcome::written) << std::strerror(built.error_number);
  EXPECT_NE(read_file(folder / "zav.sed"), old_seed);
}

// What the builder keeps of a failure past the measurement: the size found.
TEST(SeedResults, TheSourcesSizeStaysAfterALaterFailure) {
  ScratchFolder folder;
  write_file(folder / "source", pattern(102400));
  Sha512Hasher hasher;
  SeedResult const failed = build_seed_file(hasher, (folder / "source").c_str(),
                                            (folder / "missing/zav.sed").c_str(), SeedMask{});
  EXPECT_EQ(failed.outcome, SeedOutcome::destination_unwritable);
  EXPECT_EQ(failed.source_size, 102400);
}

// A storage that takes a chmod and ignores it (ntfs-3g without its
// permissions option shows every file 0777) cannot keep a seed private: the
// builder says which mode the seed has, and zav-seed says it on standard
// error, the seed written all the same.
TEST(SeedModes, AModeTheStorageDoesNotKeepIsSaid) {
  ScratchFolder folder;
  write_file(folder / "source", pattern(102400));
  std::string const seed = folder / "zav.sed";
  Sha512Hasher hasher;
  setenv("ZAV_FAULT_CHMOD", "777", 1);
  SeedResult const built =
      build_seed_file(hasher, (folder / "source").c_str(), seed.c_str(), SeedMask{});
  unsetenv("ZAV_FAULT_CHMOD");
  EXPECT_EQ(built.outcome, SeedOutcome::written);
  EXPECT_EQ(built.mode_found, 0777);
  EXPECT_EQ(
      build_seed_file(hasher, (folder / "source").c_str(), seed.c_str(), SeedMask{}).mode_found, -1)
      << "a mode kept is no news";
  ASSERT_EQ(unlink(seed.c_str()), 0);
  faults::ChildSetup setup;
  setup.environment = {{"LD_PRELOAD", ZAV_FAULT_SHIM},
                       {"ASAN_OPTIONS", "verify_asan_link_order=0"},
                       {"ZAV_FAULT_CHMOD", "777"}};
  faults::ChildResult const tool =
      faults::run_program(setup, {ZAV_SEED_TOOL, "build", folder / "source", seed});
  EXPECT_EQ(tool.exit_code, 0);
  EXPECT_EQ(tool.output, "zav-seed: warning: " + seed +
                             " has mode 0777: its storage does not keep the mode it was given\n");
  EXPECT_EQ(read_file(seed).size(), seed_file_size);
}

// A file is the source only by device and inode together: the first file of
// one fresh tmpfs has the inode number of the first of another, and an old
// seed there is replaced.
TEST(SeedIdentity, TheSourcesInodeOnAnotherDeviceIsAnotherFile) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root for its mounts";
  ScratchFolder folder;
  std::string const a = folder / "a";
  std::string const b = folder / "b";
  mkdir(a.c_str(), 0755);
  mkdir(b.c_str(), 0755);
  faults::ChildResult const result = faults::run_child({}, [&](int) {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("zav-a", a.c_str(), "tmpfs", 0, "size=1m") != 0 ||
        mount("zav-b", b.c_str(), "tmpfs", 0, "size=1m") != 0)
      return 90;
    write_file(a + "/source", pattern(102400));
    write_file(b + "/zav.sed", old_seed);
    struct stat source {};
    struct stat seed {};
    if (stat((a + "/source").c_str(), &source) != 0 || stat((b + "/zav.sed").c_str(), &seed) != 0 ||
        source.st_ino != seed.st_ino || source.st_dev == seed.st_dev)
      return 91;
    Sha512Hasher hasher;
    SeedResult const built =
        build_seed_file(hasher, (a + "/source").c_str(), (b + "/zav.sed").c_str(), SeedMask{});
    if (built.outcome != SeedOutcome::written) return 10;
    return read_file(b + "/zav.sed").size() == seed_file_size ? 0 : 11;
  });
  if (result.exit_code == 91) GTEST_SKIP() << "the two files have different inode numbers";
  EXPECT_EQ(result.exit_code, 0);
}

// A folder where nothing may be renamed or removed is found by its flags
// even where the caller may write and search it but not read it (a drop
// box): the build is refused before any name is made there, for a new seed
// as for an old one, and the folder stays as it was.
TEST(SeedFrozenFolders, RefusedBeforeAnythingIsNamed) {
  OtherUser user{};
  if (geteuid() != 0 || !other_user(user)) GTEST_SKIP() << "needs root and zavtest";
  struct Case {
    const char* what;
    int flag;
    mode_t mode;  // the folder's, zavtest's own
    bool existing;
    SeedRule rule;
  };
  for (Case const c : {
           Case{"append-only", FS_APPEND_FL, 0755, true, SeedRule::append_only_folder},
           Case{"append-only, a new seed", FS_APPEND_FL, 0755, false, SeedRule::append_only_folder},
           Case{"append-only, unreadable", FS_APPEND_FL, 0333, true, SeedRule::append_only_folder},
           Case{"append-only, unreadable, a new seed", FS_APPEND_FL, 0333, false,
                SeedRule::append_only_folder},
           Case{"immutable, unreadable", FS_IMMUTABLE_FL, 0333, true, SeedRule::immutable_folder},
           // Both: nothing at all may change, which says more.
           Case{"append-only and immutable", FS_APPEND_FL | FS_IMMUTABLE_FL, 0755, true,
                SeedRule::immutable_folder},
       }) {
    SCOPED_TRACE(c.what);
    ScratchFolder root;
    ASSERT_EQ(chmod(root.path().c_str(), 0755), 0);
    write_file(root / "source", pattern(102400));
    chmod((root / "source").c_str(), 0644);
    std::string const folder = root / "drop";
    mkdir(folder.c_str(), 0755);
    if (c.existing) {
      write_file(folder + "/zav.sed", old_seed);
      faults::give_to_other_user(folder + "/zav.sed");
    }
    faults::give_to_other_user(folder);
    ASSERT_EQ(chmod(folder.c_str(), c.mode), 0);
    int const fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    int flags = c.flag;
    if (ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) {
      std::printf("%s: skipped (%s)\n", c.what, std::strerror(errno));
      close(fd);
      continue;
    }
    Snapshot const before = faults::snapshot(root.path());
    faults::ChildSetup as_owner;
    as_owner.as_other_user = true;
    faults::ChildResult const result = faults::run_child(as_owner, [&](int) {
      Sha512Hasher hasher;
      SeedResult const built = build_seed_file(hasher, (root / "source").c_str(),
                                               (folder + "/zav.sed").c_str(), SeedMask{});
      bool const as_expected = built.outcome == SeedOutcome::destination_unwritable &&
                               built.error_number == EPERM && built.rule == c.rule;
      return as_expected ? 0 : 1;
    });
    Snapshot const after = faults::snapshot(root.path());
    flags = 0;
    EXPECT_EQ(ioctl(fd, FS_IOC_SETFLAGS, &flags), 0);
    close(fd);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(faults::difference(before, after), "");
  }
}

// No test could see a flush that is missing, so the shim lists them: the
// temporary's data reaches the disk before the rename, and the rename
// before the build ends, with and without unnamed files; and the mode the
// temporary is created with, which the later chmod would hide.
TEST(SeedWrites, FlushedAroundTheRename) {
  for (bool const named_only : {false, true}) {
    SCOPED_TRACE(named_only ? "no unnamed files" : "an unnamed file");
    ScratchFolder folder;
    ScratchFolder log;
    write_file(folder / "source", pattern(102400));
    write_file(folder / "zav.sed", old_seed);
    faults::ChildSetup setup;
    setup.environment = {{"LD_PRELOAD", ZAV_FAULT_SHIM},
                         {"ASAN_OPTIONS", "verify_asan_link_order=0"},
                         {"ZAV_FAULT_LOG", log / "calls"}};
    if (named_only)
      setup.environment.emplace_back("ZAV_FAULT_NO_TMPFILE", std::to_string(EOPNOTSUPP));
    faults::ChildResult const result =
        faults::run_program(setup, {ZAV_SEED_TOOL, "build", folder / "source", folder / "zav.sed"});
    EXPECT_EQ(result.exit_code, 0) << result.output;
    // The temporary is private from its creation on, named or not.
    EXPECT_EQ(read_file(log / "calls"), "create 0600\nfsync file\nrename\nfsync folder\n");
  }
}

INSTANTIATE_TEST_SUITE_P(BothPaths, SeedFaults, ::testing::Values(Path::menu_command, Path::tool),
                         [](const ::testing::TestParamInfo<Path>& info) {
                           return info.param == Path::menu_command ? "create_seed_file"
                                                                   : "zav_seed_build";
                         });

}  // namespace
