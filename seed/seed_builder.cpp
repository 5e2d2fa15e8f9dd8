// The builder: measure and sample the source, write the records to a fresh
// temporary file beside the destination, then put it in the destination's place.
#include "seed/seed_builder.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "seed/seed_blocks.h"
#include "seed/seed_file_io.h"
#include "seed/seed_temporary.h"

namespace {

using seed_file_io::Destination;
using seed_file_io::File;
using seed_file_io::FileId;

SeedResult failed(SeedOutcome outcome, int error_number) {
  SeedResult result;
  result.outcome = outcome;
  result.error_number = error_number;
  return result;
}

SeedResult refused(int error_number, SeedRule rule) {
  SeedResult result = failed(SeedOutcome::destination_unwritable, error_number);
  result.rule = rule;
  return result;
}

// A name search that ends in EEXIST found every name tried taken.
SeedResult naming_failed(int error) {
  return failed(
      error == EEXIST ? SeedOutcome::no_temporary_name : SeedOutcome::destination_unwritable,
      error);
}

// The records' file until it replaces the destination: unnamed where the
// system allows, so that a killed build leaves nothing; given a short name of
// its own only just before the rename. Removed on every other way out.
class Temporary {
 public:
  Temporary(const Destination& destination, std::uint32_t salt)
      : destination_(destination),
        names_(destination.folder, seed_file_io::path_limit(), salt,
               seed_file_io::process_number()) {}
  Temporary(const Temporary&) = delete;
  Temporary& operator=(const Temporary&) = delete;

  int create() {
    int const error = seed_file_io::create_unnamed(destination_, file_);
    if (error != EOPNOTSUPP) return error;
    return names_.take(
        [this](const std::string& path) {
          return seed_file_io::create_named(destination_, path, file_);
        },
        path_);
  }
  int write(const unsigned char* data, std::size_t size) {
    while (size > 0) {
      std::size_t n = 0;
      if (int const error = seed_file_io::write_some(file_, data, size, n)) return error;
      if (n == 0) return ENOSPC;
      data += n;
      size -= n;
    }
    return 0;
  }
  int commit(seed_file_io::Committed& committed) {
    return seed_file_io::commit(file_, destination_, committed);
  }
  // The name, where the temporary has none yet; EEXIST: every name was taken.
  int name() {
    if (!path_.empty()) return 0;
    return names_.take(
        [this](const std::string& path) {
          return seed_file_io::name_unnamed(file_, destination_, path);
        },
        path_);
  }
  int replace() {
    int const error = seed_file_io::replace(std::move(file_), path_, destination_);
    placed_ = error == 0;
    return error;
  }
  // Removes it unless it is in place: the name of what is left, emptied,
  // where the removal fails.
  std::string discard() {
    if (placed_) return std::string();
    int const error = seed_file_io::remove(destination_, path_, std::move(file_));
    return error != 0 ? path_ : std::string();
  }

 private:
  const Destination& destination_;
  TemporaryNames const names_;
  std::string path_;  // empty while unnamed
  File file_;
  bool placed_ = false;
};

// Whether a regular destination is the source, may be, or is not.
enum class View { another_file, the_source, unreadable };

// One file system numbers each of its files once, so another number there
// is another file. Anything else is told by the sampled bytes: equal ids
// (a second name, or two disks that Wine numbers alike), ids of 0, and a
// second view (a FUSE mirror shows the source under another device and
// inode). A view may cache a size, so a length that differs proves
// nothing: only a byte that differs, among those both read, does. A view
// that cannot be read may be the source. No time counts: a view may round
// it to any unit, or show none. The source is read from its start and left
// there; nothing is written.
View seen_as(const File& source, const FileId& source_id, std::int64_t stride,
             const Destination& destination) {
  FileId const& id = destination.id;
  if (id.known() && source_id.known() && id.volume == source_id.volume && !(id == source_id))
    return View::another_file;
  File other;
  if (seed_file_io::open_destination(destination, other) != 0) return View::unreadable;

  unsigned char ours[seed_block_size];
  unsigned char theirs[seed_block_size];
  std::int64_t moved = 0;  // how far the source has gone, to go back
  View seen = View::the_source;
  for (int k = 0; k < seed_block_count && seen == View::the_source; ++k) {
    std::size_t got = 0;
    std::size_t their_got = 0;
    if (read_block(source, ours, sizeof ours, got) != 0 ||
        read_block(other, theirs, sizeof theirs, their_got) != 0) {
      seen = View::unreadable;
    } else if (std::memcmp(ours, theirs, got < their_got ? got : their_got) != 0) {
      seen = View::another_file;
    }
    moved += static_cast<std::int64_t>(got);
    if (seen != View::the_source) break;
    if (seed_file_io::skip(source, stride) != 0) {
      seen = View::unreadable;
      break;
    }
    moved += stride;
    if (seed_file_io::skip(other, stride) != 0) seen = View::unreadable;
  }
  seed_file_io::skip(source, -moved);
  return seen;
}

// Every refusal of a destination, in order, from what the platform found;
// nothing when the build may go on. Only the views' check reads (both
// files), and only the write check opens the destination; nothing is
// written before they are ruled out.
std::optional<SeedResult> refusal(const Destination& destination, const FileId& source_id,
                                  const File& source, std::int64_t stride) {
  using Kind = seed_file_io::DestinationKind;
  seed_file_io::SharedFolder const& shared = destination.shared;
  // Another user's link in a shared folder: the kernel's protected_symlinks.
  if (shared.foreign_link) return refused(EACCES, SeedRule::foreign_link);
  // A deleted file's descriptor, another mount namespace's file: no name
  // here leads to it, and the one its link names is another file.
  if (destination.unnamed && destination.kind != Kind::folder &&
      destination.kind != Kind::not_regular)
    return refused(ENOENT, SeedRule::unnamed_file);
  if (destination.kind == Kind::folder) return failed(SeedOutcome::destination_unwritable, EISDIR);
  if (destination.kind == Kind::not_regular) return failed(SeedOutcome::destination_not_regular, 0);
  if (destination.kind == Kind::regular) {
    // In a shared folder: another user's file (protected_regular).
    if (shared.is_shared && shared.foreign_entry) return refused(EACCES, SeedRule::foreign_file);
    View const view = seen_as(source, source_id, stride, destination);
    if (view == View::the_source) return failed(SeedOutcome::same_file, 0);
    if (view == View::unreadable) return refused(EACCES, SeedRule::unreadable_view);
    // In a shared folder: a second name, which another user may have made
    // for a file they may read.
    if (shared.is_shared && shared.links > 1) return refused(EACCES, SeedRule::second_name);
  }
  // The rename would fail, and the named temporary could not be removed.
  if (destination.flags.immutable) return refused(EPERM, SeedRule::immutable_folder);
  if (destination.flags.append_only) return refused(EPERM, SeedRule::append_only_folder);
  if (destination.kind == Kind::regular) {
    if (int const error = seed_file_io::check_writable(destination))
      return failed(SeedOutcome::destination_unwritable, error);
  }
  return std::nullopt;
}

// The records into the temporary, and the temporary into the destination's place.
SeedResult write_and_replace(Sha512Hasher& hasher, const File& source, std::int64_t stride,
                             Temporary& temporary, const SeedMask& mask) {
  if (int const error = temporary.create()) return naming_failed(error);
  unsigned char buffer[seed_block_size];
  unsigned char record[seed_record_size];
  for (int k = 0; k < seed_block_count; ++k) {
    std::size_t got = 0;
    if (int const error = read_block(source, buffer, sizeof buffer, got))
      return failed(SeedOutcome::source_unreadable, error);
    // A short read (the source shrank) hashes zeros in place of the missing bytes.
    std::memset(buffer + got, 0, sizeof buffer - got);

    hasher.reset();
    hasher.update(buffer, sizeof buffer);
    hasher.finish();
    if (int const error = seed_file_io::skip(source, stride))
      return failed(SeedOutcome::source_unreadable, error);

    make_seed_record(hasher.state_words(), mask, static_cast<std::uint32_t>(k), record);
    if (int const error = temporary.write(record, sizeof record))
      return failed(SeedOutcome::destination_unwritable, error);
  }

  seed_file_io::Committed committed;
  if (int const error = temporary.commit(committed)) {
    return committed.acl_failed ? refused(error, SeedRule::acl_not_kept)
                                : failed(SeedOutcome::destination_unwritable, error);
  }
  if (int const error = temporary.name()) return naming_failed(error);
  std::uint64_t names_before = 0;
  bool const counted = seed_file_io::name_count(source, names_before) == 0;
  if (int const error = temporary.replace())
    return failed(SeedOutcome::destination_unwritable, error);
  // The last defence: the source, held open all along, lost its last name
  // in the rename, so the seed took its place by a way no check above saw.
  std::uint64_t names_after = 1;
  if (counted && names_before > 0 && seed_file_io::name_count(source, names_after) == 0 &&
      names_after == 0)
    return failed(SeedOutcome::same_file, 0);
  SeedResult written;
  // A storage that takes a chmod and ignores it (ntfs-3g without its
  // permissions) keeps the seed open to others: said, not hidden.
  if (committed.mode_found != committed.mode_given) written.mode_found = committed.mode_found;
  return written;
}

// All that follows the measurement of `size` bytes.
SeedResult build_measured(Sha512Hasher& hasher, const File& source, const FileId& source_id,
                          std::int64_t size, const char* destination_path, const SeedMask& mask) {
  std::int64_t const stride = seed_stride(size);
  // No file has the empty name, on any platform.
  if (*destination_path == '\0') return failed(SeedOutcome::destination_unwritable, ENOENT);
  Destination destination;
  if (int const error = seed_file_io::resolve_destination(destination_path, destination))
    return failed(SeedOutcome::destination_unwritable, error);
  if (std::optional<SeedResult> const refused = refusal(destination, source_id, source, stride))
    return *refused;
  Temporary temporary(destination, mask.tick);
  SeedResult result = write_and_replace(hasher, source, stride, temporary, mask);
  result.left_temporary = temporary.discard();
  return result;
}

}  // namespace

SeedResult build_seed_file(Sha512Hasher& hasher, const char* source_path,
                           const char* destination_path, const SeedMask& mask) {
  File source;
  seed_file_io::SourceKind kind = seed_file_io::SourceKind::regular;
  FileId source_id;
  if (int const error = seed_file_io::open_source(source_path, source, kind, source_id))
    return failed(SeedOutcome::source_unreadable, error);
  if (kind == seed_file_io::SourceKind::folder)
    return failed(SeedOutcome::source_unreadable, EISDIR);
  if (kind == seed_file_io::SourceKind::not_regular)
    return failed(SeedOutcome::source_not_regular, 0);

  // A size that cannot be measured stays -1, which is too small as well.
  std::int64_t size = -1;
  if (seed_file_io::measure(source, size) != 0 || size < seed_min_source_size) {
    SeedResult result = failed(SeedOutcome::source_too_small, 0);
    result.source_size = size;
    return result;
  }
  SeedResult result = build_measured(hasher, source, source_id, size, destination_path, mask);
  result.source_size = size;
  return result;
}
