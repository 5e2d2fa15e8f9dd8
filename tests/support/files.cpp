/*
 * Reads and writes whole files in binary mode, builds offset-dependent test data, looks up
 * settings text and makes special files, reporting write and node failures through gtest without
 * stopping the test.
 */
#include "tests/support/files.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

#include <fstream>
#include <iterator>

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes read_bytes(const std::filesystem::path& path) {
  std::string const bytes = read_file(path);
  return Bytes(bytes.begin(), bytes.end());
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a late write error shows in the check below.
  out.close();
  if (!out) ADD_FAILURE() << "cannot write " << path.string();
}

void write_file(const std::filesystem::path& path, const Bytes& bytes) {
  write_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

unsigned char pattern_byte(std::uint64_t offset) {
  // The + 1 keeps offset 0 from giving a zero product: its byte is 0x9e ^ 0xcb = 0x55.
  std::uint64_t const x = (offset + 1) * 0x9e3779b97f4a7c15u;
  return static_cast<unsigned char>(x >> 56 ^ x >> 29);
}

std::string pattern(std::size_t size) {
  std::string out(size, '\0');
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>(pattern_byte(i));
  return out;
}

std::optional<std::string> ini_value(std::string_view text, std::string_view key) {
  while (!text.empty()) {
    std::size_t const end = text.find("\r\n");
    std::string_view const line = text.substr(0, end);
    // The size test comes first to keep the index in range; "key=" alone yields an empty string,
    // not none.
    if (line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == '=') {
      return std::string(line.substr(key.size() + 1));
    }
    // An unterminated last line must end the loop here, as npos + 2 would wrap to 1.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 2);
  }
  return std::nullopt;
}

#ifndef _WIN32
bool make_device_node(const std::filesystem::path& path) {
  // When mknod fails even for root, the FIFO is tried instead.
  if (geteuid() == 0 && mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) return true;
  if (mkfifo(path.c_str(), 0666) != 0) ADD_FAILURE() << "cannot make " << path.string();
  return false;
}
#endif
