// zav-seed: the seed builder and the hasher from a terminal.
#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "cli/arguments.h"
#include "cli/read_ahead.h"
#include "seed/seed_builder.h"
#include "seed/seed_mask.h"
#include "seed/sha512/sha512_transforms.h"

namespace {

constexpr int exit_failure = 1;
constexpr int exit_usage = 2;

// The transforms' names come from the hasher's list.
std::string usage_text() {
  std::string names = "auto";
  for (Sha512TransformEntry const& entry : sha512_transforms)
    names += std::string("|") + entry.name;
  return "usage: zav-seed build [--] SOURCE DEST\n"
         "       zav-seed sha512 [--transform " +
         names +
         "] [--] [FILE|-]...\n"
         "       zav-seed --help | --version\n";
}

// The sizes come from the builder's constants.
const char help_format[] =
    "\n"
    "build   writes a seed file DEST of %d bytes from SOURCE (a regular file\n"
    "        of at least %lld bytes); DEST is replaced only when the new one\n"
    "        is complete.\n"
    "sha512  prints the SHA-512 of each FILE (standard input for - or none)\n"
    "        as sha512sum does; --transform picks the block transform.\n"
    "\n"
    "-h, --help and --version count anywhere before --, which ends the options.\n"
    "Exit status: 0 done, 1 the work failed, 2 a mistake on the command line.\n";

const char version_text[] = "zav-seed " ZAV_VERSION "\n";

// What the command line asks for, or the one-line reason it asks for nothing.
struct CommandLine {
  enum class Action { help, version, build, sha512, mistake };
  Action action = Action::mistake;
  std::string mistake;
  Sha512Hasher::Transform transform = Sha512Hasher::Transform::automatic;
  std::vector<std::string> operands;
};

std::string reason(int error_number) {
  return error_number != 0 ? std::string(": ") + std::strerror(error_number) : std::string();
}

// The length of the printable character at `at`, 0 when it is none. A byte
// from 0x80 starts a character of the locale's encoding, as coreutils reads
// it: on POSIX the locale of the environment (in the C locale no such byte
// is printable, in UTF-8 not a C1 control); on Windows code page 932, whose
// characters all pass.
std::size_t printable_multibyte(const std::string& name, std::size_t at) {
#ifdef _WIN32
  (void)name;
  (void)at;
  return 1;
#else
  std::mbstate_t state{};
  wchar_t wide = 0;
  std::size_t const length = std::mbrtowc(&wide, name.data() + at, name.size() - at, &state);
  if (length == static_cast<std::size_t>(-1) || length == static_cast<std::size_t>(-2) ||
      length == 0 || !std::iswprint(static_cast<wint_t>(wide)))
    return 0;
  return length;
#endif
}

// Names in messages, quoted as coreutils quotes them, so that a message is
// one line and no byte of a name reaches the terminal as a control:
// 'a b', "it's", 'line'$'\n''break'. In `leading` place (before a colon that
// starts the message) a name that needs nothing, and holds no colon, stays bare.
std::string quoted(const std::string& name, bool leading = false) {
  auto const always_safe = [](unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           (c != 0 && c < 0x80 && std::strchr("%+,-./:]_@", c) != nullptr);
  };
  // Whether each byte belongs to a printable character; the others are escaped.
  std::vector<bool> printable(name.size(), false);
  for (std::size_t i = 0; i < name.size();) {
    auto const c = static_cast<unsigned char>(name[i]);
    std::size_t const length =
        c < 0x80 ? (c >= 0x20 && c != 0x7f ? 1 : 0) : printable_multibyte(name, i);
    std::fill_n(printable.begin() + static_cast<std::ptrdiff_t>(i), length, true);
    i += length == 0 ? 1 : length;
  }
  bool bare = !name.empty();
  bool double_quotable = true;  // means the same inside "" as it reads
  for (std::size_t i = 0; i < name.size(); ++i) {
    auto const c = static_cast<unsigned char>(name[i]);
    bool const plain = always_safe(c) || (c >= 0x80 && printable[i]);
    bool const safe =
        plain || ((c == '~' || c == '#') && i > 0) || ((c == '{' || c == '}') && name.size() > 1);
    // A colon would read as the end of the name, since ": " ends it.
    bare = bare && safe && c != ':';
    double_quotable = double_quotable && (plain || c == ' ' || c == '\'');
  }
  if (bare && leading) return name;
  if (double_quotable && name.find('\'') != std::string::npos) return '"' + name + '"';

  std::string out = "'";
  bool escaping = false;  // inside $'...'
  for (std::size_t i = 0; i < name.size(); ++i) {
    char const ch = name[i];
    auto const c = static_cast<unsigned char>(ch);
    if (!printable[i]) {
      if (!escaping) out += "'$'";
      escaping = true;
      static const char letters[] = "abtnvfr";  // \a is 7 ... \r is 13
      if (c >= 7 && c <= 13) {
        out += '\\';
        out += letters[c - 7];
      } else {
        char octal[5];
        std::snprintf(octal, sizeof octal, "\\%03o", c);
        out += octal;
      }
      continue;
    }
    if (escaping) out += "''";
    escaping = false;
    out += ch == '\'' ? "'\\''" : std::string(1, ch);
  }
  out += '\'';
  return out;
}

// What every failed write to stdout says; true when stdout took it all.
bool flushed_stdout() {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
  std::fprintf(stderr, "zav-seed: write error%s\n", reason(errno).c_str());
  return false;
}

CommandLine mistake(std::string what) {
  CommandLine line;
  line.mistake = std::move(what);
  return line;
}

bool is_option(const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; }

// Sets the transform from its name; false for a name it does not know.
bool pick_transform(const std::string& name, Sha512Hasher::Transform& transform) {
  if (name == "auto") {
    transform = Sha512Hasher::Transform::automatic;
    return true;
  }
  Sha512TransformEntry const* entry = find_sha512_transform(name.c_str());
  if (entry == nullptr) return false;
  transform = entry->choice;
  return true;
}

CommandLine parse_command_line(const std::vector<std::string>& args) {
  // Help and version win over any mistake, wherever they stand before "--",
  // so that a user who is lost can always ask.
  for (std::string const& arg : args) {
    if (arg == "--") break;
    if (arg == "-h" || arg == "--help" || arg == "--version") {
      CommandLine line;
      line.action = arg == "--version" ? CommandLine::Action::version : CommandLine::Action::help;
      return line;
    }
  }
  if (args.empty()) return mistake("no command given");
  std::string const& command = args[0];
  CommandLine line;
  if (command == "build") {
    line.action = CommandLine::Action::build;
  } else if (command == "sha512") {
    line.action = CommandLine::Action::sha512;
  } else if (is_option(command)) {
    return mistake("unknown option " + quoted(command) + " (a command comes first)");
  } else {
    return mistake("unknown command " + quoted(command));
  }

  bool options_done = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    std::string const& arg = args[i];
    if (options_done || !is_option(arg)) {
      line.operands.push_back(arg);
    } else if (arg == "--") {
      options_done = true;
    } else if (line.action == CommandLine::Action::sha512 && arg == "--transform") {
      if (i + 1 == args.size()) return mistake("--transform needs a value");
      ++i;
      if (!pick_transform(args[i], line.transform)) {
        return mistake("unknown transform " + quoted(args[i]));
      }
    } else if (line.action == CommandLine::Action::sha512 && arg.rfind("--transform=", 0) == 0) {
      std::string const name = arg.substr(std::strlen("--transform="));
      if (!pick_transform(name, line.transform))
        return mistake("unknown transform " + quoted(name));
    } else {
      return mistake("unknown option " + quoted(arg) + " for " + command);
    }
  }
  if (line.action == CommandLine::Action::build && line.operands.size() != 2) {
    return mistake("build takes a source and a destination");
  }
  return line;
}

// A refusal by the builder's own rule, where no call failed, is told by
// that rule: its errno alone would read as a plain permission problem.
const char* rule_text(SeedRule rule) {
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
  return "";
}

int run_build(const std::vector<std::string>& operands) {
  std::string const& source = operands[0];
  std::string const& destination = operands[1];
  Sha512Hasher hasher;
  SeedResult const result =
      build_seed_file(hasher, source.c_str(), destination.c_str(), current_seed_mask());
  std::string line;
  switch (result.outcome) {
    case SeedOutcome::written:
      if (result.mode_found >= 0) {
        char mode[24];
        std::snprintf(mode, sizeof mode, "%04llo",
                      static_cast<unsigned long long>(result.mode_found));
        std::fprintf(stderr,
                     "zav-seed: warning: %s has mode %s: its storage does not keep the mode it "
                     "was given\n",
                     quoted(destination, true).c_str(), mode);
      }
      return 0;
    case SeedOutcome::source_too_small:
      line = quoted(source, true) + ": ";
      // The size found only when it could be measured.
      if (result.source_size >= 0) line += std::to_string(result.source_size) + " bytes, ";
      line += "too small for a seed file (needs at least " + std::to_string(seed_min_source_size) +
              " bytes)";
      break;
    case SeedOutcome::source_not_regular:
      line = quoted(source, true) +
             ": not a regular file (a pipe, device or socket cannot be sampled)";
      break;
    case SeedOutcome::source_unreadable:
      line = "cannot read " + quoted(source) + reason(result.error_number);
      break;
    case SeedOutcome::destination_unwritable:
      line = "cannot write " + quoted(destination) +
             (result.rule != SeedRule::none ? ": " + std::string(rule_text(result.rule))
                                            : reason(result.error_number));
      break;
    case SeedOutcome::no_temporary_name:
      line = "cannot write " + quoted(destination) + ": no name was free for the temporary file";
      break;
    case SeedOutcome::destination_not_regular:
      line = quoted(destination, true) + ": not a regular file";
      break;
    case SeedOutcome::same_file:
      line = quoted(source) + " and " + quoted(destination) + " are the same file";
      break;
  }
  if (!result.left_temporary.empty())
    line += "; an empty temporary file " + quoted(result.left_temporary) + " is left beside it";
  std::fprintf(stderr, "zav-seed: %s\n", line.c_str());
  return exit_failure;
}

// sha512sum's form: a name holding a line feed, a carriage return (or, where
// it is not the path separator, a backslash) is escaped and the line marked
// with a backslash.
#ifdef _WIN32
const char escaped_in_names[] = "\n\r";
#else
const char escaped_in_names[] = "\\\n\r";
#endif

void print_digest(const std::string& hex, const std::string& name) {
  bool const escape = name.find_first_of(escaped_in_names) != std::string::npos;
  std::string line = escape ? "\\" : "";
  line += hex;
  line += "  ";
  for (char c : name) {
    if (escape && std::strchr(escaped_in_names, c) != nullptr) {
      line += c == '\n' ? "\\n" : c == '\r' ? "\\r" : "\\\\";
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

int run_sha512(Sha512Hasher::Transform choice, std::vector<std::string> names) {
  Sha512TransformEntry const* entry = sha512_transform_of(choice);
  if (entry != nullptr && !entry->available()) {
    std::fprintf(stderr, "zav-seed: the %s transform is not available here\n", entry->name);
    return exit_failure;
  }
  if (names.empty()) names.push_back("-");

  Sha512Hasher hasher(choice);
  int status = 0;
  for (std::string const& name : names) {
    bool const is_stdin = name == "-";
    std::FILE* stream = is_stdin ? stdin : std::fopen(name.c_str(), "rb");
    if (stream == nullptr) {
      std::fprintf(stderr, "zav-seed: %s: %s\n", quoted(name, true).c_str(), std::strerror(errno));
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
      std::fprintf(stderr, "zav-seed: %s: %s\n", quoted(name, true).c_str(), std::strerror(error));
      status = exit_failure;
      continue;
    }
    print_digest(hasher.hex_digest(), name);
  }
  return flushed_stdout() ? status : exit_failure;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef SIGXFSZ
  // A file-size limit fails the write (EFBIG) and so the build, with its
  // message, rather than kill the process before it can remove its temporary.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
#ifndef _WIN32
  // Names are quoted by the characters of the user's locale, as coreutils does.
  std::setlocale(LC_CTYPE, "");
#endif
#ifdef _WIN32
  // Bytes in and out exactly as they are, as on the host.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  Arguments const arguments = command_arguments(argc, argv);
  CommandLine line = parse_command_line(arguments.words);
  // Help and version still win; a word that names no file exactly stops the rest.
  if (!arguments.refusal.empty() && line.action != CommandLine::Action::help &&
      line.action != CommandLine::Action::version)
    line = mistake(arguments.refusal);
  switch (line.action) {
    case CommandLine::Action::help:
      std::fputs(usage_text().c_str(), stdout);
      std::printf(help_format, seed_file_size, static_cast<long long>(seed_min_source_size));
      return flushed_stdout() ? 0 : exit_failure;
    case CommandLine::Action::version:
      std::fputs(version_text, stdout);
      return flushed_stdout() ? 0 : exit_failure;
    case CommandLine::Action::build:
      return run_build(line.operands);
    case CommandLine::Action::sha512:
      return run_sha512(line.transform, line.operands);
    case CommandLine::Action::mistake:
      break;
  }
  // One line of why and one of where to look; the usage would bury the reason.
  std::fprintf(stderr, "zav-seed: %s\nTry 'zav-seed --help'.\n", line.mistake.c_str());
  return exit_usage;
}
