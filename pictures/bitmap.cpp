/*
 * Keeps a bitmap as one block of 32-bit pixels whatever its pixel format; the format and palette
 * record what the pixels stand for, and lowering the format rewrites them in place to the nearest
 * palette colour, to 5-6-5 levels or to opaque. Loading goes through ReadBmp and TakePixels,
 * saving through EncodeBmp. Each method here that puts in a new pixel block or size ends by
 * calling PointCanvas, so a canvas already made draws into the current block. Negative sizes clamp
 * to zero, and a zero side leaves no block at all.
 */
#include "pictures/bitmap.h"

#include "base/file_stream.h"
#include "pictures/bmp/bmp_codec.h"
#include "pictures/graphic_errors.h"

#include <algorithm>
#include <new>
#include <unordered_map>

namespace {

// Also used as an OR mask to force a pixel opaque.
constexpr uint32_t kOpaqueBlack = 0xFF000000u;

uint32_t Rgb(uint32_t R, uint32_t G, uint32_t B) { return kOpaqueBlack | R << 16 | G << 8 | B; }

// For 8 bits the cube's 216 entries plus 40 greys make 256; the greys run from 1*255/41 = 6 to
// 40*255/41 = 248, so they repeat neither 0 nor 255 from the cube.
std::vector<uint32_t> DefaultPalette(int Bits) {
  if (Bits == 1) return {Rgb(0, 0, 0), Rgb(255, 255, 255)};
  if (Bits == 4)
    return {Rgb(0, 0, 0),       Rgb(128, 0, 0),   Rgb(0, 128, 0),   Rgb(128, 128, 0),
            Rgb(0, 0, 128),     Rgb(128, 0, 128), Rgb(0, 128, 128), Rgb(192, 192, 192),
            Rgb(128, 128, 128), Rgb(255, 0, 0),   Rgb(0, 255, 0),   Rgb(255, 255, 0),
            Rgb(0, 0, 255),     Rgb(255, 0, 255), Rgb(0, 255, 255), Rgb(255, 255, 255)};
  // A 6 x 6 x 6 colour cube and 40 greys between its levels.
  std::vector<uint32_t> palette;
  for (uint32_t r = 0; r < 6; ++r)
    for (uint32_t g = 0; g < 6; ++g)
      for (uint32_t b = 0; b < 6; ++b) palette.push_back(Rgb(r * 51, g * 51, b * 51));
  for (uint32_t i = 1; i <= 40; ++i) {
    const uint32_t v = i * 255 / 41;
    palette.push_back(Rgb(v, v, v));
  }
  return palette;
}

// Squared distance over the three colour bytes, alpha ignored; only a strictly smaller distance
// replaces the best, so ties keep the earlier entry. Palette must not be empty, as front() is read
// first.
uint32_t Nearest(const std::vector<uint32_t>& Palette, uint32_t Pixel) {
  uint32_t best = Palette.front();
  int64_t bestDistance = INT64_MAX;
  for (uint32_t c : Palette) {
    int64_t d = 0;
    for (int shift = 0; shift < 24; shift += 8) {
      const int64_t delta = int64_t((c >> shift) & 0xFF) - int64_t((Pixel >> shift) & 0xFF);
      d += delta * delta;
    }
    if (d < bestDistance) {
      bestDistance = d;
      best = c;
    }
  }
  return best;
}

void MapToPalette(uint32_t* Pixels, size_t Count, const std::vector<uint32_t>& Palette) {
  // Keyed by the opaque colour, so each distinct colour is searched once however often it repeats.
  std::unordered_map<uint32_t, uint32_t> cache;
  for (size_t i = 0; i < Count; ++i) {
    const uint32_t key = Pixels[i] | kOpaqueBlack;
    auto it = cache.find(key);
    if (it == cache.end()) it = cache.emplace(key, Nearest(Palette, key)).first;
    Pixels[i] = it->second;
  }
}

// Stretched back to 0..255 the way the BMP reader stretches bit fields, so
// that a saved 16-bit bitmap reads back unchanged.
uint32_t To565(uint32_t P) {
  // Takes the top 5, 6 and 5 bits of red, green and blue: a red byte of 0x80 gives r = 16,
  // stretched to (16*255+15)/31 = 132; 0xFF gives 31 and back to 255.
  const uint32_t r = (P >> 19) & 31, g = (P >> 10) & 63, b = (P >> 3) & 31;
  return Rgb((r * 255 + 15) / 31, (g * 255 + 31) / 63, (b * 255 + 15) / 31);
}

// Sizes are multiplied as size_t so large sides cannot overflow int32; allocation failure becomes
// a platform Exception naming the size.
TBlock<uint32_t> AllocatePixels(int32_t Width, int32_t Height) {
  try {
    return AllocateBlock<uint32_t>(size_t(Width) * size_t(Height));
  } catch (const std::bad_alloc&) {
    throw Exception("Not enough memory for a bitmap of " + std::to_string(Width) + " x " +
                    std::to_string(Height) + " pixels");
  }
}

}  // namespace

// pf15bit and pf16bit share 16; anything unlisted, pfDevice included, counts as 32.
int BitsPerPixel(TPixelFormat Format) {
  switch (Format) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    case pf15bit:
    case pf16bit: return 16;
    case pf24bit: return 24;
    default: return 32;
  }
}

TBitmap::TBitmap() = default;
TBitmap::~TBitmap() = default;

void TBitmap::SetSize(int32_t NewWidth, int32_t NewHeight) {
  NewWidth = std::max(NewWidth, 0);
  NewHeight = std::max(NewHeight, 0);
  // Same size keeps the pixels as they are and skips reallocation.
  if (NewWidth == width_ && NewHeight == height_) return;
  TBlock<uint32_t> fresh;
  if (NewWidth > 0 && NewHeight > 0) {
    fresh = AllocatePixels(NewWidth, NewHeight);
    // New area is transparent black in 32-bit format, opaque black otherwise; the overlapping
    // rectangle is then copied row by row.
    const uint32_t blank = pixelFormat_ == pf32bit ? 0 : kOpaqueBlack;
    std::fill_n(fresh.get(), size_t(NewWidth) * size_t(NewHeight), blank);
    const int32_t w = std::min(width_, NewWidth), h = std::min(height_, NewHeight);
    for (int32_t y = 0; y < h; ++y)
      std::copy_n(ScanLine(y), w, fresh.get() + ptrdiff_t(y) * NewWidth);
  }
  pixels_ = std::move(fresh);
  width_ = NewWidth;
  height_ = NewHeight;
  PointCanvas();
}

void TBitmap::SetPixelFormat(TPixelFormat Value) {
  if (Value == pfDevice) Value = pf32bit;
  if (Value == pf15bit) Value = pf16bit;
  if (Value == pixelFormat_) return;
  const size_t count = size_t(width_) * size_t(height_);
  const int bits = BitsPerPixel(Value);
  if (bits <= 8) {
    // A palette is kept only if it fits: a 256-entry palette set to pf4bit is replaced by the 16
    // default colours.
    if (palette_.empty() || palette_.size() > (size_t(1) << bits)) palette_ = DefaultPalette(bits);
    MapToPalette(pixels_.get(), count, palette_);
  } else {
    palette_.clear();
    if (bits == 16)
      std::transform(pixels_.get(), pixels_.get() + count, pixels_.get(), To565);
    else if (bits == 24)
      for (size_t i = 0; i < count; ++i) pixels_[i] |= kOpaqueBlack;
  }
  pixelFormat_ = Value;
}

TCanvas* TBitmap::Canvas() {
  // Made on first use and pointed at the current pixels.
  if (!canvas_) {
    canvas_ = std::make_unique<TCanvas>();
    PointCanvas();
  }
  return canvas_.get();
}

void TBitmap::PointCanvas() {
  if (canvas_) canvas_->SetHandle(TCanvasSurface{pixels_.get(), width_, height_});
}

TColor TBitmap::TransparentColor() const {
  if (TransparentMode == tmFixed || Empty()) return transparentColor_;
  // Unless fixed, the key is the bottom-left pixel (last row, column 0) with alpha dropped.
  const uint32_t p = pixels_[ptrdiff_t(height_ - 1) * width_];
  return TColor(PixelToRGB(p & 0x00FFFFFFu));
}

void TBitmap::SetTransparentColor(TColor Value) {
  transparentColor_ = Value;
  TransparentMode = tmFixed;
}

// Null empties the bitmap, other graphics go to TGraphic::Assign, and self-assignment does
// nothing; otherwise the pixels are deep-copied before TakePixels.
void TBitmap::Assign(TPersistent* Source) {
  if (Source == nullptr) {
    SetSize(0, 0);
    return;
  }
  auto* source = dynamic_cast<TBitmap*>(Source);
  if (source == nullptr) {
    TGraphic::Assign(Source);
    return;
  }
  if (source == this) return;
  TBlock<uint32_t> copy;
  if (!source->Empty()) {
    copy = AllocatePixels(source->width_, source->height_);
    std::copy_n(source->pixels_.get(), size_t(source->width_) * size_t(source->height_), copy.get());
  }
  TakePixels(source->width_, source->height_, source->pixelFormat_, std::move(copy), source->palette_);
  Transparent = source->Transparent;
  TransparentMode = source->TransparentMode;
  transparentColor_ = source->transparentColor_;
}

void TBitmap::TakePixels(int32_t NewWidth, int32_t NewHeight, TPixelFormat Format,
                         TBlock<uint32_t> Pixels, std::vector<uint32_t> Palette) {
  // Any zero side or missing block yields an empty bitmap.
  if (NewWidth <= 0 || NewHeight <= 0 || !Pixels) {
    NewWidth = NewHeight = 0;
    Pixels.reset();
  }
  width_ = NewWidth;
  height_ = NewHeight;
  pixels_ = std::move(Pixels);
  pixelFormat_ = Format == pfDevice ? pf32bit : Format == pf15bit ? pf16bit : Format;
  // A palette is kept only for formats of 8 bits or fewer, and those always get the default one if
  // none is given.
  palette_ = BitsPerPixel(pixelFormat_) <= 8 ? std::move(Palette) : std::vector<uint32_t>{};
  if (BitsPerPixel(pixelFormat_) <= 8 && palette_.empty())
    palette_ = DefaultPalette(BitsPerPixel(pixelFormat_));
  PointCanvas();
}

void TBitmap::CopyPixels(int32_t NewWidth, int32_t NewHeight, const uint32_t* Pixels) {
  NewWidth = std::max(NewWidth, 0);
  NewHeight = std::max(NewHeight, 0);
  const size_t count = size_t(NewWidth) * size_t(NewHeight);
  // Same size: copies into the existing block and drops to pf32bit without reallocating.
  if (NewWidth == width_ && NewHeight == height_) {
    std::copy_n(Pixels, count, pixels_.get());
    palette_.clear();
    pixelFormat_ = pf32bit;
    return;
  }
  TBlock<uint32_t> copy;
  if (count > 0) {
    copy = AllocatePixels(NewWidth, NewHeight);
    std::copy_n(Pixels, count, copy.get());
  }
  TakePixels(NewWidth, NewHeight, pf32bit, std::move(copy));
}

// Caller takes ownership; the bitmap is left empty but keeps its format and palette.
TBlock<uint32_t> TBitmap::ReleasePixels() {
  TBlock<uint32_t> pixels = std::move(pixels_);
  width_ = height_ = 0;
  PointCanvas();
  return pixels;
}

void TBitmap::Draw(TCanvas& Canvas, const TRect& Rect) {
  if (Empty()) return;
  if (Transparent) {
    const uint32_t keyPixel = RGBToPixel(ColorToRGB(TransparentColor()));
    Canvas.CopyPixelsExcept(Rect, pixels_.get(), width_, height_, keyPixel);
  } else {
    Canvas.CopyPixels(Rect, pixels_.get(), width_, height_);
  }
}

void TBitmap::LoadFromStream(TStream& Stream) {
  // A stream at or past its end gives an empty bitmap rather than an error, keeping the current
  // format.
  if (Stream.Position() >= Stream.Size()) {
    TakePixels(0, 0, pixelFormat_, nullptr);
    return;
  }
  TDecodedBmp decoded = ReadBmp(Stream);
  TakePixels(decoded.Width, decoded.Height, decoded.Format, std::move(decoded.Pixels),
             std::move(decoded.Palette));
}

void TBitmap::SaveToStream(TStream& Stream) { EncodeBmp(*this, Stream); }
