/*
 * Keeps a decoded icon together with the file bytes it came from. LoadFromStream changes no member
 * until decoding has succeeded, and SaveToStream writes those bytes back unchanged. Draw maps each
 * canvas pixel in the clipped rectangle to its nearest icon pixel. With alpha it blends the pixel
 * in through BlendOver; without alpha it XORs the colour where the mask is set and copies it
 * opaque elsewhere.
 */
#include "pictures/icon/icon.h"

#include "base/file_stream.h"
#include "pictures/canvas.h"
#include "pictures/icon/ico_codec.h"

#include <algorithm>

namespace {

// Straight-alpha source over a straight-alpha destination, rounded to
// nearest. Over an opaque destination this is the usual mix; over a fully
// transparent one the source comes out as it is, colour and alpha.
uint32_t BlendOver(uint32_t Src, uint32_t Dst) {
  const uint32_t a = Src >> 24, da = Dst >> 24;
  // When both alphas are 0, Dst is returned.
  if (a == 255 || da == 0) return a == 0 ? Dst : Src;
  if (a == 0) return Dst;
  uint32_t result = 0;
  if (da == 255) {
    for (int shift = 0; shift < 24; shift += 8) {
      const uint32_t s = (Src >> shift) & 0xFF, d = (Dst >> shift) & 0xFF;
      result |= ((s * a + d * (255 - a) + 127) / 255) << shift;
    }
    return result | 0xFF000000u;
  }
  // Weights scaled by 255: the source's a * 255, the destination's what
  // its alpha keeps behind the source.
  const uint32_t ws = a * 255, wd = da * (255 - a), w = ws + wd;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t s = (Src >> shift) & 0xFF, d = (Dst >> shift) & 0xFF;
    result |= ((s * ws + d * wd + w / 2) / w) << shift;
  }
  // The result's alpha is w / 255 rounded: a = 128 over da = 128 gives w = 48896 and an alpha of
  // 192.
  return result | ((w + 127) / 255) << 24;
}

}  // namespace

TIcon::TIcon() = default;
TIcon::~TIcon() = default;

void TIcon::LoadFromStream(TStream& Stream) {
  TByteBuffer data = ReadRemainingBytes(Stream);
  TDecodedIcon icon = DecodeIcon(data.Data(), data.Size);
  data_ = std::move(data);
  width_ = icon.Width;
  height_ = icon.Height;
  bitCount_ = icon.BitCount;
  alpha_ = icon.Alpha;
  pixels_ = std::move(icon.Pixels);
  mask_ = std::move(icon.Mask);
}

void TIcon::SaveToStream(TStream& Stream) {
  Stream.WriteBuffer(data_.Data(), int64_t(data_.Size));
}

void TIcon::Draw(TCanvas& Canvas, const TRect& Rect) {
  const TCanvasSurface& s = Canvas.Handle();
  if (Empty() || s.Bits == nullptr || s.Width <= 0 || s.Height <= 0) return;
  const int64_t rw = int64_t(Rect.Right) - Rect.Left, rh = int64_t(Rect.Bottom) - Rect.Top;
  if (rw <= 0 || rh <= 0) return;
  const int32_t left = std::max(Rect.Left, 0), top = std::max(Rect.Top, 0);
  const int32_t right = std::min(Rect.Right, s.Width), bottom = std::min(Rect.Bottom, s.Height);
  if (left >= right || top >= bottom) return;
  for (int32_t y = top; y < bottom; ++y) {
    // Clipping starts at or after Rect.Top, so y - Rect.Top lies in [0, rh) and sy stays below
    // height_; the same holds for x.
    const size_t sy = size_t((int64_t(y) - Rect.Top) * height_ / rh);
    uint32_t* out = s.Bits + ptrdiff_t(y) * s.Width;
    for (int32_t x = left; x < right; ++x) {
      const size_t i = sy * size_t(width_) + size_t((int64_t(x) - Rect.Left) * width_ / rw);
      const uint32_t colour = pixels_[i];
      if (alpha_)
        out[x] = BlendOver(colour, out[x]);
      else if (mask_[i] != 0)
        out[x] ^= colour;
      else
        out[x] = colour | 0xFF000000u;
    }
  }
  Canvas.Changed();
}
