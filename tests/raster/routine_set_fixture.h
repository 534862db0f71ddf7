#pragma once

// Runs a test once per processor level, with that level's routines
// installed in every table, and puts the start-up level back afterwards.

#include "raster/cpu/cpu_testing.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

inline void PrintTo(TCpuLevel Level, std::ostream* Out) { *Out << CpuLevelName(Level); }

class RoutineSetTest : public ::testing::TestWithParam<TCpuLevel> {
protected:
  void SetUp() override {
    if (!InstallCpuLevelForTesting(GetParam()))
      GTEST_SKIP() << CpuLevelName(GetParam()) << " is not available in this build or processor";
  }
  void TearDown() override { InstallCpuLevelForTesting(AllowedCpuLevel()); }
  bool Mmx() const { return GetParam() != TCpuLevel::Plain; }
};

inline std::string SetNameOf(const ::testing::TestParamInfo<TCpuLevel>& Info) {
  return CpuLevelName(Info.param);
}

// The pixel routines are the same at every level from SSE2 up; only rows and
// resampling helpers differ.
#define INSTANTIATE_FOR_BOTH_SETS(Suite)                                                           \
  INSTANTIATE_TEST_SUITE_P(Sets, Suite, ::testing::Values(TCpuLevel::Plain, TCpuLevel::SSE2), \
                           SetNameOf)

#define INSTANTIATE_FOR_ALL_LEVELS(Suite) \
  INSTANTIATE_TEST_SUITE_P(Sets, Suite, ::testing::ValuesIn(kCpuLevels), SetNameOf)
