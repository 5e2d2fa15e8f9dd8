// What the processor at hand makes of the MMX operations the transform uses:
// the latency of each, and how many of a kind it starts per cycle. The cycle
// is a dependent chain of 32-bit integer adds, one cycle on every x86.
#pragma once

struct MmxOpTiming {
  const char* name;
  double latency_cycles;
  double per_cycle;  // independent operations started per cycle; 0 if not measured
};

struct MmxProbe {
  double nanoseconds_per_cycle;
  MmxOpTiming paddd, psrld, psllq, psrlq, pxor, pand, por, movq;
  // A word stored with movq and loaded back: the trip through memory that a
  // schedule word takes to the word after next.
  MmxOpTiming store_load;
};

// About a quarter of a second; false where the build has no MMX.
bool probe_mmx(MmxProbe& out);
