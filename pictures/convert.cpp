// Conversions between TBitmap32 and the platform's picture objects and
// picture files. The raster core reaches them through its picture link,
// which InstallPictureLayer (at the end) installs.

#include "pictures/bitmap.h"
#include "pictures/canvas.h"
#include "pictures/picture.h"
#include "pictures/picture_layer.h"
#include "raster/bitmap/bitmap32.h"
#include "raster/bitmap/picture_link.h"

#include <algorithm>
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

// A pixel the graphic covers looks the same over white and over red and
// becomes opaque; where the background shows, the two passes differ and the
// pixel becomes fully transparent, keeping the colour of the white pass.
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
  for (size_t i = 0; i < count; ++i) {
    const TColor32 c = white[i] & 0x00FFFFFFu;
    white[i] = (red[i] & 0x00FFFFFFu) == c ? c | 0xFF000000u : c;
  }
}

// The platform bitmap becomes 32 bits per pixel with every byte unchanged.
void CopyToPlatformBitmap(TBitmap32& Source, TBitmap& Dest) {
  Dest.SetPixelFormat(pf32bit);
  Dest.SetSize(Source.Width(), Source.Height());
  if (Source.IsEmpty()) return;
  std::memcpy(Dest.ScanLine(0), Source.PixelData(), PixelCount(Source) * sizeof(TColor32));
  Dest.Canvas()->Changed();
}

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
    else
      return false;
    return true;
  }

  void ReadPictureFile(TBitmap32& Bitmap, const std::string& FileName) override {
    TPicture picture;
    picture.LoadFromFile(FileName);
    // A platform bitmap read for this call alone gives its block to the
    // bitmap rather than being copied; the rest is what Assign does.
    if (auto* bitmap = dynamic_cast<TBitmap*>(picture.Graphic())) {
      TUpdateScope update(Bitmap);
      AssignPlatformBitmap(Bitmap, *bitmap, /*TakeBlock=*/true);
      return;
    }
    // Likewise a graphic that decodes into a block of its own (a JPEG)
    // gives it to the bitmap instead of being drawn into a cleared one.
    if (TGraphic* graphic = picture.Graphic()) {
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
    Bitmap.Assign(&picture);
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
