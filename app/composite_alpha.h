#pragma once

// The alpha a picture file shows for the combined texture. The blend of
// Combine mixes the alpha bytes like the colours (with an opaque texture A, a
// weight of 64 leaves 207 or 206), which a 32-bit BMP carries and most readers
// ignore; a PNG shows it. Such a file gets the alpha of B laid over A through
// the weightmap instead: opaque wherever A is, and in general
//
//   alpha = aA + round(aBw * (255 - aA) / 255),   aBw = round(aB * w / 255)
//
// with aA and aB the alpha bytes of A and B and w the weight. The colour
// bytes stay as the blend made them.

#include "raster/bitmap/bitmap32.h"

// Placed gets texture B's own alpha where the combination lays B over
// texture A: B drawn into Width x Height by the nearest pixel, as
// WeightToAlpha draws a texture B of another size, alpha included. Taken
// before WeightToAlpha replaces B's alpha with the weights; TexB is only
// read. An empty B gives an empty Placed.
void PlaceAlphaOfB(TBitmap32& Placed, TBitmap32& TexB, int32_t Width, int32_t Height);

// B over A: the composite alpha of one pixel by the rule above.
uint8_t CompositeAlpha(uint8_t AlphaA, uint8_t AlphaB, uint8_t Weight);

// True when every pixel of Bitmap is opaque (an empty one has none that is
// not). Over such a texture A the composite alpha is 255 everywhere, A's
// alpha where B lies as elsewhere, so it needs neither B's alpha nor the
// weights.
bool OpaqueEverywhere(const TBitmap32& Bitmap);

// Gives Comb, the combination of TexA and texture B, the composite alpha:
// over the top-left part that PlacedB and Weightmap cover (B's own alpha
// there, PlaceAlphaOfB, and the weights), the rule above; elsewhere A's
// alpha. Comb must have TexA's size; only alpha bytes change, and Comb is
// not notified.
void ApplyCompositeAlpha(TBitmap32& Comb, const TBitmap32& TexA, const TBitmap32& PlacedB,
                         const TBitmap32& Weightmap);
