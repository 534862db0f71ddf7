// Conversions between TBitmap32 and the platform's picture objects and
// picture files. The raster core reaches them through its picture link,
// which InstallPictureLayer (at the end) installs.

#include "pictures/bitmap.h"
#include "pictures/canvas.h"
#include "pictures/convert.h"
#include "pictures/clipboard.h"
#include "pictures/picture.h"
#include "pictures/picture_layer.h"
#include "raster/bitmap/bitmap32.h"
#include "raster/bitmap/picture_link.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

TCanvasSurface SurfaceOf(TBitmap32& Bitmap) {
  return {Bitmap.PixelData(), Bitmap.Width(), Bitmap.Height()};
}

size_t PixelCount(const TBitmap32& Bitmap) {
  return size_t(Bitmap.Width()) * size_t(Bitmap.Height());
}

// Whatever its pixel format, a platform bitmap holds its pixels as 32-bit
// values in the bitmap's own layout, so the copy is one block; formats under
// 32 bits are opaque. With TakeBlock, Source gives its block to Dest instead
// of being copied, and is left empty.
void AssignPlatformBitmap(TBitmap32& Dest, TBitmap& Source, bool TakeBlock = false) {
  const bool opaque = Source.PixelFormat() != pf32bit;
  const bool keyed = Source.Transparent && !Source.Empty();
  const TColor32 key = keyed ? WinColorToColor32(Source.TransparentColor()) & 0x00FFFFFFu : 0;
  if (TakeBlock && !Source.Empty()) {
    const int32_t width = Source.Width(), height = Source.Height();
    Dest.AdoptPixels(width, height, Source.ReleasePixels());
  } else {
    Dest.SetDimensions(Source.Width(), Source.Height());
    if (Dest.IsEmpty()) return;
    std::memcpy(Dest.PixelData(), Source.Pixels(), PixelCount(Dest) * sizeof(TColor32));
  }
  if (Dest.IsEmpty()) return;
  if (opaque) Dest.MakeOpaque();
  if (keyed) {
    TColor32* p = Dest.PixelData();
    const size_t count = PixelCount(Dest);
    for (size_t i = 0; i < count; ++i)
      if ((p[i] & 0x00FFFFFFu) == key) p[i] = key;
  }
}

void AssignDrawnGraphic(TBitmap32& Dest, TGraphic& Source, int32_t Width, int32_t Height) {
  Dest.SetDimensions(Source.Width(), Source.Height());
  if (Dest.IsEmpty()) return;
  // A graphic with its own alpha is drawn over transparent white: what it
  // leaves uncovered keeps alpha 0 and the white of an icon's background.
  if (Source.DrawsOwnAlpha()) Dest.FillAll(0x00FFFFFFu);
  TCanvas canvas;
  canvas.SetHandle(SurfaceOf(Dest));
  Source.Draw(canvas, RectOf(0, 0, Width, Height));
  if (!Source.DrawsOpaque() && !Source.DrawsOwnAlpha()) Dest.MakeOpaque();
}

// The pixel of a graphic drawn over white (White) and over red (Red). One the
// graphic covers looks the same over both and is opaque; where the
// background shows, the passes differ by the whole of the background and the
// pixel is fully transparent, keeping the colour of the white pass. A pixel
// the graphic covers in part (the grey edge of smoothed text) lets through
// (1 - a) of each: its red bytes match, and its green and blue bytes lie
// (1 - a) x 255 higher over white. It gets that alpha a and the colour that,
// laid over white at a, gives the white pass. Passes that differ in any
// other way (a drawing that inverts what lies under it) keep the rule for the
// background.
TColor32 CoverageOfTwoPasses(TColor32 White, TColor32 Red) {
  const TColor32 colour = White & 0x00FFFFFFu;
  if (colour == (Red & 0x00FFFFFFu)) return colour | 0xFF000000u;
  const auto byte = [](TColor32 C, int Shift) { return int32_t((C >> Shift) & 0xFF); };
  const int32_t green = byte(White, 8) - byte(Red, 8), blue = byte(White, 0) - byte(Red, 0);
  const bool partial = byte(White, 16) == byte(Red, 16) && green > 0 && blue > 0 &&
                       std::abs(green - blue) <= 1 && std::max(green, blue) < 255;
  if (!partial) return colour;
  const int32_t alpha = 255 - std::max(green, blue);
  TColor32 out = TColor32(alpha) << 24;
  for (const int shift : {0, 8, 16}) {
    const int32_t unpremultiplied = ((byte(White, shift) - (255 - alpha)) * 255 + alpha / 2) / alpha;
    out |= TColor32(std::clamp(unpremultiplied, 0, 255)) << shift;
  }
  return out;
}

void AssignOverTwoBackgrounds(TBitmap32& Dest, TGraphic& Source, int32_t Width, int32_t Height) {
  Dest.SetDimensions(Source.Width(), Source.Height());
  if (Dest.IsEmpty()) return;
  const TRect rect = RectOf(0, 0, Width, Height);
  TBitmap32 overRed;
  TCanvas canvas;
  Dest.FillAll(0xFFFFFFFFu);
  canvas.SetHandle(SurfaceOf(Dest));
  Source.Draw(canvas, rect);
  overRed.SetDimensions(Source.Width(), Source.Height());
  overRed.FillAll(0xFFFF0000u);
  canvas.SetHandle(SurfaceOf(overRed));
  Source.Draw(canvas, rect);
  TColor32* white = Dest.PixelData();
  const TColor32* red = overRed.PixelData();
  const size_t count = PixelCount(Dest);
  for (size_t i = 0; i < count; ++i) white[i] = CoverageOfTwoPasses(white[i], red[i]);
}

// The clipboard's image, held by a picture for the call, is drawn in at its
// own size and made opaque, whatever alpha it had.
void AssignClipboard(TBitmap32& Dest, TClipboard& Source) {
  TPicture picture;
  picture.Assign(&Source);
  Dest.SetDimensions(picture.Width(), picture.Height());
  if (Dest.IsEmpty()) return;
  TCanvas canvas;
  canvas.SetHandle(SurfaceOf(Dest));
  picture.Graphic()->Draw(canvas, Dest.FullRect());
  Dest.MakeOpaque();
}

// The platform bitmap becomes 32 bits per pixel with every byte unchanged.
void CopyToPlatformBitmap(TBitmap32& Source, TBitmap& Dest) {
  Dest.CopyPixels(Source.Width(), Source.Height(), Source.PixelData());
  if (!Source.IsEmpty()) Dest.Canvas()->Changed();
}

void CopyToClipboard(TBitmap32& Source, TClipboard& Dest) {
  TBitmap bitmap;
  CopyToPlatformBitmap(Source, bitmap);
  Dest.Assign(&bitmap);
}

}  // namespace

void TakePicture(TBitmap32& Bitmap, TPicture& Picture) {
  // The picture's platform bitmap gives its block to the bitmap rather than
  // being copied; the rest is what Assign does.
  if (auto* bitmap = dynamic_cast<TBitmap*>(Picture.Graphic())) {
    TUpdateScope update(Bitmap);
    AssignPlatformBitmap(Bitmap, *bitmap, /*TakeBlock=*/true);
    return;
  }
  // Likewise a graphic that decodes into a block of its own (a JPEG)
  // gives it to the bitmap instead of being drawn into a cleared one.
  if (TGraphic* graphic = Picture.Graphic()) {
    TBlock<TColor32> pixels;
    try {
      pixels = graphic->DecodeOpaqueBlock();
    } catch (...) {
      // As when drawing fails: the picture's size, nothing drawn.
      TUpdateScope update(Bitmap);
      Bitmap.SetDimensions(graphic->Width(), graphic->Height());
      if (!Bitmap.IsEmpty()) std::fill_n(Bitmap.PixelData(), PixelCount(Bitmap), TColor32(0));
      throw;
    }
    if (pixels) {
      TUpdateScope update(Bitmap);
      Bitmap.AdoptPixels(graphic->Width(), graphic->Height(), std::move(pixels));
      return;
    }
  }
  Bitmap.Assign(&Picture);
}

namespace {

class TPictureConversions final : public TPictureLink {
public:
  TCanvas* NewCanvas(TBitmap32& Bitmap) override {
    auto* canvas = new TCanvas;
    canvas->SetHandle(SurfaceOf(Bitmap));
    canvas->ShareFont(&Bitmap.TextFont());
    canvas->OnChange = [&Bitmap](TObject*) { Bitmap.NotifyChanged(); };
    return canvas;
  }

  void PointCanvas(TCanvas& Canvas, TBitmap32& Bitmap) override {
    Canvas.SetHandle(SurfaceOf(Bitmap));
  }

  void FreeCanvas(TCanvas* Canvas) override {
    Canvas->SetHandle({});
    delete Canvas;
  }

  bool AssignFrom(TBitmap32& Dest, TPersistent* Source) override {
    if (auto* bitmap = dynamic_cast<TBitmap*>(Source)) {
      AssignPlatformBitmap(Dest, *bitmap);
    } else if (auto* graphic = dynamic_cast<TGraphic*>(Source)) {
      AssignDrawnGraphic(Dest, *graphic, graphic->Width(), graphic->Height());
    } else if (auto* picture = dynamic_cast<TPicture*>(Source)) {
      TGraphic* held = picture->Graphic();
      if (held == nullptr)
        Dest.SetDimensions(0, 0);  // an empty picture gives an empty bitmap
      else if (auto* heldBitmap = dynamic_cast<TBitmap*>(held))
        AssignPlatformBitmap(Dest, *heldBitmap);
      else if (held->PaintsOnlyWhatItCovers() && !held->DrawsOwnAlpha())
        AssignOverTwoBackgrounds(Dest, *held, picture->Width(), picture->Height());
      else
        AssignDrawnGraphic(Dest, *held, picture->Width(), picture->Height());
    } else if (auto* clipboard = dynamic_cast<TClipboard*>(Source)) {
      AssignClipboard(Dest, *clipboard);
    } else {
      return false;
    }
    return true;
  }

  bool AssignTo(TBitmap32& Source, TPersistent* Dest) override {
    if (auto* picture = dynamic_cast<TPicture*>(Dest))
      CopyToPlatformBitmap(Source, *picture->Bitmap());
    else if (auto* bitmap = dynamic_cast<TBitmap*>(Dest))
      CopyToPlatformBitmap(Source, *bitmap);
    else if (auto* clipboard = dynamic_cast<TClipboard*>(Dest))
      CopyToClipboard(Source, *clipboard);
    else
      return false;
    return true;
  }

  void ReadPictureFile(TBitmap32& Bitmap, const std::string& FileName) override {
    TPicture picture;
    picture.LoadFromFile(FileName);
    TakePicture(Bitmap, picture);
  }

  void WritePictureFile(TBitmap32& Bitmap, const std::string& FileName) override {
    TBitmap bitmap;
    bitmap.Assign(&Bitmap);
    bitmap.SaveToFile(FileName);
  }
};

}  // namespace

void InstallPictureLayer() {
  static TPictureConversions conversions;
  InstallPictureLink(&conversions);
}
