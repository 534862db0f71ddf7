/*
 * Works out the alpha a saved combination carries. B's own alpha is drawn to the combination's
 * size before anything overwrites it. Each covered pixel then gets the rounded over rule applied
 * to A's alpha, B's alpha and the weightmap's low byte, and the rest of the texture keeps A's
 * alpha. OpaqueEverywhere lets a caller skip the per-pixel work over a fully opaque A.
 */
#include "app/composite_alpha.h"

#include "base/exceptions.h"
#include "raster/transfer/stretch.h"

#include <algorithm>

void PlaceAlphaOfB(TBitmap32& Placed, TBitmap32& TexB, int32_t Width, int32_t Height) {
  // An empty TexB gives a 0 x 0 Placed, so ApplyCompositeAlpha's covered width becomes 0 and every
  // pixel keeps A's alpha.
  Placed.SetDimensions(TexB.IsEmpty() ? 0 : Width, TexB.IsEmpty() ? 0 : Height);
  if (!Placed.IsEmpty())
    TransferStretched(&Placed, Placed.FullRect(), Placed.FullRect(), &TexB, TexB.FullRect(), sfNearest,
                      dmOpaque);
}

uint8_t CompositeAlpha(uint8_t AlphaA, uint8_t AlphaB, uint8_t Weight) {
  // Both divisions round to nearest; at most 255, and 255 wherever A is
  // opaque (composite_alpha tests in mix_tool_test pin the rule).
  const uint32_t over = (uint32_t(AlphaB) * Weight + 127) / 255;
  // Example: aA 0, aB 255, w 64 gives over = 16447 / 255 = 64, then 0 + 16447 / 255 = 64; with aA
  // 255 the second term is 127 / 255 = 0, so 255 results and the byte cannot overflow.
  return uint8_t(AlphaA + (over * (255u - AlphaA) + 127) / 255);
}

bool OpaqueEverywhere(const TBitmap32& Bitmap) {
  const size_t width = size_t(Bitmap.Width());
  for (int32_t y = 0; y < Bitmap.Height(); ++y) {
    const TColor32* row = Bitmap.RowAddress(y);
    TColor32 all = 0xFF000000u;
    // ANDing the whole row leaves the top byte at 0xFF only if every pixel's alpha is 0xFF, so one
    // comparison per row decides.
    for (size_t x = 0; x < width; ++x) all &= row[x];
    if (all < 0xFF000000u) return false;
  }
  return true;
}

void ApplyCompositeAlpha(TBitmap32& Comb, const TBitmap32& TexA, const TBitmap32& PlacedB,
                         const TBitmap32& Weightmap) {
  if (Comb.Width() != TexA.Width() || Comb.Height() != TexA.Height())
    throw Exception("The combined texture must have the size of texture A");
  // Only the top-left corner shared by all three bitmaps is covered; columns and rows past it fall
  // to the second loop and copy A's alpha.
  const int32_t width = std::min({Comb.Width(), PlacedB.Width(), Weightmap.Width()});
  const int32_t height = std::min({Comb.Height(), PlacedB.Height(), Weightmap.Height()});
  for (int32_t y = 0; y < Comb.Height(); ++y) {
    TColor32* out = Comb.RowAddress(y);
    const TColor32* a = TexA.RowAddress(y);
    const int32_t covered = y < height ? width : 0;
    for (int32_t x = 0; x < covered; ++x) {
      const uint8_t alpha = CompositeAlpha(uint8_t(a[x] >> 24), uint8_t(*PlacedB.PixelAddress(x, y) >> 24),
                                           uint8_t(*Weightmap.PixelAddress(x, y)));
      out[x] = (out[x] & 0x00FFFFFFu) | TColor32(alpha) << 24;
    }
    for (int32_t x = covered; x < Comb.Width(); ++x) out[x] = (out[x] & 0x00FFFFFFu) | (a[x] & 0xFF000000u);
  }
}
