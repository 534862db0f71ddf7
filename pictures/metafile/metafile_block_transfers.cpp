/*
 * Plays one bitmap transfer record pixel by pixel. Each canvas pixel inside the device bounds of
 * the destination box (cut to the canvas and clip) is mapped back through the inverse transform
 * and placed as a fraction of that box. That fraction picks the nearest source pixel. The pixel
 * then gets either a source-over blend or a ternary raster operation of brush, source and
 * destination; the mask chooses the foreground or background code. Nothing is drawn while a path
 * is open.
 */
#include "pictures/metafile/metafile_block_transfers.h"

#include "pictures/metafile/metafile_pixel_regions.h"

#include <algorithm>
#include <cmath>

namespace {

// The ternary raster operation Code (bits 16..23 of a raster operation) on
// pattern, source and destination, bit by bit: bit (P << 2 | S << 1 | D) of
// Code is the result.
uint32_t Rop3(uint8_t Code, uint32_t P, uint32_t S, uint32_t D) {
  uint32_t result = 0;
  // Each set bit i adds the minterm for one combination of P, S and D. For Code 0xCC the set bits
  // are 2, 3, 6 and 7, exactly those with S on, so the sum is S itself.
  for (int i = 0; i < 8; ++i)
    if (Code >> i & 1) result |= (i & 4 ? P : ~P) & (i & 2 ? S : ~S) & (i & 1 ? D : ~D);
  return result;
}

}  // namespace

void TBlockTransferPainter::Blit(const TGdiBlit& B) {
  if (dc_.InPath()) return;
  const QTransform t = dc_.ToDevice();
  bool invertible = false;
  const QTransform back = t.inverted(&invertible);
  const double dw = B.Dest.Right - B.Dest.Left, dh = B.Dest.Bottom - B.Dest.Top;
  if (!invertible || dw == 0 || dh == 0) return;
  const QRegion area(PixelBounds(t.map(QPolygonF(NormalizedBox(B.Dest))).boundingRect()) & dc_.CanvasRect());

  const TGdiBitmap* bitmap = B.Bitmap.get();
  TGdiBox source = B.Source;
  if (bitmap && B.FromBottom) {
    // Rows counted from the bottom: the source's top edge is its highest row.
    source.Top = bitmap->Height - B.Source.Bottom;
    source.Bottom = bitmap->Height - B.Source.Top;
  }
  const double sw = source.Right - source.Left, sh = source.Bottom - source.Top;
  const uint8_t fore = uint8_t(B.Rop >> 16), backRop = uint8_t(B.Rop >> 24);
  // Operations that read the source need one.
  const auto readsSource = [](uint8_t Code) { return ((Code >> 2) & 0x33) != (Code & 0x33); };
  // Without a bitmap, a raster operation that reads the source draws nothing. An alpha blend still
  // runs with a source of 0.
  if (!B.Alpha && bitmap == nullptr && (readsSource(fore) || (B.Mask && readsSource(backRop)))) return;
  const TGdiBrush brush = dc_.State().Brush;
  const TBrushColours colours = dc_.BrushColours();
  dc_.ForEachPixel(area, [&](int X, int Y, uint32_t& Pixel) {
    const QPointF l = back.map(QPointF(X + 0.5, Y + 0.5));
    const double fx = (l.x() - B.Dest.Left) / dw, fy = (l.y() - B.Dest.Top) / dh;
    // Under rotation the bounding rectangle covers more than the box, so pixel centres outside the
    // half-open box are skipped here.
    if (fx < 0 || fx >= 1 || fy < 0 || fy >= 1) return;
    uint32_t s = 0;
    bool masked = true;
    if (bitmap) {
      const double sx = std::floor(source.Left + fx * sw), sy = std::floor(source.Top + fy * sh);
      if (sx < 0 || sy < 0 || sx >= bitmap->Width || sy >= bitmap->Height) return;
      s = bitmap->Pixels[size_t(sy) * size_t(bitmap->Width) + size_t(sx)];
      if (B.Mask) {
        // Mask coordinates are counted from the source's corner plus MaskOrigin. A mask pixel
        // outside the mask leaves masked true, so the foreground code applies.
        const double mx = sx - source.Left + B.MaskOrigin.X, my = sy - source.Top + B.MaskOrigin.Y;
        const TGdiBitmap& m = *B.Mask;
        if (mx >= 0 && my >= 0 && mx < m.Width && my < m.Height) {
          const uint32_t mp = m.Pixels[size_t(my) * size_t(m.Width) + size_t(mx)];
          // A mask pixel with MonoZero's colour selects the background code.
          masked = (mp & 0xFFFFFF) != (m.MonoZero & 0xFFFFFF);
        }
      }
    }
    if (B.Alpha) {
      // Source over, the source premultiplied when it brings its own alpha.
      const uint32_t ca = B.ConstantAlpha;
      // With the source's alpha, the source colour is taken as premultiplied and only the
      // destination is weighted by 255 minus the scaled alpha. For example, ca 128, source alpha
      // 255, sc 200 and dc 100 give sa 128 and (25600 + 12700 + 127) / 255 = 150.
      const uint32_t sa = B.SourceAlpha ? (s >> 24) * ca / 255 : ca;
      uint32_t out = 0xFF000000u;
      for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t sc = s >> shift & 0xFF, dc = Pixel >> shift & 0xFF;
        const uint32_t v = B.SourceAlpha ? (sc * ca + dc * (255 - sa) + 127) / 255
                                         : (sc * ca + dc * (255 - ca) + 127) / 255;
        // A premultiplied colour larger than its alpha could pass 255, so each channel is clamped.
        out |= std::min<uint32_t>(v, 255) << shift;
      }
      Pixel = out;
      return;
    }
    const uint8_t code = masked ? fore : backRop;
    // Only the colour bytes come from the operation; the pixel is kept opaque.
    Pixel = 0xFF000000u | (Rop3(code, BrushPixel(brush, colours, X, Y), s, Pixel) & 0x00FFFFFFu);
  });
}
