/*
 * Builds the records that fill the blend routine table. PlainRoutineSet points every slot at a
 * plain_set routine. When QUORVANE_VECTOR_SET is on, VectorRoutineSet points the slots at
 * vector_set routines and then swaps in the row blends for the given width. WidestRowVectorWidth
 * picks that width from the processor's features, so its result can be handed to VectorRoutineSet.
 */
#include "raster/cpu/cpu.h"
#include "raster/blend/plain_set.h"
#include "raster/blend/routine_sets.h"
#if QUORVANE_VECTOR_SET
#include "raster/blend/vector_set.h"
#endif

// Designated initializers have to follow the member order of TBlendRoutineSet, which
// QUORVANE_BLEND_SLOTS fixes. Any slot left out here stays nullptr.
TBlendRoutineSet PlainRoutineSet() {
  return {
      .CombinePixel = plain_set::CombinePixel,
      .CombinePixelInPlace = plain_set::CombinePixelInPlace,
      .BlendPixel = plain_set::BlendPixel,
      .BlendPixelInPlace = plain_set::BlendPixelInPlace,
      .BlendPixelMaster = plain_set::BlendPixelMaster,
      .BlendPixelMasterInPlace = plain_set::BlendPixelMasterInPlace,
      .BlendRow = plain_set::BlendRow,
      .BlendRowMaster = plain_set::BlendRowMaster,
      .MergePixelWeighted = plain_set::MergePixelWeighted,
      .MergePixelWeightedInPlace = plain_set::MergePixelWeightedInPlace,
      .MergePixel = plain_set::MergePixel,
      .MergePixelInPlace = plain_set::MergePixelInPlace,
      .MergePixelMaster = plain_set::MergePixelMaster,
      .MergePixelMasterInPlace = plain_set::MergePixelMasterInPlace,
      .MergeRow = plain_set::MergeRow,
      .MergeRowMaster = plain_set::MergeRowMaster,
      .ChannelAdd = plain_set::ChannelAdd,
      .ChannelSubtract = plain_set::ChannelSubtract,
      .ChannelProduct = plain_set::ChannelProduct,
      .ChannelDivide = plain_set::ChannelDivide,
      .ChannelModulate = plain_set::ChannelModulate,
      .ChannelMax = plain_set::ChannelMax,
      .ChannelMin = plain_set::ChannelMin,
      .ChannelDifference = plain_set::ChannelDifference,
      .ChannelExclusion = plain_set::ChannelExclusion,
  };
}

#if QUORVANE_VECTOR_SET

// ChannelProduct and ChannelDivide have only the plain routine.
TBlendRoutineSet VectorRoutineSet(TRowVectorWidth Width) {
  // The SSE2 row loops fill BlendRow and BlendRowMaster first. So w128, and any width that is
  // neither w256 nor w512, keeps the 8-pixel steps.
  TBlendRoutineSet set = {
      .CombinePixel = vector_set::CombinePixel,
      .CombinePixelInPlace = vector_set::CombinePixelInPlace,
      .BlendPixel = vector_set::BlendPixel,
      .BlendPixelInPlace = vector_set::BlendPixelInPlace,
      .BlendPixelMaster = vector_set::BlendPixelMaster,
      .BlendPixelMasterInPlace = vector_set::BlendPixelMasterInPlace,
      .BlendRow = vector_set::BlendRow,
      .BlendRowMaster = vector_set::BlendRowMaster,
      .MergePixelWeighted = vector_set::MergePixelWeighted,
      .MergePixelWeightedInPlace = vector_set::MergePixelWeightedInPlace,
      .MergePixel = vector_set::MergePixel,
      .MergePixelInPlace = vector_set::MergePixelInPlace,
      .MergePixelMaster = vector_set::MergePixelMaster,
      .MergePixelMasterInPlace = vector_set::MergePixelMasterInPlace,
      .MergeRow = vector_set::MergeRow,
      .MergeRowMaster = vector_set::MergeRowMaster,
      .ChannelAdd = vector_set::ChannelAdd,
      .ChannelSubtract = vector_set::ChannelSubtract,
      .ChannelProduct = plain_set::ChannelProduct,
      .ChannelDivide = plain_set::ChannelDivide,
      .ChannelModulate = vector_set::ChannelModulate,
      .ChannelMax = vector_set::ChannelMax,
      .ChannelMin = vector_set::ChannelMin,
      .ChannelDifference = vector_set::ChannelDifference,
      .ChannelExclusion = vector_set::ChannelExclusion,
  };
  // Only the two row blends depend on the width. The pixel, merge and channel slots are the same
  // at every width.
  if (Width == TRowVectorWidth::w256) {
    set.BlendRow = vector_set::BlendRowAVX2;
    set.BlendRowMaster = vector_set::BlendRowMasterAVX2;
  } else if (Width == TRowVectorWidth::w512) {
    set.BlendRow = vector_set::BlendRowAVX512;
    set.BlendRowMaster = vector_set::BlendRowMasterAVX512;
  }
  return set;
}

// AVX-512BW is tested before AVX2, so a processor with both gets the 512-bit loops. A processor
// with neither falls back to w128.
TRowVectorWidth WidestRowVectorWidth() {
  if (ProcessorHasAVX512BW()) return TRowVectorWidth::w512;
  if (ProcessorHasAVX2()) return TRowVectorWidth::w256;
  return TRowVectorWidth::w128;
}

#endif
