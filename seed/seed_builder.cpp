// The builder: measure and sample the source, write the records to a fresh
// temporary file beside the destination, then put it in the destination's place.
#include "seed/seed_builder.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "seed/seed_blocks.h"
#include "seed/seed_file_io.h"
#include "seed/seed_temporary.h"

namespace {

using seed_file_io::Destination;
using seed_file_io::File;

SeedResult failed(SeedOutcome outcome, int error_number) { return {outcome, error_number}; }

SeedResult refused(int error_number, SeedRule rule) {
  return {SeedOutcome::destination_unwritable, error_number, -1, rule};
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
  ~Temporary() {
    if (!placed_) seed_file_io::remove(destination_, path_, std::move(file_));
  }
  Temporary(const Temporary&) = delete;
  Temporary& operator=(const Temporary&) = delete;

  int create() {
    int const error = seed_file_io::create_unnamed(destination_, file_);
    if (error != EOPNOTSUPP) return error;
    return take_name([this](const std::string& path) {
      return seed_file_io::create_named(destination_, path, file_);
    });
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
  int commit() { return seed_file_io::commit(file_, destination_); }
  int replace() {
    if (path_.empty()) {
      int const error = take_name([this](const std::string& path) {
        return seed_file_io::name_unnamed(file_, destination_, path);
      });
      if (error != 0) return error;
    }
    int const error = seed_file_io::replace(std::move(file_), path_, destination_);
    placed_ = error == 0;
    return error;
  }
  SeedResult failure(int error) const {
    return failed(none_free_ ? SeedOutcome::no_temporary_name : SeedOutcome::destination_unwritable,
                  error);
  }

 private:
  int take_name(const std::function<int(const std::string& path)>& make) {
    TemporaryNames::Search const search = names_.take(make, path_);
    none_free_ = search.none_free;
    return search.error;
  }

  const Destination& destination_;
  TemporaryNames const names_;
  std::string path_;  // empty while unnamed
  File file_;
  bool none_free_ = false;  // every name tried was taken
  bool placed_ = false;
};

// Every refusal of a destination, in order, from what the platform found.
// Only the second view's check reads (both files), and only the write check
// opens the destination; nothing is written before they are ruled out.
// `written`: none.
SeedResult refusal(const Destination& destination, const seed_file_io::FileId& source_id,
                   const File& source, std::int64_t size, std::int64_t stride) {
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
    if (destination.id == source_id) return failed(SeedOutcome::same_file, 0);
    // The source through a second view: another device and inode.
    if (shows_the_source(source, size, stride, destination))
      return failed(SeedOutcome::same_file, 0);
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
  return {SeedOutcome::written, 0};
}

// All that follows the measurement of `size` bytes.
SeedResult build_measured(Sha512Hasher& hasher, const File& source,
                          const seed_file_io::FileId& source_id, std::int64_t size,
                          const char* destination_path, const SeedMask& mask) {
  std::int64_t const stride = seed_stride(size);
  // No file has the empty name, on any platform.
  if (*destination_path == '\0') return failed(SeedOutcome::destination_unwritable, ENOENT);
  Destination destination;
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
  File source;
  seed_file_io::SourceKind kind = seed_file_io::SourceKind::regular;
  seed_file_io::FileId source_id;
  if (int const error = seed_file_io::open_source(source_path, source, kind, source_id))
    return failed(SeedOutcome::source_unreadable, error);
  if (kind == seed_file_io::SourceKind::folder)
    return failed(SeedOutcome::source_unreadable, EISDIR);
  if (kind == seed_file_io::SourceKind::not_regular)
    return failed(SeedOutcome::source_not_regular, 0);

  // A size that cannot be measured stays -1, which is too small as well.
  std::int64_t size = -1;
  if (seed_file_io::measure(source, size) != 0 || size < seed_min_source_size)
    return {SeedOutcome::source_too_small, 0, size};
  SeedResult result = build_measured(hasher, source, source_id, size, destination_path, mask);
  result.source_size = size;
  return result;
}
