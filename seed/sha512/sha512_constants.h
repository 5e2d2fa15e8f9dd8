// The round constants and initial value that both transforms share.
#pragma once

#include <cstdint>

extern const std::uint64_t sha512_round_constants[80];
extern const std::uint64_t sha512_initial_value[8];
