#pragma once

// The pixel routine table.
//
// Every pixel routine exists in two sets: the "MMX set" (here written with
// SSE2 and wider vectors, reproducing the MMX arithmetic bit for bit) and the
// plain set (32-bit integer arithmetic, two bytes per multiplication). The
// sets round differently, and some plain routines write alpha 0 where the
// MMX ones mix it, so results are not interchangeable: the processor level
// alone decides which set runs (cpu.h). The plain level gets the plain set;
// every level from SSE2 up gets the "MMX set", whose routines come from
// blend_sse2.cpp, except that the AVX2 and AVX512 levels have row blends
// BlendRow and BlendRowMaster of their own width (blend_avx2.cpp,
// blend_avx512.cpp), which give identical results.
//
// The slots are listed once, in QUORVANE_BLEND_SLOTS below; the sets are
// records of the same list (routine_sets.h). InstallBlendRoutines fills every
// slot and by-mode table once, when the raster core starts and before any
// other static initialiser of the program; afterwards they never change.
//
// Weights, alpha bytes and master alphas are 0..255; 255 gives everything to
// the foreground (first) pixel.

#include "raster/bitmap/color.h"

#include <cstdint>

using TCombinePixel = TColor32 (*)(TColor32 X, TColor32 Y, uint32_t W);
using TCombinePixelInPlace = void (*)(TColor32 X, TColor32* P, uint32_t W);
using TBlendPixel = TColor32 (*)(TColor32 F, TColor32 B);
using TBlendPixelInPlace = void (*)(TColor32 F, TColor32* P);
using TBlendPixelMaster = TColor32 (*)(TColor32 F, TColor32 B, uint32_t M);
using TBlendPixelMasterInPlace = void (*)(TColor32 F, TColor32* P, uint32_t M);
using TBlendRow = void (*)(const TColor32* Src, TColor32* Dst, int32_t Count);
using TBlendRowMaster = void (*)(const TColor32* Src, TColor32* Dst, int32_t Count, uint32_t M);
using TChannelOp = TColor32 (*)(TColor32 C1, TColor32 C2);
using TReplaceAlphaRow = void (*)(const TColor32* Colours, const uint8_t* Alphas, TColor32* Out,
                                  int32_t Count);
using TBlendRowWeights = void (*)(const TColor32* Src, const uint8_t* Weights, TColor32* Dst,
                                  int32_t Count);

// X(type, name) for every slot of the table, in groups by the file that
// fills them in each set: mixing, merging, channel operations, and the
// alpha row.
#define QUORVANE_BLEND_SLOTS(X)                                                                  \
  QUORVANE_MIX_SLOTS(X) QUORVANE_MERGE_SLOTS(X) QUORVANE_CHANNEL_SLOTS(X) QUORVANE_PLAIN_CHANNEL_SLOTS(X) \
  QUORVANE_ALPHA_SLOTS(X)

#define QUORVANE_MIX_SLOTS(X)                            \
  X(TCombinePixel, CombinePixel)                         \
  X(TCombinePixelInPlace, CombinePixelInPlace)           \
  X(TBlendPixel, BlendPixel)                             \
  X(TBlendPixelInPlace, BlendPixelInPlace)               \
  X(TBlendPixelMaster, BlendPixelMaster)                 \
  X(TBlendPixelMasterInPlace, BlendPixelMasterInPlace)   \
  X(TBlendRow, BlendRow)                                 \
  X(TBlendRowMaster, BlendRowMaster)

#define QUORVANE_MERGE_SLOTS(X)                          \
  X(TCombinePixel, MergePixelWeighted)                   \
  X(TCombinePixelInPlace, MergePixelWeightedInPlace)     \
  X(TBlendPixel, MergePixel)                             \
  X(TBlendPixelInPlace, MergePixelInPlace)               \
  X(TBlendPixelMaster, MergePixelMaster)                 \
  X(TBlendPixelMasterInPlace, MergePixelMasterInPlace)   \
  X(TBlendRow, MergeRow)                                 \
  X(TBlendRowMaster, MergeRowMaster)

#define QUORVANE_CHANNEL_SLOTS(X)                        \
  X(TChannelOp, ChannelAdd)                              \
  X(TChannelOp, ChannelSubtract)                         \
  X(TChannelOp, ChannelModulate)                         \
  X(TChannelOp, ChannelMax)                              \
  X(TChannelOp, ChannelMin)                              \
  X(TChannelOp, ChannelDifference)                       \
  X(TChannelOp, ChannelExclusion)

// The two channel operations that have only the plain form, in both sets.
#define QUORVANE_PLAIN_CHANNEL_SLOTS(X)                  \
  X(TChannelOp, ChannelProduct)                          \
  X(TChannelOp, ChannelDivide)

// The alpha rows, for a texture blended through a weightmap's bytes.
// ReplaceAlphaRow(Colours, Alphas, Out, Count): Out[i] is Colours[i] with
// the alpha byte Alphas[i], for Count pixels (Out may be Colours). It moves
// bytes only, so every level gives the same result; the wider ones do it a
// vector at a time. BlendRowWeights(Src, Weights, Dst, Count) is BlendRow
// of ReplaceAlphaRow(Src, Weights): Src blended over Dst with the alpha
// bytes Weights, exactly, but without the row in between; the "MMX set"
// puts the weights in as it loads the pixels.
#define QUORVANE_ALPHA_SLOTS(X)              \
  X(TReplaceAlphaRow, ReplaceAlphaRow)       \
  X(TBlendRowWeights, BlendRowWeights)

#define QUORVANE_DECLARE_BLEND_SLOT(Type, Name) extern Type Name;
QUORVANE_BLEND_SLOTS(QUORVANE_DECLARE_BLEND_SLOT)
#undef QUORVANE_DECLARE_BLEND_SLOT

// The same routines again, indexed by TCombineMode ([cmBlend], [cmMerge]):
// X(type, table, blend slot, merge slot).
#define QUORVANE_BY_MODE_TABLES(X)                                                   \
  X(TBlendPixel, PixelRoutines, BlendPixel, MergePixel)                              \
  X(TBlendPixelInPlace, PixelInPlaceRoutines, BlendPixelInPlace, MergePixelInPlace)  \
  X(TCombinePixel, WeightedRoutines, CombinePixel, MergePixelWeighted)               \
  X(TCombinePixelInPlace, WeightedInPlaceRoutines, CombinePixelInPlace,              \
    MergePixelWeightedInPlace)                                                       \
  X(TBlendPixelMaster, MasterRoutines, BlendPixelMaster, MergePixelMaster)           \
  X(TBlendPixelMasterInPlace, MasterInPlaceRoutines, BlendPixelMasterInPlace,        \
    MergePixelMasterInPlace)

#define QUORVANE_DECLARE_BY_MODE_TABLE(Type, Table, Blend, Merge) extern Type Table[2];
QUORVANE_BY_MODE_TABLES(QUORVANE_DECLARE_BY_MODE_TABLE)
#undef QUORVANE_DECLARE_BY_MODE_TABLE

// The four row routines by combine mode: Rows[mode] is BlendRow or MergeRow,
// Masters[mode] is BlendRowMaster or MergeRowMaster. (Two arrays rather than
// one of four entries, because the master variants take one more argument.)
struct TRowRoutines {
  TBlendRow Rows[2];
  TBlendRowMaster Masters[2];
};
extern TRowRoutines RowRoutines;

// Fills every slot and by-mode table with the set of the processor level in
// use (CpuLevel, cpu.h), and builds WeightVectors for the MMX set. The
// raster core runs it at start-up (blend_table.cpp); the test hook of
// cpu_testing.h runs it again for the level it forces.
void InstallBlendRoutines();

// True exactly when the MMX set is installed.
extern bool UseMMXRoutines;

// While the MMX set is installed: 256 entries of four 16-bit words, entry i
// holding four words of i, starting at a multiple of 8. BiasVector is entry
// 128, the rounding term. Null otherwise.
extern const uint16_t (*WeightVectors)[4];
extern const uint16_t* BiasVector;

// Empties the MMX state after a batch of table routines. The routines here
// use no MMX registers, so this does nothing; callers still run it where a
// batch ends, also when an exception leaves them.
void ClearMMXState();
