// The hasher as it stood at an earlier commit, built beside today's under
// other names (bench/CMakeLists.txt), so that one run times both.
#pragma once

#include <cstdint>

// SHA-512 of `size` bytes through the earlier hasher's transform that today's
// Sha512Hasher::Transform value `choice` names; false if that build or this
// processor has no such transform.
bool baseline_sha512(int choice, const unsigned char* data, std::uint32_t size);
