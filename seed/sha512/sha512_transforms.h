// Every block transform of the hasher, listed once: the command line, the
// bench, the fuzz target and the tests go through this list. A new transform
// is its own file (in seed/sha512/CMakeLists.txt, and among the baseline's
// files in bench/CMakeLists.txt), a `Transform` value and a member in
// sha512.h, its choice and dispatch in sha512.cpp, and one entry here.
#pragma once

#include <cstring>

#include "seed/sha512/sha512.h"

struct Sha512TransformEntry {
  const char* name;                // as --transform and the bench's lines spell it
  Sha512Hasher::Transform choice;  // what the constructor is given to take it
  bool (*available)();             // whether this build holds it and the processor runs it
};

// The portable transform first: it is there on every build.
inline constexpr Sha512TransformEntry sha512_transforms[] = {
    {"portable", Sha512Hasher::Transform::portable, [] { return true; }},
    {"mmx", Sha512Hasher::Transform::mmx, &Sha512Hasher::mmx_available},
};

// The entry of that name, or null.
inline const Sha512TransformEntry* find_sha512_transform(const char* name) {
  for (Sha512TransformEntry const& entry : sha512_transforms)
    if (std::strcmp(entry.name, name) == 0) return &entry;
  return nullptr;
}

// The entry that `choice` selects, or null for `automatic`.
inline const Sha512TransformEntry* sha512_transform_of(Sha512Hasher::Transform choice) {
  for (Sha512TransformEntry const& entry : sha512_transforms)
    if (entry.choice == choice) return &entry;
  return nullptr;
}
