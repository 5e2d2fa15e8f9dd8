// The processor's feature report. Each call asks the processor again;
// Sha512Hasher::mmx_available (seed/sha512.cpp) keeps the first answer.
#pragma once

// True when CPUID exists and leaf 1 reports MMX (EDX bit 23).
bool cpu_has_mmx();
