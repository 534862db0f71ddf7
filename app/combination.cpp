#include "app/combination.h"

#include "base/exceptions.h"
#include "raster/blend/blend.h"
#include "raster/transfer/stretch.h"
#include "raster/transfer/transfer.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

void ScaleToSize(TBitmap32& Bitmap, int32_t Width, int32_t Height) {
  TBitmap32 picture;
  picture.Assign(&Bitmap);
  picture.SetDrawMode(dmOpaque);
  picture.SetStretchFilter(sfNearest);
  Bitmap.SetDimensions(Width, Height);
  picture.DrawInto(&Bitmap, Bitmap.FullRect());
}

// Out[i] is Colours[i] with the blue byte of Weights[i] (or the byte
// Weights[i]) as its alpha byte; Out may be Colours.
void WeightsToAlpha(const TColor32* Colours, const TColor32* Weights, TColor32* Out, size_t Count) {
  for (size_t i = 0; i < Count; ++i)
    Out[i] = (Colours[i] & 0x00FFFFFFu) | (TColor32(uint8_t(Weights[i])) << 24);
}

void WeightsToAlpha(const TColor32* Colours, const uint8_t* Weights, TColor32* Out, size_t Count) {
  ReplaceAlphaRow(Colours, Weights, Out, int32_t(Count));
}

bool HasSizeOf(const TBitmap32& Bitmap, const TBitmap32& Other) {
  return Bitmap.Width() == Other.Width() && Bitmap.Height() == Other.Height();
}

// The rows the fit works down at a time: a band of B drawn into A's width,
// 512 KiB, and its weights stay in the processor's cache until the blend
// has used them, and are tall enough that the source rows the bilinear
// resampler weighs again at the top of each band cost little (the kernel
// resamplers keep theirs from band to band).
int32_t BandRows(int32_t Width) {
  return int32_t(std::clamp<int64_t>((int64_t(512) << 10) / (int64_t(Width) * 4), 1, 256));
}

// A picture as it lies over Width x Height when drawn into that size by a
// filter (DrawFitted), handed out a band of rows at a time: a picture of
// that size as it is, an empty one as pixels of 0, any other drawn band by
// band into a bitmap of one band.
class TFittedRows {
public:
  TFittedRows(TBitmap32& Picture, int32_t Width, int32_t Height, int32_t Rows,
              TStretchFilter Filter, TBitmap32& Band)
      : picture_(Picture),
        direct_(Picture.Width() == Width && Picture.Height() == Height),
        band_(Band) {
    if (direct_) return;
    band_.SetDimensions(Width, Rows);
    if (Picture.IsEmpty())
      band_.FillAll(0);
    else
      bands_.emplace(&Picture, Picture.FullRect(), RectOf(0, 0, Width, Height), 0, Width, Filter);
  }

  // Rows Top..Bottom, one after the other; Bottom - Top at most the Rows
  // given.
  const TColor32* Band(int32_t Top, int32_t Bottom) {
    if (direct_) return picture_.RowAddress(Top);
    if (bands_) bands_->Draw(&band_, Top, Bottom, 0, dmOpaque);
    return band_.PixelData();
  }

private:
  TBitmap32& picture_;
  bool direct_;
  TBitmap32& band_;
  std::optional<TStretchBands> bands_;
};

// The same for the weights, of which only the blue bytes count: bands of
// them, Width bytes to a row, drawn by the stretch's own way for blue bytes
// alone (TStretchBands::DrawBlue). A band of bytes holds four times the
// rows of a band of pixels in the same room, so the weights are drawn in
// bands four times as tall, and the source rows the bilinear resampler
// weighs again at the top of each band are a quarter as many.
class TFittedWeights {
public:
  TFittedWeights(TBitmap32& Picture, int32_t Width, int32_t Height, int32_t Rows,
                 TStretchFilter Filter, std::vector<uint8_t>& Band)
      : picture_(Picture),
        width_(Width),
        height_(Height),
        rows_(int32_t(std::min<int64_t>(int64_t(Rows) * 4, Height))),
        direct_(Picture.Width() == Width && Picture.Height() == Height),
        band_(Band) {
    band_.resize(size_t(Width) * size_t(rows_));
    if (direct_) return;
    if (Picture.IsEmpty())
      std::fill(band_.begin(), band_.end(), uint8_t(0));
    else
      bands_.emplace(&Picture, Picture.FullRect(), RectOf(0, 0, Width, Height), 0, Width, Filter);
  }

  // Rows Top..Bottom, asked for from the top down, Bottom - Top at most the
  // Rows given.
  const uint8_t* Band(int32_t Top, int32_t Bottom) {
    if (Top < top_ || Bottom > top_ + held_) {
      top_ = Top;
      const int32_t bottom = int32_t(std::min<int64_t>(int64_t(Top) + rows_, height_));
      held_ = bottom - Top;
      if (direct_) {
        const TColor32* pixels = picture_.RowAddress(Top);
        const size_t count = size_t(width_) * size_t(bottom - Top);
        uint8_t* out = band_.data();
        for (size_t i = 0; i < count; ++i) out[i] = uint8_t(pixels[i]);
      } else if (bands_) {
        bands_->DrawBlue(Top, bottom, band_.data(), width_);
      }
    }
    return band_.data() + size_t(Top - top_) * size_t(width_);
  }

private:
  TBitmap32& picture_;
  int32_t width_, height_, rows_;
  bool direct_;
  std::vector<uint8_t>& band_;
  std::optional<TStretchBands> bands_;
  // The rows of the band held: none at first.
  int32_t top_ = 0, held_ = 0;
};

// Comb, of TexA's size already, becomes TexA with B blended over it row by
// row: each row of A copied (unless Comb is TexA) just before B's row, its
// alpha from the weights, is blended over it by Blending's combine mode and
// master alpha, as Combine blends the whole of B. Rows hands out the rows of
// B and of the weights at A's size, a band of at most BandRows rows at a
// time. Weights given as bytes go straight into the blend where it is the
// plain one (BlendRowWeights: the blend mode, no master alpha below 255),
// which is what TransferBlock gives then.
template <typename TRows>
void BlendRowsOverA(TBitmap32& Comb, const TBitmap32& TexA, const TBitmap32& Blending,
                    int32_t BandRows, TRows Rows) {
  TBitmap32 row;
  row.SetDimensions(TexA.Width(), 1);
  row.SetCombineMode(Blending.CombineMode());
  row.SetMasterAlpha(Blending.MasterAlpha());
  const bool plainBlend = Blending.CombineMode() == cmBlend && Blending.MasterAlpha() >= 255;
  const size_t width = size_t(TexA.Width());
  for (int32_t top = 0; top < TexA.Height(); top += BandRows) {
    const int32_t bottom = std::min(top + BandRows, TexA.Height());
    const auto [b, weights] = Rows(top, bottom);
    for (int32_t y = top; y < bottom; ++y) {
      const size_t offset = size_t(y - top) * width;
      if (&Comb != &TexA)
        std::memcpy(Comb.RowAddress(y), TexA.RowAddress(y), width * sizeof(TColor32));
      if constexpr (std::is_same_v<std::remove_cvref_t<decltype(weights)>, const uint8_t*>) {
        if (plainBlend) {
          BlendRowWeights(b + offset, weights + offset, Comb.RowAddress(y), int32_t(width));
          continue;
        }
      }
      WeightsToAlpha(b + offset, weights + offset, row.PixelData(), width);
      TransferBlock(&Comb, 0, y, Comb.FullRect(), &row, row.FullRect(), dmBlend);
    }
  }
  ClearMMXState();
}

// Comb as Assign(TexA) leaves it, but for the pixels, which the blend
// writes; false when TexA is empty, and Comb with it.
bool SizeLikeTexA(TBitmap32& Comb, const TBitmap32& TexA) {
  Comb.SetDimensions(TexA.Width(), TexA.Height());
  if (Comb.IsEmpty()) return false;
  Comb.SetDrawMode(TexA.DrawMode());
  Comb.SetMasterAlpha(TexA.MasterAlpha());
  Comb.SetOuterColor(TexA.OuterColor());
  Comb.SetStretchFilter(TexA.StretchFilter());
  return true;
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
  if (!SizeLikeTexA(Comb, TexA)) return;
  BlendRowsOverA(Comb, TexA, FittedB, TexA.Height(), [&](int32_t, int32_t) {
    return std::pair(FittedB.PixelData(), FittedWeightmap.PixelData());
  });
}

void FitAndCombine(TBitmap32& Comb, TBitmap32& TexA, TBitmap32& TexB, TBitmap32& Weightmap,
                   TStretchFilter Filter) {
  TFitBandRoom room;
  FitAndCombine(Comb, TexA, TexB, Weightmap, Filter, room);
}

void FitAndCombine(TBitmap32& Comb, TBitmap32& TexA, TBitmap32& TexB, TBitmap32& Weightmap,
                   TStretchFilter Filter, TFitBandRoom& Room) {
  TUpdateScope update(Comb);
  if (!SizeLikeTexA(Comb, TexA)) return;
  const int32_t width = TexA.Width(), height = TexA.Height();
  const int32_t rows = BandRows(width);
  TFittedRows b(TexB, width, height, rows, Filter, Room.B);
  TFittedWeights weights(Weightmap, width, height, rows, Filter, Room.Weights);
  // A B drawn into A's size blends as the new bitmap DrawFitted would draw
  // it into.
  const TBitmap32 drawn;
  BlendRowsOverA(Comb, TexA, HasSizeOf(TexB, TexA) ? TexB : drawn, rows,
                 [&](int32_t Top, int32_t Bottom) {
                   return std::pair(b.Band(Top, Bottom), weights.Band(Top, Bottom));
                 });
}
