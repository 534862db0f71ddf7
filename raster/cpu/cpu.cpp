#include "raster/cpu/cpu.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <iterator>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace {

// The highest level whose files this build contains.
#if QUORVANE_VECTOR_SET
constexpr TCpuLevel kBuiltLevel = std::end(kCpuLevels)[-1];
#else
constexpr TCpuLevel kBuiltLevel = TCpuLevel::Plain;
#endif

struct TProcessorFeatures {
  bool Standard[5] = {};  // by TProcessorFeature
  TCpuLevel Level = TCpuLevel::Plain;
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

// Whether the processor runs every instruction of Level's files. The
// compiler's test also checks that the system saves the wide registers.
bool Runs(TCpuLevel Level, const TProcessorFeatures& F) {
  switch (Level) {
    case TCpuLevel::Plain: return true;
    case TCpuLevel::SSE2: return F.Standard[pfMMX] && F.Standard[pfSSE2];
    case TCpuLevel::AVX2:
      return __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("sse4.1") &&
             __builtin_cpu_supports("avx2");
    case TCpuLevel::AVX512:
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  }
  return false;
}

TProcessorFeatures Examine() {
  TProcessorFeatures f;
  for (TProcessorFeature p : {pfMMX, pfSSE, pfSSE2, pf3DNow, pf3DNowExt}) f.Standard[p] = TestFeature(p);
  // The compiler's test must be initialised explicitly when it runs from a
  // static initialiser, as the routine tables' installation does.
  __builtin_cpu_init();
  for (TCpuLevel level : kCpuLevels) {
    if (level > kBuiltLevel || !Runs(level, f)) break;
    f.Level = level;
  }
  return f;
}

#else

TProcessorFeatures Examine() { return {}; }

#endif

const TProcessorFeatures& Features() {
  static const TProcessorFeatures features = Examine();
  return features;
}

#define QUORVANE_CPU_LEVEL_NAME(Level, Name, ...) Name,
constexpr const char* kLevelNames[] = {"plain", QUORVANE_SIMD_LEVELS(QUORVANE_CPU_LEVEL_NAME)};
#undef QUORVANE_CPU_LEVEL_NAME

TCpuLevel& LevelInUse() {
  static TCpuLevel level = AllowedCpuLevel();
  return level;
}

}  // namespace

bool HasProcessorFeature(TProcessorFeature Feature) { return Features().Standard[Feature]; }
bool ProcessorHasMMX() { return HasProcessorFeature(pfMMX); }
bool ProcessorHas3DNow() { return HasProcessorFeature(pf3DNow); }

TCpuLevel DetectedCpuLevel() { return Features().Level; }

TCpuLevel AllowedCpuLevel() {
  static const TCpuLevel allowed = [] {
    const char* text = std::getenv("QUORVANE_CPU");
    const std::optional<TCpuLevel> cap = CpuLevelFromName(text != nullptr ? text : "");
    return cap ? std::min(*cap, DetectedCpuLevel()) : DetectedCpuLevel();
  }();
  return allowed;
}

TCpuLevel CpuLevel() { return LevelInUse(); }

const char* CpuLevelName(TCpuLevel Level) { return kLevelNames[int(Level)]; }
const char* CpuLevelName() { return CpuLevelName(CpuLevel()); }

std::optional<TCpuLevel> CpuLevelFromName(std::string_view Name) {
  auto same = [Name](std::string_view Known) {
    return std::equal(Name.begin(), Name.end(), Known.begin(), Known.end(), [](char A, char B) {
      return std::tolower(static_cast<unsigned char>(A)) == B;
    });
  };
  for (TCpuLevel level : kCpuLevels)
    if (same(CpuLevelName(level))) return level;
  return std::nullopt;
}

bool SetCpuLevel(TCpuLevel Level) {
  if (Level > AllowedCpuLevel()) return false;
  LevelInUse() = Level;
  return true;
}
