#include "app/combination.h"

#include "base/exceptions.h"
#include "raster/transfer/stretch.h"
#include "raster/transfer/transfer.h"

#include <cstring>

namespace {

void ScaleToSize(TBitmap32& Bitmap, int32_t Width, int32_t Height) {
  TBitmap32 picture;
  picture.Assign(&Bitmap);
  picture.SetDrawMode(dmOpaque);
  picture.SetStretchFilter(sfNearest);
  Bitmap.SetDimensions(Width, Height);
  picture.DrawInto(&Bitmap, Bitmap.FullRect());
}

// Out[i] is Colours[i] with the blue byte of Weights[i] as its alpha byte;
// Out may be Colours.
void WeightsToAlpha(const TColor32* Colours, const TColor32* Weights, TColor32* Out,
                    size_t Count) {
  for (size_t i = 0; i < Count; ++i) Out[i] = (Colours[i] & 0x00FFFFFFu) | (Weights[i] << 24);
}

bool HasSizeOf(const TBitmap32& Bitmap, const TBitmap32& Other) {
  return Bitmap.Width() == Other.Width() && Bitmap.Height() == Other.Height();
}

}  // namespace

void WeightToAlpha(TBitmap32* Dst, TBitmap32* Src) {
  if (Dst != nullptr && Src != nullptr && !Dst->IsEmpty() && !Src->IsEmpty() &&
      (Dst->Width() != Src->Width() || Dst->Height() != Src->Height()))
    ScaleToSize(*Dst, Src->Width(), Src->Height());
  CheckFilterArgs(Dst, Src);
  if (!Dst->IsEmpty())
    WeightsToAlpha(Dst->PixelData(), Src->PixelData(), Dst->PixelData(),
                   size_t(Src->Width()) * size_t(Src->Height()));
  Dst->NotifyChanged();
}

void Combine(TBitmap32& Comb, TBitmap32& TexA, TBitmap32& TexB, TBitmap32& Weightmap) {
  Comb.Assign(&TexA);
  WeightToAlpha(&TexB, &Weightmap);
  if (Comb.IsEmpty()) return;
  TransferBlock(&Comb, 0, 0, Comb.FullRect(), &TexB, TexB.FullRect(), dmBlend);
}

void DrawFitted(TBitmap32& Dst, TBitmap32& Src, int32_t Width, int32_t Height,
                TStretchFilter Filter) {
  TUpdateScope update(Dst);
  Dst.SetDimensions(Width, Height);
  if (Dst.IsEmpty()) return;
  if (Src.IsEmpty()) {
    Dst.FillAll(0);
    return;
  }
  TransferStretched(&Dst, Dst.FullRect(), Dst.FullRect(), &Src, Src.FullRect(), Filter, dmOpaque);
}

void CombineFitted(TBitmap32& Comb, TBitmap32& TexA, const TBitmap32& FittedB,
                   const TBitmap32& FittedWeightmap) {
  if (!HasSizeOf(FittedB, TexA) || !HasSizeOf(FittedWeightmap, TexA))
    throw Exception("Texture B and the weightmap must have the size of texture A");
  TUpdateScope update(Comb);
  // Comb as Assign(TexA) leaves it, but for the pixels, which come a row at
  // a time below.
  Comb.SetDimensions(TexA.Width(), TexA.Height());
  if (Comb.IsEmpty()) return;
  Comb.SetDrawMode(TexA.DrawMode());
  Comb.SetMasterAlpha(TexA.MasterAlpha());
  Comb.SetOuterColor(TexA.OuterColor());
  Comb.SetStretchFilter(TexA.StretchFilter());

  // One row of B with its alpha from the weightmap, blended as Combine
  // blends the whole of B: by B's combine mode and master alpha.
  TBitmap32 row;
  row.SetDimensions(TexA.Width(), 1);
  row.SetCombineMode(FittedB.CombineMode());
  row.SetMasterAlpha(FittedB.MasterAlpha());
  const size_t width = size_t(TexA.Width());
  for (int32_t y = 0; y < TexA.Height(); ++y) {
    WeightsToAlpha(FittedB.RowAddress(y), FittedWeightmap.RowAddress(y), row.PixelData(), width);
    std::memcpy(Comb.RowAddress(y), TexA.RowAddress(y), width * sizeof(TColor32));
    TransferBlock(&Comb, 0, y, Comb.FullRect(), &row, row.FullRect(), dmBlend);
  }
}
