/*
 * Puts one chosen routine set into the blend table for tests, and names each set for test output.
 * Each install call first reinstalls the set of the processor level, so any return, true or false,
 * starts from that table; a false return leaves the processor level's own set in place.
 */
#include "raster/blend/blend_testing.h"

#include "raster/cpu/cpu.h"
#include "raster/blend/routine_sets.h"

bool InstallRoutineSetForTesting(TRoutineSetUnderTest Set) {
  InstallBlendRoutines();
  if (Set == TRoutineSetUnderTest::Plain) {
    FillRoutineTable(PlainRoutineSet(), false);
    return true;
  }
#if QUORVANE_VECTOR_SET
  TRowVectorWidth width = TRowVectorWidth::w128;
  if (Set == TRoutineSetUnderTest::Vector256) {
    if (!ProcessorHasAVX2()) return false;
    width = TRowVectorWidth::w256;
  } else if (Set == TRoutineSetUnderTest::Vector512) {
    if (!ProcessorHasAVX512BW()) return false;
    width = TRowVectorWidth::w512;
  }
  // The vector widths all pass this check as well; Vector128 meets only this one.
  if (!ProcessorHasMMX()) return false;
  FillRoutineTable(VectorRoutineSet(width), true);
  return true;
#else
  // Builds without the vector set offer only the plain set.
  return false;
#endif
}

const char* RoutineSetName(TRoutineSetUnderTest Set) {
  switch (Set) {
    case TRoutineSetUnderTest::Plain: return "Plain";
    case TRoutineSetUnderTest::Vector128: return "Vector128";
    case TRoutineSetUnderTest::Vector256: return "Vector256";
    case TRoutineSetUnderTest::Vector512: return "Vector512";
  }
  // Reached only for a value outside the four enumerators.
  return "?";
}
