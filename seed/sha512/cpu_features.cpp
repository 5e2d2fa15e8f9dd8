#include "seed/sha512/cpu_features.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace {

#if defined(__i386__)
// A processor that cannot flip the ID flag (bit 21 of EFLAGS) has no CPUID.
bool has_cpuid() {
  unsigned long written, read_back;
  __asm__ volatile(
      "pushfl\n\t"
      "popl %0\n\t"
      "xorl $0x200000, %0\n\t"
      "movl %0, %1\n\t"
      "pushl %0\n\t"
      "popfl\n\t"
      "pushfl\n\t"
      "popl %0\n\t"
      : "=&r"(read_back), "=&r"(written)
      :
      : "cc");
  return read_back == written;
}
#elif defined(__x86_64__)
bool has_cpuid() { return true; }
#endif

}  // namespace

bool cpu_has_mmx() {
#if defined(__i386__) || defined(__x86_64__)
  if (!has_cpuid()) return false;
  unsigned eax, ebx, ecx, edx;
  __cpuid(0, eax, ebx, ecx, edx);
  if (eax == 0) return false;
  __cpuid(1, eax, ebx, ecx, edx);
  return (edx & 0x800000u) != 0;
#else
  return false;
#endif
}
