#include "app/weightmap.h"

#include "base/exceptions.h"
#include "raster/blend/blend.h"

namespace {

// Fills each row with FillRow(Y, Row, Count) and stores it through the row
// routine of the weightmap's combine mode, the span form of StorePixel; the
// greys are opaque, so it replaces them.
template <class TFillRow>
void StoreGreyRows(TBitmap32& Weightmap, TFillRow&& FillRow) {
  if (Weightmap.Width() > WeightmapSize || Weightmap.Height() > WeightmapSize)
    throw Exception("The weightmap is larger than 256 x 256");
  if (Weightmap.IsEmpty()) return;
  const TBlendRow storeRow = RowRoutines.Rows[Weightmap.CombineMode()];
  TArrayOfColor32 greys(size_t(Weightmap.Width()));
  for (int32_t r = 0; r < Weightmap.Height(); ++r) {
    FillRow(255 - r, greys.data(), Weightmap.Width());
    storeRow(greys.data(), Weightmap.RowAddress(r), Weightmap.Width());
  }
  ClearMMXState();
}

}  // namespace

void RenderWeightmap(TBitmap32& Weightmap, const TWeightFunction& Func) {
  StoreGreyRows(Weightmap, [&](int32_t Y, TColor32* Row, int32_t Count) {
    for (int32_t x = 0; x < Count; ++x) {
      const auto w = static_cast<uint8_t>(Func(x, Y));
      Row[x] = MakeColor32(w, w, w, 255);
    }
  });
}

void RenderWeightmap(TBitmap32& Weightmap, const WeightFormula& Formula) {
  StoreGreyRows(Weightmap, Formula.GreyRow);
}

void RenderWeightmap(TBitmap32& Weightmap, const TFormulaProgram& Program) {
  StoreGreyRows(Weightmap, [&](int32_t Y, TColor32* Row, int32_t Count) {
    Program.GreyRow(Y, Row, Count);
  });
}
