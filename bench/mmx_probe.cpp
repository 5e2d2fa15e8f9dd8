/*
 * Measures MMX latency and throughput by timing small assembly loops and dividing by the length of
 * a processor cycle. probe_mmx first times a chain of integer adds to learn that length, then
 * passes it to timing for each operation. Chains make every operation wait for the last, which
 * shows latency; spreads use all eight registers, which shows how many start at once. Each MMX
 * loop ends with emms, because MMX shares its registers with x87 floating point, which could not
 * use them otherwise.
 */
#include "bench/mmx_probe.h"

#include <chrono>
#include <cstdint>

namespace {

constexpr int passes = 20000;

// Nanoseconds per loop pass: the best of several runs of `passes` passes.
template <class Run>
double nanoseconds_per_pass(Run run) {
  // Starts above any real timing, so the first attempt always replaces it.
  double best = 1e30;
  // Interruptions only lengthen a run, so the shortest of the 30 is the closest to the true cost.
  for (int attempt = 0; attempt < 30; ++attempt) {
    auto const start = std::chrono::steady_clock::now();
    run(passes);
    std::chrono::duration<double, std::nano> const took = std::chrono::steady_clock::now() - start;
    double const each = took.count() / passes;
    if (each < best) best = each;
  }
  return best;
}

// 64 copies of an instruction in one loop pass; the loop's own two
// instructions run beside them.
#define ZAV_X4(s) s s s s
// The argument is expanded before the outer macro is, so ZAV_X4 can be nested in itself: 4 times 4
// copies.
#define ZAV_X16(s) ZAV_X4(ZAV_X4(s))
#define ZAV_X64(s) ZAV_X4(ZAV_X16(s))

// Each add needs the sum from the one before, so 64 adds take 64 cycles however many the processor
// could start together. The operand n is read and written because the loop counts it down to zero;
// it must be at least 1, since the test comes after the first pass.
void integer_add_chain(int n) {
  unsigned value = 0;
  __asm__ volatile("1:\n\t" ZAV_X64("addl $1, %0\n\t") "decl %1\n\tjnz 1b"
                   : "+r"(value), "+r"(n)
                   :
                   : "cc");
}

#ifdef __MMX__
// A dependent chain through %mm0; %mm1 holds a second operand that never changes.
#define ZAV_MMX_CHAIN(function, instruction)                                          \
  void function(int n) {                                                              \
    __asm__ volatile("pxor %%mm0, %%mm0\n\tpcmpeqd %%mm1, %%mm1\n\t"                \
                     "1:\n\t" ZAV_X64(instruction "\n\t") "decl %0\n\tjnz 1b\n\t"   \
                     "emms"                                                          \
                     : "+r"(n)                                                       \
                     :                                                               \
                     : "cc", "mm0", "mm1"); \
  }
// Eight chains, each op reading its neighbour's value from the pass before,
// so that eight are ready at once: how many start per cycle.
#define ZAV_MMX_SPREAD(function, i0, i1, i2, i3, i4, i5, i6, i7)                                 \
  void function(int n) {                                                                         \
    __asm__ volatile("1:\n\t" ZAV_X16(i0 "\n\t" i1 "\n\t" i2 "\n\t" i3 "\n\t" i4 "\n\t" i5       \
                                         "\n\t" i6 "\n\t" i7 "\n\t") "decl %0\n\tjnz 1b\n\temms" \
                     : "+r"(n)                                                                   \
                     :                                                                           \
                     : "cc", "mm0", "mm1", "mm2", "mm3", "mm4", "mm5", "mm6", "mm7");            \
  }
// The destination is the last operand, so each operation reads a register just before the next one
// overwrites it. Only the eighth reads a value written in its own group, that of mm0.
#define ZAV_MMX_RING(function, op)                                                               \
  ZAV_MMX_SPREAD(function, op " %%mm1, %%mm0", op " %%mm2, %%mm1", op " %%mm3, %%mm2",           \
                 op " %%mm4, %%mm3", op " %%mm5, %%mm4", op " %%mm6, %%mm5", op " %%mm7, %%mm6", \
                 op " %%mm0, %%mm7")
// Shifts by a constant have no second register, so each register forms a chain of its own.
#define ZAV_MMX_SHIFTS(function, op)                                                           \
  ZAV_MMX_SPREAD(function, op " $1, %%mm0", op " $1, %%mm1", op " $1, %%mm2", op " $1, %%mm3", \
                 op " $1, %%mm4", op " $1, %%mm5", op " $1, %%mm6", op " $1, %%mm7")

ZAV_MMX_CHAIN(paddd_chain, "paddd %%mm0, %%mm0")
ZAV_MMX_CHAIN(psrld_chain, "psrld $1, %%mm0")
ZAV_MMX_CHAIN(psllq_chain, "psllq $1, %%mm0")
ZAV_MMX_CHAIN(psrlq_chain, "psrlq $1, %%mm0")
ZAV_MMX_CHAIN(pxor_chain, "pxor %%mm1, %%mm0")
ZAV_MMX_CHAIN(pand_chain, "pand %%mm1, %%mm0")
ZAV_MMX_CHAIN(por_chain, "por %%mm1, %%mm0")
// A copy there and back: two moves per pair.
ZAV_MMX_CHAIN(movq_chain, "movq %%mm0, %%mm1\n\tmovq %%mm1, %%mm0")

// The same trip through memory, 32 times a pass.
void store_load_chain(int n) {
  // The memory operand makes every store and load use this slot; a register could not stand in for
  // it.
  std::uint64_t slot = 0;
  __asm__ volatile(
      "pxor %%mm0, %%mm0\n\t"
      "1:\n\t" ZAV_X16("movq %%mm0, %1\n\tmovq %1, %%mm0\n\t"
                       "movq %%mm0, %1\n\tmovq %1, %%mm0\n\t") "decl %0\n\tjnz 1b\n\temms"
      : "+r"(n), "+m"(slot)
      :
      : "cc", "mm0");
}

ZAV_MMX_RING(paddd_spread, "paddd")
ZAV_MMX_SHIFTS(psrld_spread, "psrld")
ZAV_MMX_SHIFTS(psllq_spread, "psllq")
ZAV_MMX_SHIFTS(psrlq_spread, "psrlq")
ZAV_MMX_RING(pxor_spread, "pxor")
ZAV_MMX_RING(pand_spread, "pand")
ZAV_MMX_RING(por_spread, "por")
ZAV_MMX_RING(movq_spread, "movq")

MmxOpTiming timing(const char* name, double cycle, void (*chain)(int), double ops_per_pass,
                   void (*spread)(int)) {
  // If a pass of 64 operations takes 32 ns and a cycle 0.25 ns, each takes 0.5 ns, or 2 cycles.
  double const latency = nanoseconds_per_pass(chain) / ops_per_pass / cycle;
  // A spread pass holds 16 groups of 8, hence 128. At 16 ns a pass and 0.25 ns a cycle, each costs
  // 0.5 cycles, so 2 start per cycle.
  double const each = nanoseconds_per_pass(spread) / 128.0 / cycle;
  return {name, latency, 1.0 / each};
}
#endif

}  // namespace

bool probe_mmx(MmxProbe& out) {
#ifdef __MMX__
  // Must come first, since every later figure is divided by it. A pass of 16 ns gives 0.25 ns per
  // cycle.
  double const cycle = nanoseconds_per_pass(integer_add_chain) / 64.0;
  out.nanoseconds_per_cycle = cycle;
  out.paddd = timing("paddd", cycle, paddd_chain, 64, paddd_spread);
  out.psrld = timing("psrld", cycle, psrld_chain, 64, psrld_spread);
  out.psllq = timing("psllq", cycle, psllq_chain, 64, psllq_spread);
  out.psrlq = timing("psrlq", cycle, psrlq_chain, 64, psrlq_spread);
  out.pxor = timing("pxor", cycle, pxor_chain, 64, pxor_spread);
  out.pand = timing("pand", cycle, pand_chain, 64, pand_spread);
  out.por = timing("por", cycle, por_chain, 64, por_spread);
  // The chain's unit is a pair of moves, so 64 units make 128 operations.
  out.movq = timing("movq", cycle, movq_chain, 128, movq_spread);
  // Two trips per unit and 16 units make 32. The 0 marks throughput as not measured.
  out.store_load = {"movq store+load", nanoseconds_per_pass(store_load_chain) / 32 / cycle, 0};
  return true;
#else
  (void)out;
  // The caller's record is left untouched here, so it must not be read after false.
  return false;
#endif
}
