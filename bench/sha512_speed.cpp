// Throughput of both transforms on 16 KiB messages, without a benchmark
// library, so that the Windows build can be timed under Wine.
#include <chrono>
#include <cstdio>
#include <vector>

#include "seed/sha512.h"

namespace {

double megabytes_per_second(Sha512Hasher::Transform transform) {
  std::vector<unsigned char> data(16 * 1024);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 131 + 7);
  Sha512Hasher hasher(transform);
  double best = 0;
  // Best of many short runs: the machine may be busy with other work.
  for (int round = 0; round < 40; ++round) {
    int const messages = 250;
    auto const start = std::chrono::steady_clock::now();
    for (int m = 0; m < messages; ++m) {
      hasher.reset();
      hasher.update(data.data(), static_cast<std::uint32_t>(data.size()));
      hasher.finish();
    }
    std::chrono::duration<double> const took = std::chrono::steady_clock::now() - start;
    double const rate = static_cast<double>(messages * data.size()) / took.count() / 1e6;
    if (rate > best) best = rate;
  }
  return best;
}

}  // namespace

int main() {
  double const portable = megabytes_per_second(Sha512Hasher::Transform::portable);
  std::printf("portable  %8.1f MB/s\n", portable);
  if (Sha512Hasher::mmx_available()) {
    double const mmx = megabytes_per_second(Sha512Hasher::Transform::mmx);
    std::printf("mmx       %8.1f MB/s\n", mmx);
    std::printf("mmx / portable  %.2f\n", mmx / portable);
  } else {
    std::printf("mmx       not available\n");
  }
  return 0;
}
