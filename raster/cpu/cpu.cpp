#include "raster/cpu/cpu.h"

#include <cstdint>
#include <initializer_list>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace {

struct TProcessorFeatures {
  bool Standard[5] = {};  // by TProcessorFeature
  bool SSSE3 = false;
  bool SSE41 = false;
  bool AVX2 = false;
  bool AVX512BW = false;
};

#if defined(__i386__) || defined(__x86_64__)

struct TFeatureBit {
  bool Extended;
  uint32_t Mask;
};

constexpr TFeatureBit kFeatureBits[] = {
    {false, 0x00800000},  // pfMMX
    {false, 0x02000000},  // pfSSE
    {false, 0x04000000},  // pfSSE2
    {true, 0x80000000},   // pf3DNow
    {true, 0x40000000},   // pf3DNowExt
};

// On 32-bit x86 this flips the ID flag (bit 21 of the flags register) and
// reports 0 when it does not change; x86-64 always has the instruction.
bool CPUIDSupported() { return __get_cpuid_max(0, nullptr) != 0; }

uint32_t CPUIDRegister(uint32_t Function, int Register) {
  uint32_t r[4];
  __cpuid(Function, r[0], r[1], r[2], r[3]);
  return r[Register];
}

constexpr int kEAX = 0, kEDX = 3;

bool TestFeature(TProcessorFeature Feature) {
  if (!CPUIDSupported()) return false;
  if (((CPUIDRegister(1, kEAX) >> 8) & 0xF) < 5) return false;
  const TFeatureBit bit = kFeatureBits[Feature];
  if (!bit.Extended) return (CPUIDRegister(1, kEDX) & bit.Mask) != 0;
  if (CPUIDRegister(0x80000000u, kEAX) <= 0x80000000u) return false;
  return (CPUIDRegister(0x80000001u, kEDX) & bit.Mask) != 0;
}

TProcessorFeatures Examine() {
  TProcessorFeatures f;
  for (TProcessorFeature p : {pfMMX, pfSSE, pfSSE2, pf3DNow, pf3DNowExt}) f.Standard[p] = TestFeature(p);
  // The compiler's test must be initialised explicitly when it runs from a
  // static initialiser, as the blend table's installation does.
  __builtin_cpu_init();
  f.SSSE3 = __builtin_cpu_supports("ssse3");
  f.SSE41 = __builtin_cpu_supports("sse4.1");
  f.AVX2 = __builtin_cpu_supports("avx2");
  f.AVX512BW = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  return f;
}

#else

TProcessorFeatures Examine() { return {}; }

#endif

const TProcessorFeatures& Features() {
  static const TProcessorFeatures features = Examine();
  return features;
}

}  // namespace

bool HasProcessorFeature(TProcessorFeature Feature) { return Features().Standard[Feature]; }
bool ProcessorHasMMX() { return HasProcessorFeature(pfMMX); }
bool ProcessorHas3DNow() { return HasProcessorFeature(pf3DNow); }
bool ProcessorHasSSSE3() { return Features().SSSE3; }
bool ProcessorHasSSE41() { return Features().SSE41; }
bool ProcessorHasAVX2() { return Features().AVX2; }
bool ProcessorHasAVX512BW() { return Features().AVX512BW; }
