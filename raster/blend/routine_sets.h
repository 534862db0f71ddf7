#pragma once

// The routine sets as records of the table's slots, how each is built, and
// the one function that copies a set into the table. Internal to the raster
// core: the program reaches the routines only through the table of blend.h.
//
// A set is built by overriding: the plain set starts empty and each plain
// file fills its slots; the "MMX set" starts from the plain set (keeping its
// ChannelProduct and ChannelDivide, which have no other form) and each vector
// file overrides what it provides.

#include "raster/blend/blend.h"

struct TBlendRoutineSet {
#define QUORVANE_SET_MEMBER(Type, Name) Type Name = nullptr;
  QUORVANE_BLEND_SLOTS(QUORVANE_SET_MEMBER)
#undef QUORVANE_SET_MEMBER
};

// In a file that defines, in a namespace "routines" of its own, routines
// named as the slots: points the slots of the set called Set at them, e.g.
// QUORVANE_MIX_SLOTS(QUORVANE_OVERRIDE_SLOT).
#define QUORVANE_OVERRIDE_SLOT(Type, Name) Set.Name = routines::Name;

// Each fills the slots of its own file.
void InstallPlainBlendRoutines(TBlendRoutineSet& Set);    // blend_plain.cpp
void InstallPlainMergeRoutines(TBlendRoutineSet& Set);    // merge_plain.cpp
void InstallPlainChannelRoutines(TBlendRoutineSet& Set);  // channel_plain.cpp

TBlendRoutineSet PlainRoutineSet();

#if QUORVANE_VECTOR_SET
void InstallSSE2BlendRoutines(TBlendRoutineSet& Set);     // blend_sse2.cpp
void InstallSSE2MergeRoutines(TBlendRoutineSet& Set);     // merge_sse2.cpp
void InstallSSE2ChannelRoutines(TBlendRoutineSet& Set);   // channel_sse2.cpp
void InstallAVX2RowRoutines(TBlendRoutineSet& Set);       // blend_avx2.cpp
void InstallAVX512RowRoutines(TBlendRoutineSet& Set);     // blend_avx512.cpp

// Width of the BlendRow and BlendRowMaster loops of the "MMX set"; every
// width gives the same results.
enum class TRowVectorWidth { w128, w256, w512 };

TBlendRoutineSet VectorRoutineSet(TRowVectorWidth Width);
// The widest row loop this processor can run.
TRowVectorWidth WidestRowVectorWidth();
#endif

// Fills every slot and by-mode table from Set. UseMMX becomes UseMMXRoutines;
// WeightVectors is built when it is true and released when it is false.
void FillRoutineTable(const TBlendRoutineSet& Set, bool UseMMX);
