// The builder: measure and sample the source, write the records to a fresh
// temporary file beside the destination, then put it in the destination's place.
#include "seed/seed_builder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "seed/seed_file_io.h"

namespace {

SeedResult failed(SeedOutcome outcome, int error_number) { return {outcome, error_number}; }

// Closes the source on every way out.
class OpenSource {
 public:
  explicit OpenSource(seed_file_io::Handle handle) : handle_(handle) {}
  ~OpenSource() { seed_file_io::close_source(handle_); }
  OpenSource(const OpenSource&) = delete;
  OpenSource& operator=(const OpenSource&) = delete;
  seed_file_io::Handle handle() const { return handle_; }

 private:
  seed_file_io::Handle handle_;
};

// The temporary's name: its own, short, and no longer than the room that the
// path limit leaves in the destination's folder.
std::string temporary_name(std::size_t room, std::uint32_t value) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%08lx", static_cast<unsigned long>(value));
  std::string name = std::string(seed_file_io::temporary_prefix) + digits;
  name += seed_file_io::temporary_suffix;
  if (room >= name.size()) return name;
  // Near the limit: as many of the hex digits as fit.
  return std::string(digits,
                     room < seed_file_io::temporary_digits ? room : seed_file_io::temporary_digits);
}

std::uint32_t mixed(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352du;
  x ^= x >> 15;
  x *= 0x846ca68bu;
  return x ^ x >> 16;
}

// The records' file until it replaces the destination: unnamed where the
// system allows, so that a killed build leaves nothing; given a short name of
// its own only just before the rename. Removed on every other way out.
class Temporary {
 public:
  Temporary() = default;
  ~Temporary() {
    if (!placed_) seed_file_io::discard(file_, path_);
  }
  Temporary(const Temporary&) = delete;
  Temporary& operator=(const Temporary&) = delete;

  int create(const seed_file_io::Destination& destination, std::uint32_t salt) {
    salt_ = salt;
    int const error = seed_file_io::create_unnamed(destination, file_);
    if (error != seed_file_io::no_unnamed_files) return error;
    return take_name(destination, [this](const std::string& path) {
      return seed_file_io::create_new(path, file_);
    });
  }
  int write(const unsigned char* data, std::size_t size) {
    return seed_file_io::write(file_, data, size);
  }
  int commit(const seed_file_io::Destination& destination) {
    return seed_file_io::commit(file_, destination);
  }
  int replace(const seed_file_io::Destination& destination) {
    if (path_.empty()) {
      int const error = take_name(destination, [this](const std::string& path) {
        return seed_file_io::name_unnamed(file_, path);
      });
      if (error != 0) return error;
    }
    int const error = seed_file_io::replace(file_, path_, destination);
    file_ = seed_file_io::no_handle;  // closed either way
    placed_ = error == 0;
    return error;
  }

 private:
  // Tries names until `make` takes one that was free.
  template <typename Make>
  int take_name(const seed_file_io::Destination& destination, Make make) {
    std::size_t const limit = seed_file_io::path_limit();
    std::size_t const folder = destination.folder.size();
    if (folder >= limit) return ENAMETOOLONG;
    std::uint32_t const seed = salt_ ^ mixed(seed_file_io::process_number());
    // A short name has few spellings: try enough of them.
    for (std::uint32_t attempt = 0; attempt < 64; ++attempt) {
      std::string const path =
          destination.folder + temporary_name(limit - folder, mixed(seed + attempt));
      int const error = make(path);
      if (error == EEXIST) continue;
      if (error != 0) return error;
      path_ = path;
      return 0;
    }
    return EEXIST;
  }

  std::string path_;  // empty while unnamed
  seed_file_io::Handle file_ = seed_file_io::no_handle;
  std::uint32_t salt_ = 0;
  bool placed_ = false;
};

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
  std::int64_t const stride = seed_stride(size);

  seed_file_io::Destination destination;
  Temporary temporary;
  // No file has the empty name, on any platform.
  if (*destination_path == '\0') return failed(SeedOutcome::destination_unwritable, ENOENT);
  if (int const error = seed_file_io::resolve_destination(destination_path, destination))
    return failed(SeedOutcome::destination_unwritable, error);
  // Nothing is read or written before these are ruled out.
  if (destination.kind == seed_file_io::DestinationKind::not_regular)
    return failed(SeedOutcome::destination_not_regular, 0);
  if (destination.kind == seed_file_io::DestinationKind::regular && destination.id == source_id)
    return failed(SeedOutcome::same_file, 0);
  if (int const error = seed_file_io::check_writable(destination))
    return failed(SeedOutcome::destination_unwritable, error);
  if (int const error = temporary.create(destination, mask.tick))
    return failed(SeedOutcome::destination_unwritable, error);

  unsigned char buffer[seed_block_size];
  unsigned char record[seed_record_size];
  for (int k = 0; k < seed_block_count; ++k) {
    std::size_t got = 0;
    if (int const error = seed_file_io::read(source.handle(), buffer, sizeof buffer, got))
      return failed(SeedOutcome::source_unreadable, error);
    // A short read (the source shrank) hashes zeros in place of the missing bytes.
    std::memset(buffer + got, 0, sizeof buffer - got);

    hasher.reset();
    hasher.update(buffer, sizeof buffer);
    hasher.finish();
    seed_file_io::skip(source.handle(), stride);

    make_seed_record(hasher.state_words(), mask, static_cast<std::uint32_t>(k), record);
    if (int const error = temporary.write(record, sizeof record))
      return failed(SeedOutcome::destination_unwritable, error);
  }

  if (int const error = temporary.commit(destination))
    return failed(SeedOutcome::destination_unwritable, error);
  if (int const error = temporary.replace(destination))
    return failed(SeedOutcome::destination_unwritable, error);
  return {SeedOutcome::written, 0, size};
}
