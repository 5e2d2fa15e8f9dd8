// The builder: measure and sample the source, write the records to a fresh
// temporary file beside the destination, then put it in the destination's place.
#include "seed/seed_builder.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "seed/seed_blocks.h"
#include "seed/seed_file_io.h"

namespace {

SeedResult failed(SeedOutcome outcome, int error_number) { return {outcome, error_number}; }

// The records' file until it replaces the destination: unnamed where the
// system allows, so that a killed build leaves nothing; given a short name of
// its own only just before the rename. Removed on every other way out.
class Temporary {
 public:
  Temporary(const seed_file_io::Destination& destination, std::uint32_t salt)
      : destination_(destination),
        names_(destination.folder, seed_file_io::path_limit(), salt,
               seed_file_io::process_number()) {}
  ~Temporary() {
    if (file_ != seed_file_io::no_handle) seed_file_io::close(file_);
    if (!placed_ && !path_.empty()) seed_file_io::remove(destination_, path_);
  }
  Temporary(const Temporary&) = delete;
  Temporary& operator=(const Temporary&) = delete;

  int create() { return seed_file_io::create_temporary(destination_, names_, file_, path_); }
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
  int commit() { return seed_file_io::commit(file_, destination_); }
  // Only the search for a name ends in EEXIST while the file has none.
  SeedResult failure(int error) const {
    return failed(error == EEXIST && path_.empty() ? SeedOutcome::no_temporary_name
                                                   : SeedOutcome::destination_unwritable,
                  error);
  }
  int replace() {
    int const error = seed_file_io::replace(file_, names_, path_, destination_);
    file_ = seed_file_io::no_handle;  // closed either way
    placed_ = error == 0;
    return error;
  }

 private:
  const seed_file_io::Destination& destination_;
  TemporaryNames const names_;
  std::string path_;  // empty while unnamed
  seed_file_io::Handle file_ = seed_file_io::no_handle;
  bool placed_ = false;
};

// Closes the destination's folder on every way out.
class ResolvedDestination {
 public:
  ResolvedDestination() = default;
  ~ResolvedDestination() { seed_file_io::release(destination_); }
  ResolvedDestination(const ResolvedDestination&) = delete;
  ResolvedDestination& operator=(const ResolvedDestination&) = delete;
  seed_file_io::Destination& get() { return destination_; }

 private:
  seed_file_io::Destination destination_;
};

SeedResult refused(int error_number, SeedRule rule) {
  return {SeedOutcome::destination_unwritable, error_number, -1, rule};
}

// Every refusal of a destination, in order, from what the platform found.
// Only the second view's check reads (both files), and only the write check
// opens the destination; nothing is written before they are ruled out.
// `written`: none.
SeedResult refusal(const seed_file_io::Destination& destination,
                   const seed_file_io::FileId& source_id, seed_file_io::Handle source,
                   std::int64_t size, std::int64_t stride) {
  using Kind = seed_file_io::DestinationKind;
  // Another user's link in a shared folder: the kernel's protected_symlinks.
  if (destination.foreign_link) return refused(EACCES, SeedRule::foreign_link);
  // A deleted file's descriptor, another mount namespace's file: no name
  // here leads to it, and the one its link names is another file.
  if (destination.unnamed && destination.kind != Kind::folder &&
      destination.kind != Kind::not_regular)
    return refused(ENOENT, SeedRule::unnamed_file);
  if (destination.kind == Kind::folder) return failed(SeedOutcome::destination_unwritable, EISDIR);
  if (destination.kind == Kind::not_regular) return failed(SeedOutcome::destination_not_regular, 0);
  if (destination.kind == Kind::regular) {
    // In a shared folder: another user's file (protected_regular).
    if (destination.shared_folder && destination.foreign_entry)
      return refused(EACCES, SeedRule::foreign_file);
    if (destination.id == source_id) return failed(SeedOutcome::same_file, 0);
    // The source through a second view: another device and inode.
    if (shows_the_source(source, size, stride, destination))
      return failed(SeedOutcome::same_file, 0);
    // In a shared folder: a second name, which another user may have made
    // for a file they may read.
    if (destination.shared_folder && destination.links > 1)
      return refused(EACCES, SeedRule::second_name);
  }
  // The rename would fail, and the named temporary could not be removed.
  if (destination.folder_immutable) return refused(EPERM, SeedRule::immutable_folder);
  if (destination.folder_append_only) return refused(EPERM, SeedRule::append_only_folder);
  if (destination.kind == Kind::regular) {
    if (int const error = seed_file_io::check_writable(destination))
      return failed(SeedOutcome::destination_unwritable, error);
  }
  return {SeedOutcome::written, 0};
}

// All that follows the measurement of `size` bytes.
SeedResult build_measured(Sha512Hasher& hasher, seed_file_io::Handle source,
                          const seed_file_io::FileId& source_id, std::int64_t size,
                          const char* destination_path, const SeedMask& mask) {
  std::int64_t const stride = seed_stride(size);
  // No file has the empty name, on any platform.
  if (*destination_path == '\0') return failed(SeedOutcome::destination_unwritable, ENOENT);
  ResolvedDestination resolved;
  seed_file_io::Destination& destination = resolved.get();
  if (int const error = seed_file_io::resolve_destination(destination_path, destination))
    return failed(SeedOutcome::destination_unwritable, error);
  SeedResult const refused = refusal(destination, source_id, source, size, stride);
  if (refused.outcome != SeedOutcome::written) return refused;
  Temporary temporary(destination, mask.tick);
  if (int const error = temporary.create()) return temporary.failure(error);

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

  if (int const error = temporary.commit())
    return failed(SeedOutcome::destination_unwritable, error);
  if (int const error = temporary.replace()) return temporary.failure(error);
  return {SeedOutcome::written, 0};
}

}  // namespace

SeedResult build_seed_file(Sha512Hasher& hasher, const char* source_path,
                           const char* destination_path, const SeedMask& mask) {
  seed_file_io::Handle handle = seed_file_io::no_handle;
  seed_file_io::SourceKind kind = seed_file_io::SourceKind::regular;
  seed_file_io::FileId source_id;
  if (int const error = seed_file_io::open_source(source_path, handle, kind, source_id))
    return failed(SeedOutcome::source_unreadable, error);
  if (kind == seed_file_io::SourceKind::folder)
    return failed(SeedOutcome::source_unreadable, EISDIR);
  if (kind == seed_file_io::SourceKind::not_regular)
    return failed(SeedOutcome::source_not_regular, 0);
  OpenSource const source(handle);

  // A size that cannot be measured stays -1, which is too small as well.
  std::int64_t size = -1;
  if (seed_file_io::measure(source.handle(), size) != 0 || size < seed_min_source_size)
    return {SeedOutcome::source_too_small, 0, size};
  SeedResult result =
      build_measured(hasher, source.handle(), source_id, size, destination_path, mask);
  result.source_size = size;
  return result;
}
