// Throughput of both transforms on 16 KiB messages, without a benchmark
// library, so that the Windows build can be timed under Wine. Beside them it
// times the transforms of an earlier commit (when built with them) and, on
// the host, OpenSSL, libsodium and nettle; on x86 it probes the MMX
// operations and prints the MMX transform's bound. Every candidate runs in
// turn, round after round, and keeps its best round: the machine may be busy
// with other work, and alternating lets all see the same load.
//
//   sha512_speed [NAME...]   only the named candidates (all by default)
//
// Lines: "rate NAME MB/s", then with mmx timed "probe OP ...", "chain ...",
// "ports ...", "bound MB/s mmx MB/s = SHARE of it" (the chain's), "port bound
// ..." and "larger bound chain|ports ...".
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/mmx_probe.h"
#include "seed/sha512/sha512.h"
#include "seed/sha512/sha512_transforms.h"

#ifdef ZAV_BENCH_BASELINE
#include "bench/baseline_transforms.h"
#endif
#ifdef ZAV_BENCH_PEERS
#include <nettle/sha2.h>
#include <openssl/evp.h>
#include <sodium.h>
#endif

namespace {

constexpr std::size_t message_size = 16 * 1024;
using Hash = std::function<void(const unsigned char*, std::uint32_t)>;

struct Candidate {
  std::string name;
  Hash hash;
  double best = 0;
  bool mmx = false;  // today's MMX transform, whose bounds follow its rate
};

Hash ours(Sha512Hasher::Transform transform) {
  auto hasher = std::make_shared<Sha512Hasher>(transform);
  return [hasher](const unsigned char* data, std::uint32_t size) {
    hasher->reset();
    hasher->update(data, size);
    hasher->finish();
  };
}

std::vector<Candidate> all_candidates() {
  std::vector<Candidate> out;
  for (Sha512TransformEntry const& entry : sha512_transforms) {
    if (!entry.available()) continue;
    out.push_back(
        {entry.name, ours(entry.choice), 0, entry.choice == Sha512Hasher::Transform::mmx});
  }
#ifdef ZAV_BENCH_BASELINE
  std::string const at = std::string("@") + ZAV_BENCH_BASELINE;
  unsigned char const probe = 0;
  for (Sha512TransformEntry const& entry : sha512_transforms) {
    int const choice = static_cast<int>(entry.choice);
    if (!entry.available() || !baseline_sha512(choice, &probe, 1)) continue;
    out.push_back({entry.name + at, [choice](const unsigned char* d, std::uint32_t n) {
                     baseline_sha512(choice, d, n);
                   }});
  }
#endif
#ifdef ZAV_BENCH_PEERS
  // OpenSSL reads OPENSSL_ia32cap once, at start: the caller sets it to mask
  // the SIMD paths, and the row says which code ran.
  std::string const openssl = std::getenv("OPENSSL_ia32cap") ? "openssl-scalar" : "openssl";
  auto ctx = std::shared_ptr<EVP_MD_CTX>(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  out.push_back({openssl, [ctx](const unsigned char* d, std::uint32_t n) {
                   unsigned char digest[64];
                   unsigned int size = 0;
                   EVP_DigestInit_ex(ctx.get(), EVP_sha512(), nullptr);
                   EVP_DigestUpdate(ctx.get(), d, n);
                   EVP_DigestFinal_ex(ctx.get(), digest, &size);
                 }});
  if (sodium_init() >= 0)
    out.push_back({"libsodium", [](const unsigned char* d, std::uint32_t n) {
                     unsigned char digest[crypto_hash_sha512_BYTES];
                     crypto_hash_sha512(digest, d, n);
                   }});
  out.push_back({"nettle", [](const unsigned char* d, std::uint32_t n) {
                   sha512_ctx ctx;
                   unsigned char digest[SHA512_DIGEST_SIZE];
                   sha512_init(&ctx);
                   sha512_update(&ctx, n, d);
                   sha512_digest(&ctx, sizeof digest, digest);
                 }});
#endif
  return out;
}

void time_round(Candidate& c, const std::vector<unsigned char>& data) {
  int const messages = 12;
  auto const start = std::chrono::steady_clock::now();
  for (int m = 0; m < messages; ++m) c.hash(data.data(), static_cast<std::uint32_t>(data.size()));
  std::chrono::duration<double> const took = std::chrono::steady_clock::now() - start;
  double const rate = static_cast<double>(messages * data.size()) / took.count() / 1e6;
  if (rate > c.best) c.best = rate;
}

// The MMX transform's longest dependent chains, operation by operation, as
// seed/sha512/sha512_mmx.cpp orders them. A sum x + y with x the late operand runs
// pxor, psrld 1, paddd, psrld 31, psllq 32, paddd from x to the result.
// Round, e to the next e: Ch's pand and pxor, then three sums (hkw + Ch,
// + Σ1, + d); a to the next a is shorter: Maj's pand and por, two sums.
// Schedule, W[t-2] to W[t]: the word's trip through memory, σ1's three
// psrlq and three pxor, then one sum.
struct Chain {
  int pxor, pand, por, psrld, psllq, psrlq, paddd, store_load;
};
constexpr Chain e_chain{1 + 3, 1, 0, 2 * 3, 3, 0, 2 * 3, 0};
constexpr Chain a_chain{2, 1, 1, 2 * 2, 2, 0, 2 * 2, 0};
constexpr Chain schedule_chain{3 + 1, 0, 0, 2, 1, 3, 2, 1};

double chain_cycles(const Chain& c, const MmxProbe& p) {
  return c.pxor * p.pxor.latency_cycles + c.pand * p.pand.latency_cycles +
         c.por * p.por.latency_cycles + c.psrld * p.psrld.latency_cycles +
         c.psllq * p.psllq.latency_cycles + c.psrlq * p.psrlq.latency_cycles +
         c.paddd * p.paddd.latency_cycles + c.store_load * p.store_load.latency_cycles;
}

// The vector operations the pipes must start, as objdump counts them in
// seed/sha512/sha512_mmx.cpp's two loops: one round, and one schedule word. Loads,
// stores and the loops' integer steps go to other units and are left out.
struct Operations {
  int paddd, pxor, pand, por, movq, psrld, psllq, psrlq;
};
constexpr Operations round_operations{21, 19, 10, 2, 10, 14, 13, 6};
constexpr Operations schedule_operations{9, 11, 3, 0, 2, 6, 7, 6};

// The fewest cycles the pipes need for them: the shifts can only start at
// the shifts' rate, and every operation takes a place among the rest. Each
// kind's best rate stands for its pipes, since other work on the machine only
// ever lowers a measured rate.
double port_cycles(const Operations& o, const MmxProbe& p) {
  double const shift_rate = std::max({p.psrld.per_cycle, p.psllq.per_cycle, p.psrlq.per_cycle});
  double const any_rate = std::min(
      {p.paddd.per_cycle, p.pxor.per_cycle, p.pand.per_cycle, p.por.per_cycle, p.movq.per_cycle});
  int const shifts = o.psrld + o.psllq + o.psrlq;
  int const all = shifts + o.paddd + o.pxor + o.pand + o.por + o.movq;
  return std::max(shifts / shift_rate, all / any_rate);
}

void print_bound(double measured) {
  MmxProbe p{};
  if (!probe_mmx(p)) return;
  for (const MmxOpTiming* op :
       {&p.paddd, &p.psrld, &p.psllq, &p.psrlq, &p.pxor, &p.pand, &p.por, &p.movq, &p.store_load})
    std::printf("probe %-16s %5.2f cycles  %4.2f per cycle\n", op->name, op->latency_cycles,
                op->per_cycle);
  // 80 rounds, and two interleaved schedule chains of 32 words each.
  double const round = std::max(chain_cycles(e_chain, p), chain_cycles(a_chain, p));
  double const schedule = chain_cycles(schedule_chain, p);
  double const cycles = 80 * round + 32 * schedule;
  double const bound = 128 / (cycles * p.nanoseconds_per_cycle * 1e-9) / 1e6;
  std::printf("chain round %.1f cycles  schedule %.1f cycles  block %.0f cycles at %.2f GHz\n",
              round, schedule, cycles, 1 / p.nanoseconds_per_cycle);
  // 80 rounds and 64 schedule words.
  double const port_round = port_cycles(round_operations, p);
  double const port_word = port_cycles(schedule_operations, p);
  double const port_block = 80 * port_round + 64 * port_word;
  double const port_bound = 128 / (port_block * p.nanoseconds_per_cycle * 1e-9) / 1e6;
  std::printf("ports round %.1f cycles  schedule %.1f cycles  block %.0f cycles\n", port_round,
              2 * port_word, port_block);
  std::printf("bound %.1f MB/s  mmx %.1f MB/s = %.2f of it\n", bound, measured, measured / bound);
  std::printf("port bound %.1f MB/s  mmx %.1f MB/s = %.2f of it\n", port_bound, measured,
              measured / port_bound);
  double const larger = std::min(bound, port_bound);
  std::printf("larger bound %s %.1f MB/s  mmx %.1f MB/s = %.2f of it\n",
              port_bound < bound ? "ports" : "chain", larger, measured, measured / larger);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Candidate> candidates;
  for (Candidate& c : all_candidates()) {
    bool wanted = argc < 2;
    for (int i = 1; i < argc; ++i) wanted = wanted || c.name == argv[i];
    if (wanted) candidates.push_back(std::move(c));
  }
  std::vector<unsigned char> data(message_size);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 131 + 7);

  for (int round = 0; round < 200; ++round)
    for (Candidate& c : candidates) time_round(c, data);
  for (Candidate const& c : candidates)
    std::printf("rate %-20s %8.1f MB/s\n", c.name.c_str(), c.best);
  for (Candidate const& c : candidates)
    if (c.mmx) print_bound(c.best);
  return 0;
}
