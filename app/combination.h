#pragma once

// Texture combination: texture B laid over texture A with the weightmap as
// B's per-pixel opacity.

#include "raster/bitmap/bitmap32.h"

#include <cstdint>
#include <vector>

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

// Dst becomes Width x Height with Src drawn into the whole of it by Filter,
// every pixel replaced (alpha included): what Src's DrawInto gives with draw
// mode dmOpaque and that stretch filter, without changing Src. An empty Src
// gives Width x Height pixels of 0; a Width or Height of 0 an empty Dst.
void DrawFitted(TBitmap32& Dst, TBitmap32& Src, int32_t Width, int32_t Height,
                TStretchFilter Filter);

// The combination over the whole of TexA, for a texture B and a weightmap of
// TexA's size (DrawFitted): Comb becomes exactly what Combine(Comb, TexA,
// FittedB, FittedWeightmap) gives, by the same row routine, but FittedB is
// only read, so that jobs may share it, and TexA is copied a row at a time
// just before that row is blended. Either of another size raises; with an
// empty TexA, Comb is left empty.
void CombineFitted(TBitmap32& Comb, TBitmap32& TexA, const TBitmap32& FittedB,
                   const TBitmap32& FittedWeightmap);

// What DrawFitted of TexB and of Weightmap into TexA's size by Filter
// followed by CombineFitted gives, byte for byte, without drawing either
// whole: TexA is worked down in bands of rows, each band of B and of the
// weights (the weightmap's blue bytes alone) drawn (TStretchBands) just
// before it is blended, so the bands stay in the processor's cache. A B or a weightmap of TexA's size is read
// as it is, and only such a B blends by its own combine mode and master
// alpha (a drawn one by those of the new bitmap DrawFitted draws into).
// TexB and Weightmap are only read, so that jobs may share them; with an
// empty TexA, Comb is left empty. Comb may be TexA itself: B is then blended
// over A where it lies, for a program that needs A no more and would only
// copy it.
void FitAndCombine(TBitmap32& Comb, TBitmap32& TexA, TBitmap32& TexB, TBitmap32& Weightmap,
                   TStretchFilter Filter);

// The room FitAndCombine draws its bands of B and of the weights into. One
// that combines again and again (a mixer) keeps one and hands it to each
// combination, which then maps and clears no fresh memory for its bands.
struct TFitBandRoom {
  TBitmap32 B;
  std::vector<uint8_t> Weights;
};
void FitAndCombine(TBitmap32& Comb, TBitmap32& TexA, TBitmap32& TexB, TBitmap32& Weightmap,
                   TStretchFilter Filter, TFitBandRoom& Room);
