// SHA-512 of 16 KiB messages: the portable transform, the MMX transform and
// OpenSSL's, with their ratios printed at the end.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "seed/sha512.h"

namespace {

constexpr std::size_t message_size = 16 * 1024;

// The pattern is fixed, so every benchmark hashes the same input: 7, 138, then 269 cut to 13. As
// 131 is odd, all 256 byte values occur before it repeats.
std::vector<unsigned char> message() {
  std::vector<unsigned char> out(message_size);
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<unsigned char>(i * 131 + 7);
  return out;
}

void hash_with(benchmark::State& state, Sha512Hasher::Transform transform) {
  // A skipped run carries an error, so RatioReporter leaves it out and the ratios with BM_mmx are
  // not printed.
  if (transform == Sha512Hasher::Transform::mmx && !Sha512Hasher::mmx_available()) {
    state.SkipWithError("no MMX transform");
    return;
  }
  auto const data = message();
  // Built before the loop, so only reset, update and finish are timed.
  Sha512Hasher hasher(transform);
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the library's loop
    hasher.reset();
    hasher.update(data.data(), static_cast<std::uint32_t>(data.size()));
    hasher.finish();
    benchmark::DoNotOptimize(hasher.state_words()[0]);
  }
  // 1000 iterations count as 16,384,000 bytes; the library divides by the time to get the
  // bytes_per_second that RatioReporter reads.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

void BM_portable(benchmark::State& state) { hash_with(state, Sha512Hasher::Transform::portable); }
void BM_mmx(benchmark::State& state) { hash_with(state, Sha512Hasher::Transform::mmx); }

void BM_openssl(benchmark::State& state) {
  auto const data = message();
  unsigned char digest[64];
  unsigned int size = 0;
  // One context serves all iterations, since the init call starts it afresh; its allocation stays
  // out of the timing.
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the library's loop
    EVP_DigestInit_ex(ctx, EVP_sha512(), nullptr);
    EVP_DigestUpdate(ctx, data.data(), data.size());
    EVP_DigestFinal_ex(ctx, digest, &size);
    benchmark::DoNotOptimize(digest[0]);
  }
  EVP_MD_CTX_free(ctx);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

BENCHMARK(BM_portable)->Repetitions(10);
BENCHMARK(BM_mmx)->Repetitions(10);
BENCHMARK(BM_openssl)->Repetitions(10);

// Keeps each benchmark's best throughput over its repetitions for the
// ratios: the best run is the one least disturbed by other work.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (auto const& run : runs) {
      auto const it = run.counters.find("bytes_per_second");
      // The mean, median and other aggregates of the repetitions arrive as runs too; only
      // RT_Iteration marks a measured one.
      if (run.error_occurred || run.run_type != Run::RT_Iteration || it == run.counters.end())
        continue;
      // The function name comes without the repetitions suffix, so it matches the names main gives
      // to ratio.
      std::string const name = run.run_name.function_name;
      // A new name starts at 0, so its first rate is kept; of 400, 520 and 480, 520 stays.
      if (it->second > rates[name]) rates[name] = it->second;
    }
  }
  std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto const& r = reporter.rates;
  // Above 1 means a is faster: 600 against 400 MB/s prints 1.50. If either name has no rate, as
  // when filtered out, no line is printed.
  auto ratio = [&](const char* a, const char* b) {
    if (r.count(a) && r.count(b))
      std::printf("%-24s %.2f\n", (std::string(a) + " / " + b).c_str(), r.at(a) / r.at(b));
  };
  std::printf("\nbest runs (16 KiB messages):\n");
  for (auto const& entry : r)
    std::printf("%-24s %.0f MB/s\n", entry.first.c_str(), entry.second / 1e6);
  std::printf("ratios:\n");
  ratio("BM_portable", "BM_openssl");
  ratio("BM_mmx", "BM_openssl");
  ratio("BM_mmx", "BM_portable");
  benchmark::Shutdown();
  return 0;
}
