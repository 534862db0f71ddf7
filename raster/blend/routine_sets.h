#pragma once

// The routine sets as records of the table's slots, how each is built, and
// the one function that copies a set into the table. Internal to the raster
// core: the program reaches the routines only through the table of blend.h.
//
// A set is built by overriding, one level's file after the other: the plain
// file fills every slot, and each level up to the chosen one overrides the
// slots it provides (cpu.h lists what each level brings).

#include "raster/blend/blend.h"
#include "raster/cpu/cpu.h"

struct TBlendRoutineSet {
#define QUORVANE_SET_MEMBER(Type, Name) Type Name = nullptr;
  QUORVANE_BLEND_SLOTS(QUORVANE_SET_MEMBER)
#undef QUORVANE_SET_MEMBER
};

// In a file that defines, in a namespace "routines" of its own, routines
// named as the slots: points the slots of the set called Set at them, e.g.
// QUORVANE_MIX_SLOTS(QUORVANE_OVERRIDE_SLOT).
#define QUORVANE_OVERRIDE_SLOT(Type, Name) Set.Name = routines::Name;

// InstallPlainBlendRoutines in blend_plain.cpp, and one step per level
// above it in blend_<level>.cpp, e.g. InstallSSE2BlendRoutines in
// blend_sse2.cpp.
QUORVANE_DECLARE_LEVEL_STEPS(TBlendRoutineSet, BlendRoutines)

// The routines of Level, built in its steps.
TBlendRoutineSet BlendRoutineSet(TCpuLevel Level);

// Fills every slot and by-mode table from Set. UseMMX becomes UseMMXRoutines;
// WeightVectors is built when it is true and released when it is false.
void FillRoutineTable(const TBlendRoutineSet& Set, bool UseMMX);
