// zav-seed: the seed builder and the hasher from a terminal.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "cli/read_ahead.h"
#include "seed/seed_file.h"

namespace {

constexpr int exit_failure = 1;
constexpr int exit_usage = 2;

const char usage_text[] =
    "usage: zav-seed build SOURCE DEST\n"
    "       zav-seed sha512 [--transform auto|portable|mmx] [FILE|-]...\n"
    "       zav-seed --help\n";

const char help_text[] =
    "\n"
    "build   writes a seed file DEST of 2496 bytes from SOURCE (at least 39936\n"
    "        bytes); DEST is replaced only when the new one is complete.\n"
    "sha512  prints the SHA-512 of each FILE (standard input for - or none)\n"
    "        as sha512sum does; --transform picks the block transform.\n";

int usage_error(const std::string& problem) {
  std::fprintf(stderr, "zav-seed: %s\n%s", problem.c_str(), usage_text);
  return exit_usage;
}

std::string reason(int error_number) {
  return error_number != 0 ? std::string(": ") + std::strerror(error_number) : std::string();
}

int run_build(const std::vector<std::string>& args) {
  if (args.size() != 2) return usage_error("build takes a source and a destination");
  const char* source = args[0].c_str();
  const char* destination = args[1].c_str();
  Sha512Hasher hasher;
  SeedResult const result = build_seed_file(hasher, source, destination, current_seed_mask());
  switch (result.outcome) {
    case SeedOutcome::written:
      return 0;
    case SeedOutcome::source_too_small:
      std::fprintf(
          stderr, "zav-seed: %s: %stoo small for a seed file (needs at least %lld bytes)\n", source,
          result.source_size < 0 ? "" : (std::to_string(result.source_size) + " bytes, ").c_str(),
          static_cast<long long>(seed_min_source_size));
      break;
    case SeedOutcome::source_not_regular:
      std::fprintf(
          stderr, "zav-seed: %s: not a regular file (a pipe, device or socket cannot be sampled)\n",
          source);
      break;
    case SeedOutcome::source_unreadable:
      std::fprintf(stderr, "zav-seed: cannot read %s%s\n", source,
                   reason(result.error_number).c_str());
      break;
    case SeedOutcome::destination_unwritable:
      std::fprintf(stderr, "zav-seed: cannot write %s%s\n", destination,
                   reason(result.error_number).c_str());
      break;
  }
  return exit_failure;
}

// sha512sum's form: a name holding a line break (or, where it is not the path
// separator, a backslash) is escaped and the line marked with a backslash.
#ifdef _WIN32
const char escaped_in_names[] = "\n";
#else
const char escaped_in_names[] = "\\\n";
#endif

void print_digest(const std::string& hex, const std::string& name) {
  bool const escape = name.find_first_of(escaped_in_names) != std::string::npos;
  std::string line = escape ? "\\" : "";
  line += hex;
  line += "  ";
  for (char c : name) {
    if (escape && std::strchr(escaped_in_names, c) != nullptr) {
      line += c == '\n' ? "\\n" : "\\\\";
    } else {
      line += c;
    }
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
}

// Streams the file through the hasher while the next chunk is being read;
// false on a read error, with errno set.
bool hash_stream(Sha512Hasher& hasher, std::FILE* stream) {
  hasher.reset();
  ReadAhead chunks(stream);
  for (;;) {
    std::vector<unsigned char> const& chunk = chunks.next();
    if (chunk.empty()) break;
    hasher.update(chunk.data(), static_cast<std::uint32_t>(chunk.size()));
  }
  if (chunks.error_number() != 0) {
    errno = chunks.error_number();
    return false;
  }
  hasher.finish();
  return true;
}

int run_sha512(const std::vector<std::string>& args) {
  Sha512Hasher::Transform choice = Sha512Hasher::Transform::automatic;
  std::vector<std::string> names;
  bool options_done = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string const& arg = args[i];
    if (options_done || arg == "-" || arg.compare(0, 1, "-") != 0) {
      names.push_back(arg);
    } else if (arg == "--") {
      options_done = true;
    } else if (arg == "--transform" || arg.compare(0, 12, "--transform=") == 0) {
      std::string value;
      if (arg == "--transform") {
        if (i + 1 == args.size()) return usage_error("--transform needs a value");
        value = args[++i];
      } else {
        value = arg.substr(12);
      }
      if (value == "auto") {
        choice = Sha512Hasher::Transform::automatic;
      } else if (value == "portable") {
        choice = Sha512Hasher::Transform::portable;
      } else if (value == "mmx") {
        choice = Sha512Hasher::Transform::mmx;
      } else {
        return usage_error("unknown transform '" + value + "'");
      }
    } else {
      return usage_error("unknown option '" + arg + "'");
    }
  }
  if (choice == Sha512Hasher::Transform::mmx && !Sha512Hasher::mmx_available()) {
    std::fprintf(stderr, "zav-seed: the MMX transform is not available here\n");
    return exit_failure;
  }
  if (names.empty()) names.push_back("-");

  Sha512Hasher hasher(choice);
  int status = 0;
  for (std::string const& name : names) {
    bool const is_stdin = name == "-";
    std::FILE* stream = is_stdin ? stdin : std::fopen(name.c_str(), "rb");
    if (stream == nullptr) {
      std::fprintf(stderr, "zav-seed: %s: %s\n", name.c_str(), std::strerror(errno));
      status = exit_failure;
      continue;
    }
    bool const ok = hash_stream(hasher, stream);
    int const error = errno;
    if (is_stdin) {
      std::clearerr(stdin);
    } else {
      std::fclose(stream);
    }
    if (!ok) {
      std::fprintf(stderr, "zav-seed: %s: %s\n", name.c_str(), std::strerror(error));
      status = exit_failure;
      continue;
    }
    print_digest(hasher.hex_digest(), name);
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "zav-seed: cannot write the digests%s\n", reason(errno).c_str());
    return exit_failure;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  // Bytes in and out exactly as they are, as on the host.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  if (argc < 2) return usage_error("no command given");
  std::string const command = argv[1];
  std::vector<std::string> const args(argv + 2, argv + argc);
  if (command == "--help" || command == "-h") {
    std::fputs(usage_text, stdout);
    std::fputs(help_text, stdout);
    return 0;
  }
  if (command == "build") return run_build(args);
  if (command == "sha512") return run_sha512(args);
  return usage_error("unknown command '" + command + "'");
}
