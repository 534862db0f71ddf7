// The processor level: its names, the cap of QUORVANE_CPU, and installing a
// level for a test. ctest also runs these with QUORVANE_CPU set to a level
// and to a name it ignores (tests/raster/CMakeLists.txt).
#include "raster/blend/blend.h"
#include "raster/blend/routine_sets.h"
#include "raster/cpu/cpu.h"
#include "raster/cpu/cpu_testing.h"
#include "raster/resample/resample_helpers.h"
#include "raster/resample/resample_sets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace {

// What the raster core's start-up installed, read before any test installs
// a level: this file's initialisers run after the raster core's.
const TCpuLevel levelAtStart = CpuLevel();
const TBlendRow blendRowAtStart = BlendRow;
const TGatherRow gatherAtStart = ResampleHelpers().GatherRow;
const TInterpolate4 interpolateAtStart = ResampleHelpers().Interpolate4;

TEST(CpuLevel, NamesAreTakenInAnyCaseAndNothingElse) {
  for (TCpuLevel level : kCpuLevels) EXPECT_EQ(CpuLevelFromName(CpuLevelName(level)), level);
  EXPECT_EQ(CpuLevelFromName("plain"), TCpuLevel::Plain);
  EXPECT_EQ(CpuLevelFromName("SSE2"), TCpuLevel::SSE2);
  EXPECT_EQ(CpuLevelFromName("Avx2"), TCpuLevel::AVX2);
  EXPECT_EQ(CpuLevelFromName("avx512"), TCpuLevel::AVX512);
  for (const char* other :
       {"", "avx", "avx-2", "sse", "sse4.1", " avx2", "avx2 ", "avx5120", "none"})
    EXPECT_EQ(CpuLevelFromName(other), std::nullopt) << '"' << other << '"';
}

TEST(CpuLevel, LevelsRiseInTheirListedOrder) {
  EXPECT_EQ(kCpuLevels[0], TCpuLevel::Plain);
  EXPECT_TRUE(std::is_sorted(std::begin(kCpuLevels), std::end(kCpuLevels)));
}

// The environment lowers the detected level to the one it names, never
// raises it, and is ignored when it names none; the start-up installed the
// result in both tables.
TEST(CpuLevel, TheEnvironmentCapsTheDetectedLevel) {
  const char* text = std::getenv("QUORVANE_CPU");
  const std::optional<TCpuLevel> named = CpuLevelFromName(text != nullptr ? text : "");
  const TCpuLevel expected = named ? std::min(*named, DetectedCpuLevel()) : DetectedCpuLevel();
  EXPECT_EQ(AllowedCpuLevel(), expected) << "QUORVANE_CPU=" << (text != nullptr ? text : "(unset)");
  EXPECT_EQ(levelAtStart, expected);
  EXPECT_EQ(blendRowAtStart, BlendRoutineSet(expected).BlendRow);
  EXPECT_EQ(gatherAtStart, ResampleHelperSet(expected).GatherRow);
  EXPECT_EQ(interpolateAtStart, ResampleHelperSet(expected).Interpolate4);
}

// Every x86-64 processor runs the SSE2 level; a build without the SIMD
// files has only the plain one.
TEST(CpuLevel, DetectionFollowsTheProcessorTest) {
#if QUORVANE_VECTOR_SET
  EXPECT_GE(DetectedCpuLevel(), TCpuLevel::SSE2);
  EXPECT_TRUE(ProcessorHasMMX());
#else
  EXPECT_EQ(DetectedCpuLevel(), TCpuLevel::Plain);
#endif
}

TEST(CpuLevel, ATestInstallsAnyAllowedLevelAndNoOther) {
  for (TCpuLevel level : kCpuLevels) {
    const TCpuLevel before = CpuLevel();
    const bool installed = InstallCpuLevelForTesting(level);
    EXPECT_EQ(installed, level <= AllowedCpuLevel()) << CpuLevelName(level);
    const TCpuLevel now = installed ? level : before;
    EXPECT_EQ(CpuLevel(), now);
    EXPECT_STREQ(CpuLevelName(), CpuLevelName(now));
    EXPECT_EQ(UseMMXRoutines, now >= TCpuLevel::SSE2);
    EXPECT_EQ(BlendRow, BlendRoutineSet(now).BlendRow);
    EXPECT_EQ(ResampleHelpers().GatherRow, ResampleHelperSet(now).GatherRow);
  }
  ASSERT_TRUE(InstallCpuLevelForTesting(AllowedCpuLevel()));
}

}  // namespace
