#include "pictures/metafile/metafile_text.h"

#include "pictures/metafile/metafile_colors.h"
#include "pictures/metafile/metafile_fonts.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

enum : uint32_t { TA_UPDATECP = 1, TA_RIGHT = 2, TA_CENTER = 6, TA_BOTTOM = 8, TA_BASELINE = 24 };
enum : uint32_t { ETO_OPAQUE = 2, ETO_CLIPPED = 4, ETO_PDY = 0x2000 };
// Text of no height gets a cell of this many logical units.
constexpr double kDefaultCellHeight = 16;

}  // namespace

void TTextPainter::TextOut(const TGdiText& Text) {
  TDcState& state = dc_.State();
  // Setting each character costs about what an operation does.
  dc_.Budget().Spend(uint64_t(Text.Chars.size()) * kOperationCost);
  const TGdiFont& font = state.Font;
  const TTextLayout layout = LayOutText(font, Text.Chars, Text.Wide);
  const QTransform t = dc_.ToDevice();
  const double cell = layout.Ascent + layout.Descent;
  const double em = font.Height < 0 ? -font.Height
                    : font.Height > 0 ? font.Height / (cell > 0 ? cell : 1)
                                      : kDefaultCellHeight / (cell > 0 ? cell : 1);
  const double widthScale = font.Width != 0 && layout.AverageWidth > 0 ? std::abs(font.Width) / (layout.AverageWidth * em) : 1;
  if (!SaneCoordinate(em) || !SaneCoordinate(widthScale)) return;

  // Positions along the baseline in logical units.
  std::vector<double> at(Text.Chars.size() + 1, 0.0);
  const bool pairs = (Text.Options & ETO_PDY) != 0;
  for (size_t i = 0; i < Text.Chars.size(); ++i) {
    const size_t dx = pairs ? 2 * i : i;
    const double advance = dx < Text.Dx.size() ? Text.Dx[dx] : layout.Advances[i] * em * widthScale + state.CharExtra;
    at[i + 1] = at[i] + advance;
  }
  const double total = at.back();
  const uint32_t align = state.TextAlign;
  double start = 0;
  if ((align & TA_CENTER) == TA_CENTER) start = -total / 2;
  else if (align & TA_RIGHT) start = -total;
  double baseline = layout.Ascent * em;
  if ((align & TA_BASELINE) == TA_BASELINE) baseline = 0;
  else if (align & TA_BOTTOM) baseline = -layout.Descent * em;

  // Text runs along its escapement, counter-clockwise on the canvas, and
  // stands upright whichever way the mapping turns the y axis.
  const double angle = font.Escapement / 10 * M_PI / 180;
  const double c = std::cos(angle), s = std::sin(angle), flip = t.determinant() < 0 ? -1 : 1;
  const TGdiPoint ref = (align & TA_UPDATECP) ? state.Position : Text.Reference;
  const QTransform toLogical(c, -flip * s, s, flip * c, ref.X, ref.Y);
  const QTransform toDevice = toLogical * t;

  QPainterPath glyphs;
  glyphs.setFillRule(Qt::WindingFill);
  for (size_t i = 0; i < layout.Glyphs.size(); ++i) {
    if (layout.Glyphs[i].isEmpty()) continue;
    const QTransform place(em * widthScale, 0, 0, em, start + at[i], baseline);
    glyphs.addPath((place * toDevice).map(layout.Glyphs[i]));
  }
  // Lines at least a canvas pixel thick.
  const double pixelsPerUnit = std::max(std::sqrt(std::abs(toDevice.determinant())), 1e-9);
  const auto addLine = [&](double Position, double Thickness) {
    const double h = std::max(Thickness * em, 1 / pixelsPerUnit);
    const QRectF line(start, baseline + Position * em - h / 2, total, h);
    glyphs.addPath(toDevice.map([&] { QPainterPath p; p.addRect(line.normalized()); return p; }()));
  };
  if (font.Underline) addLine(layout.UnderlinePosition, layout.UnderlineThickness);
  if (font.StrikeOut) addLine(-layout.StrikeOutPosition, layout.StrikeOutThickness);

  if (align & TA_UPDATECP) {
    const double end = (align & TA_CENTER) == TA_CENTER ? 0 : (align & TA_RIGHT) ? -total : total;
    const QPointF moved = toLogical.map(QPointF(end, 0));
    state.Position = {moved.x(), moved.y()};
  }
  if (dc_.InPath()) {
    dc_.Path().addPath(glyphs);
    return;
  }

  QPainter& painter = dc_.Painter();
  dc_.Budget().SpendOn(glyphs);
  dc_.ApplyClip();
  const QRegion rect = dc_.ToRegion(TGdiRegion{{Text.Rect}}, t);
  if (Text.Options & ETO_OPAQUE) {
    const QRegion visible = rect & dc_.CanvasRect();
    dc_.Budget().SpendOn(visible);
    QPainterPath fill;
    fill.addRegion(visible);
    painter.fillPath(fill, ColorRefToQColor(state.BkColor));
  } else if (state.BkMode != kTransparent && total != 0) {
    // An opaque background fills the text's cell.
    QPainterPath cellBox;
    cellBox.addRect(QRectF(start, baseline - layout.Ascent * em, total, cell * em).normalized());
    painter.fillPath(toDevice.map(cellBox), ColorRefToQColor(state.BkColor));
  }
  if (Text.Options & ETO_CLIPPED) painter.setClipRegion(dc_.Drawable() & rect);
  painter.fillPath(glyphs, ColorRefToQColor(state.TextColor));
}
