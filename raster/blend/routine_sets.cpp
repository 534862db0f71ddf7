#include "raster/blend/routine_sets.h"

#include "raster/cpu/cpu.h"

TBlendRoutineSet PlainRoutineSet() {
  TBlendRoutineSet set;
  InstallPlainBlendRoutines(set);
  InstallPlainMergeRoutines(set);
  InstallPlainChannelRoutines(set);
  return set;
}

#if QUORVANE_VECTOR_SET

TBlendRoutineSet VectorRoutineSet(TRowVectorWidth Width) {
  TBlendRoutineSet set = PlainRoutineSet();
  InstallSSE2BlendRoutines(set);
  InstallSSE2MergeRoutines(set);
  InstallSSE2ChannelRoutines(set);
  if (Width == TRowVectorWidth::w256) InstallAVX2RowRoutines(set);
  if (Width == TRowVectorWidth::w512) InstallAVX512RowRoutines(set);
  return set;
}

TRowVectorWidth WidestRowVectorWidth() {
  if (ProcessorHasAVX512BW()) return TRowVectorWidth::w512;
  if (ProcessorHasAVX2()) return TRowVectorWidth::w256;
  return TRowVectorWidth::w128;
}

#endif
