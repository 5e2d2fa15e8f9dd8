// The processor's feature report, asked once.
#pragma once

// True when CPUID exists and leaf 1 reports MMX (EDX bit 23).
bool cpu_has_mmx();
