#pragma once

// Texture combination: texture B laid over texture A with the weightmap as
// B's per-pixel opacity.

#include "raster/bitmap/bitmap32.h"

// Dst gets Src's size and Src's blue bytes as its alpha bytes; Dst's colour
// bytes stay. A non-empty Dst of another size is first scaled to Src's size
// by the nearest-pixel draw, so its picture survives the resize.
void WeightToAlpha(TBitmap32* Dst, TBitmap32* Src);

// Comb becomes a copy of TexA with TexB blended over its top-left corner,
// TexB's alpha rewritten from Weightmap first (WeightToAlpha, which gives
// TexB the weightmap's size). Where TexA is larger the rest of Comb stays a
// copy of it; where it is smaller only the top-left part of TexB is used.
// With an empty TexA, Comb is left empty.
void Combine(TBitmap32& Comb, TBitmap32& TexA, TBitmap32& TexB, TBitmap32& Weightmap);
