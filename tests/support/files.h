// Whole files for the tests: read and written in one call, byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using Bytes = std::vector<unsigned char>;

// The whole file; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);
Bytes read_bytes(const std::filesystem::path& path);
// Creates or truncates the file; a failed write fails the test.
void write_file(const std::filesystem::path& path, std::string_view bytes);
void write_file(const std::filesystem::path& path, const Bytes& bytes);

// Bytes that depend on their offset, so that every block of a source has a
// digest of its own and a block read from the wrong place shows.
unsigned char pattern_byte(std::uint64_t offset);
std::string pattern(std::size_t size);

// The value of the first "key=" line of a settings file's text, as the
// program writes its one section (CRLF lines, no blanks); none without one.
std::optional<std::string> ini_value(std::string_view text, std::string_view key);

#ifndef _WIN32
// A device for a test to aim at, made in the test's own folder: a character
// device with /dev/null's numbers as root, a FIFO otherwise. The machine's
// own devices are never a build's target. True when it is a device.
bool make_device_node(const std::filesystem::path& path);
#endif
