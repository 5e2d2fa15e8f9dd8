// The hasher as it stood at an earlier commit, built beside today's under
// other names (bench/CMakeLists.txt), so that one run times both.
#pragma once

#include <cstdint>

// SHA-512 of `size` bytes through the earlier hasher's portable (mmx false)
// or MMX transform; false if that build has no MMX transform.
bool baseline_sha512(bool mmx, const unsigned char* data, std::uint32_t size);
