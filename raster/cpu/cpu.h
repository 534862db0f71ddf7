#pragma once

// The processor test. Built without SIMD compiler flags, so that it can run
// on any processor before a SIMD routine has been chosen. The processor is
// examined once, on the first question, and the answers are kept. Without
// CPUID (any non-x86 build) every feature reads false.

enum TProcessorFeature { pfMMX, pfSSE, pfSSE2, pf3DNow, pf3DNowExt };

bool HasProcessorFeature(TProcessorFeature Feature);
bool ProcessorHasMMX();
bool ProcessorHas3DNow();

// The extensions the wider routines need, as the compiler's own test reports
// them (it also checks that the system saves the wide registers): SSSE3 and
// SSE4.1 for the resampling helpers, AVX2 and AVX-512 F+BW for the row loops
// of the blend table.
bool ProcessorHasSSSE3();
bool ProcessorHasSSE41();
bool ProcessorHasAVX2();
bool ProcessorHasAVX512BW();
