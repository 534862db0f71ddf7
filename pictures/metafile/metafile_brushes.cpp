/*
 * Turns a record's brush either into a Qt brush for shapes that Qt fills, or into one pixel colour
 * for records that compute pixels themselves. Patterns marked ColoursFromText take the device
 * context's text or background colour, depending on whether a pixel matches MonoZero. Other
 * patterns keep their own colour, made opaque. Hatches use Qt's hatch styles on the first path and
 * an 8 by 8 test on the second; unknown hatch numbers fill solid in both.
 */
#include "pictures/metafile/metafile_brushes.h"

#include "pictures/metafile/metafile_colors.h"

#include <QImage>

namespace {

// The 8 x 8 hatch patterns: whether pixel (X, Y) lies on a line.
bool OnHatch(uint32_t Hatch, int64_t X, int64_t Y) {
  const int64_t x = X & 7, y = Y & 7;
  switch (Hatch) {
    case 0: return y == 7;
    case 1: return x == 7;
    case 2: return x == y;
    // The anti-diagonal runs from (0, 7) to (7, 0).
    case 3: return x == 7 - y;
    case 4: return x == 7 || y == 7;
    case 5: return x == y || x == 7 - y;
    default: return true;
  }
}

bool HasPattern(const TGdiBrush& Brush) {
  // A pattern with no pixels counts as no pattern. This also keeps the modulo in BrushPixel from
  // dividing by zero.
  return Brush.Style == BS_PATTERN && Brush.Pattern && Brush.Pattern->Width > 0 && Brush.Pattern->Height > 0;
}

uint32_t PatternPixel(const TGdiBitmap& Pattern, const TBrushColours& Colours, int64_t X, int64_t Y) {
  const uint32_t p = Pattern.Pixels[size_t(Y) * size_t(Pattern.Width) + size_t(X)];
  if (!Pattern.ColoursFromText) return p | 0xFF000000u;
  return ColorRefToPixel((p & 0xFFFFFF) == (Pattern.MonoZero & 0xFFFFFF) ? Colours.Text : Colours.Background);
}

QImage PatternImage(const TGdiBitmap& Pattern, const TBrushColours& Colours) {
  QImage image(Pattern.Width, Pattern.Height, QImage::Format_ARGB32);
  for (int32_t y = 0; y < Pattern.Height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
    for (int32_t x = 0; x < Pattern.Width; ++x) row[x] = PatternPixel(Pattern, Colours, x, y);
  }
  return image;
}

}  // namespace

QBrush ToQBrush(const TGdiBrush& Brush, const TBrushColours& Colours, TWorkBudget& Budget) {
  if (Brush.Style == BS_SOLID) return QBrush(ColorRefToQColor(Brush.Color));
  if (HasPattern(Brush)) {
    // The pattern's area is paid before its image is built.
    Budget.Spend(uint64_t(Brush.Pattern->Width) * uint64_t(Brush.Pattern->Height));
    return QBrush(PatternImage(*Brush.Pattern, Colours));
  }
  // BS_NULL, unknown styles and a pattern brush without a usable pattern fill nothing.
  if (Brush.Style != BS_HATCHED) return Qt::NoBrush;
  static const Qt::BrushStyle hatches[] = {Qt::HorPattern, Qt::VerPattern, Qt::FDiagPattern,
                                           Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
  return QBrush(ColorRefToQColor(Brush.Color), Brush.Hatch < 6 ? hatches[Brush.Hatch] : Qt::SolidPattern);
}

uint32_t BrushPixel(const TGdiBrush& Brush, const TBrushColours& Colours, int64_t X, int64_t Y) {
  if (HasPattern(Brush)) {
    const TGdiBitmap& p = *Brush.Pattern;
    // The sum-and-modulo keeps negative coordinates inside the pattern. For X = -3 and width 8, -3
    // % 8 is -3, and (-3 + 8) % 8 is 5.
    return PatternPixel(p, Colours, ((X % p.Width) + p.Width) % p.Width, ((Y % p.Height) + p.Height) % p.Height);
  }
  if (Brush.Style == BS_HATCHED) return ColorRefToPixel(OnHatch(Brush.Hatch, X, Y) ? Brush.Color : Colours.Background);
  // Every other style, including BS_NULL, gives Brush.Color.
  return ColorRefToPixel(Brush.Color);
}
