// A seed build costs the same for a 1 MiB and an 8 GiB source: it reads the
// 39 sampled blocks and nothing else.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "seed/seed_builder.h"
#include "seed/seed_mask.h"

namespace {

std::string folder;

// Bytes this process has read through read() and its kin so far.
long long bytes_read_so_far() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long long value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return -1;
}

// A source of `size` bytes: data at the start, a hole after, data at the end.
std::string make_source(const char* name, long long size) {
  std::string path = folder + "/" + name;
  int const fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<unsigned char> chunk(1 << 20);
  for (std::size_t i = 0; i < chunk.size(); ++i)
    chunk[i] = static_cast<unsigned char>(i * 7919 >> 3);
  if (fd < 0 || write(fd, chunk.data(), chunk.size()) < 0 || ftruncate(fd, size) != 0 ||
      pwrite(fd, chunk.data(), 4096, size - 4096) < 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
  close(fd);
  return path;
}

void build_from(benchmark::State& state, const std::string& source) {
  std::string const destination = folder + "/zav.sed";
  SeedMask const mask = current_seed_mask();
  Sha512Hasher hasher;
  long long const before = bytes_read_so_far();
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the library's loop
    SeedResult const result = build_seed_file(hasher, source.c_str(), destination.c_str(), mask);
    if (result.outcome != SeedOutcome::written) state.SkipWithError("build failed");
  }
  long long const after = bytes_read_so_far();
  state.counters["source_bytes_read"] = benchmark::Counter(static_cast<double>(after - before) /
                                                           static_cast<double>(state.iterations()));
}

std::map<std::string, std::string> sources;

void BM_build_1MiB(benchmark::State& state) { build_from(state, sources["1MiB"]); }
void BM_build_8GiB(benchmark::State& state) { build_from(state, sources["8GiB"]); }

BENCHMARK(BM_build_1MiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_build_8GiB)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  char pattern[] = "/tmp/zav-seed-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  folder = pattern;
  sources["1MiB"] = make_source("source-1MiB", 1LL << 20);
  sources["8GiB"] = make_source("source-8GiB", 8LL << 30);

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  for (auto const& entry : sources) unlink(entry.second.c_str());
  unlink((folder + "/zav.sed").c_str());
  rmdir(folder.c_str());
  return 0;
}
