// Compiled against the earlier commit's headers, with its names mapped to
// others (bench/CMakeLists.txt), so "sha512.h" here is that commit's.
#include "bench/baseline_transforms.h"

#include "sha512.h"

// The earlier enum has the values of today's for the transforms it knows.
bool baseline_sha512(int choice, const unsigned char* data, std::uint32_t size) {
  static Sha512Hasher portable(Sha512Hasher::Transform::portable);
  static Sha512Hasher with_mmx(Sha512Hasher::Transform::mmx);
  bool const mmx = choice == static_cast<int>(Sha512Hasher::Transform::mmx);
  if (!mmx && choice != static_cast<int>(Sha512Hasher::Transform::portable)) return false;
  if (mmx && !Sha512Hasher::mmx_available()) return false;
  Sha512Hasher& hasher = mmx ? with_mmx : portable;
  hasher.reset();
  hasher.update(data, size);
  hasher.finish();
  return true;
}
