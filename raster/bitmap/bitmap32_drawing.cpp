// The members of TBitmap32 that draw through the pixel routines and the
// transfers: the work is theirs, the bitmap only supplies its settings.
#include "raster/bitmap/bitmap32.h"
#include "raster/blend/blend.h"
#include "raster/transfer/stretch.h"

void TBitmap32::StorePixel(int32_t X, int32_t Y, TColor32 Value) {
  PixelInPlaceRoutines[CombineMode()](Value, PixelAddress(X, Y));
  ClearMMXState();
}

void TBitmap32::DrawInto(TBitmap32* Dst, const TRect& DstRect) {
  if (IsEmpty()) return;
  if (Dst == nullptr) throw ETransformError("Destination bitmap is nil or empty");
  if (Dst->IsEmpty()) return;
  TransferStretched(Dst, DstRect, Dst->ClipArea(), this, FullRect(), StretchFilter(), DrawMode(),
                    OnPixelCombine);
  Dst->NotifyChanged();
}
