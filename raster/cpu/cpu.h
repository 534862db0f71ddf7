#pragma once

// The processor test and the instruction-set level that every SIMD choice of
// the raster core follows.
//
// Built without SIMD compiler flags, so that it can run on any processor
// before a SIMD routine has been chosen. Without CPUID (any non-x86 build)
// every feature reads false.
//
// The level is one of the list below, each including the ones before it.
// It is detected once, from the processor and from what this build contains
// (the plain level alone when it was built with QUORVANE_NO_SIMD or not for
// x86-64), and the environment variable QUORVANE_CPU, read once at the same
// moment, can lower it to a level it names (plain, sse2, avx2 or avx512, in
// any case) but never raise it; any other value is ignored. The raster
// core's start-up installs the routines of that level: InstallBlendRoutines
// (blend.h) first, then InstallResampleHelpers (resample_helpers.h).

#include <optional>
#include <string_view>

enum TProcessorFeature { pfMMX, pfSSE, pfSSE2, pf3DNow, pf3DNowExt };

bool HasProcessorFeature(TProcessorFeature Feature);
bool ProcessorHasMMX();
bool ProcessorHas3DNow();

// The levels above the plain one, lowest first: X(enumerator, name, ...),
// the arguments after the list's own passed on to X. A level has one file
// per subsystem, blend/blend_<name>.cpp and resample/resample_<name>.cpp,
// built with the level's compiler flags (quorvane_simd_level in
// raster/CMakeLists.txt).
//   SSE2:   the "MMX set" of the pixel routines and of the resampling
//           helpers, written with 128-bit vectors; the kernel passes.
//   AVX2:   256-bit row blends, alpha rows and nearest gathers; the kernel
//           passes with the SSE4.1 multiplications.
//   AVX512: 512-bit row blends, alpha rows and nearest gathers, and the
//           downward kernel pass (AVX-512 F and BW).
#define QUORVANE_SIMD_LEVELS(X, ...) \
  X(SSE2, "sse2", __VA_ARGS__)       \
  X(AVX2, "avx2", __VA_ARGS__)       \
  X(AVX512, "avx512", __VA_ARGS__)

#define QUORVANE_CPU_LEVEL_ENUMERATOR(Level, Name, ...) Level,
enum class TCpuLevel { Plain, QUORVANE_SIMD_LEVELS(QUORVANE_CPU_LEVEL_ENUMERATOR) };
constexpr TCpuLevel kCpuLevels[] = {
    TCpuLevel::Plain,
#define QUORVANE_CPU_LEVEL_ENTRY(Level, Name, ...) TCpuLevel::Level,
    QUORVANE_SIMD_LEVELS(QUORVANE_CPU_LEVEL_ENTRY)
#undef QUORVANE_CPU_LEVEL_ENTRY
};
#undef QUORVANE_CPU_LEVEL_ENUMERATOR

// The highest level this processor and this build can run.
TCpuLevel DetectedCpuLevel();
// DetectedCpuLevel lowered to the level QUORVANE_CPU names; what the
// start-up installs.
TCpuLevel AllowedCpuLevel();
// The level whose routines are installed.
TCpuLevel CpuLevel();

const char* CpuLevelName(TCpuLevel Level);
// The name of the level in use, e.g. "avx2".
const char* CpuLevelName();
// The level of a name as QUORVANE_CPU takes it; nothing for any other text.
std::optional<TCpuLevel> CpuLevelFromName(std::string_view Name);

// A subsystem builds the routine set of a level in steps, one per level:
// InstallPlain<What>(Set) fills every routine, and Install<Level><What>(Set)
// of each level up to the chosen one overrides the routines that level
// provides, lowest first. QUORVANE_DECLARE_LEVEL_STEPS(SetType, What)
// declares the steps; QUORVANE_TAKE_LEVEL_STEPS(Level, Set, What) takes them
// for Level. In a build without the SIMD files only the plain step exists.
#define QUORVANE_DECLARE_LEVEL_STEP(Level, Name, SetType, What) \
  void Install##Level##What(SetType& Set);
#define QUORVANE_DECLARE_LEVEL_STEPS(SetType, What) \
  void InstallPlain##What(SetType& Set);             \
  QUORVANE_SIMD_LEVELS(QUORVANE_DECLARE_LEVEL_STEP, SetType, What)

#if QUORVANE_VECTOR_SET
#define QUORVANE_TAKE_LEVEL_STEP(Step, Name, Level, Set, What) \
  if ((Level) >= TCpuLevel::Step) Install##Step##What(Set);
#define QUORVANE_TAKE_LEVEL_STEPS(Level, Set, What) \
  InstallPlain##What(Set);                           \
  QUORVANE_SIMD_LEVELS(QUORVANE_TAKE_LEVEL_STEP, Level, Set, What)
#else
#define QUORVANE_TAKE_LEVEL_STEPS(Level, Set, What) \
  InstallPlain##What(Set);                           \
  (void)(Level);
#endif

// Makes Level the level in use, for the next installation of the routine
// tables (the test hook of cpu_testing.h does both). False, changing
// nothing, above AllowedCpuLevel.
bool SetCpuLevel(TCpuLevel Level);
