#include "pictures/metafile/metafile_text.h"

#include "pictures/metafile/metafile_colors.h"
#include "pictures/metafile/metafile_fonts.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace {

enum : uint32_t { TA_UPDATECP = 1, TA_RIGHT = 2, TA_CENTER = 6, TA_BOTTOM = 8, TA_BASELINE = 24 };
enum : uint32_t { ETO_OPAQUE = 2, ETO_CLIPPED = 4, ETO_PDY = 0x2000 };
// Text of no height gets a cell of this many logical units.
constexpr double kDefaultCellHeight = 16;

// A run laid out in its font and placed by the alignment. Lengths along
// the run are logical units from the reference point; ToLogical takes the
// run's own axes (x along the baseline, y down) to logical units.
struct TPlacedRun {
  TTextLayout Layout;
  double Em = 0;          // logical units per em
  double WidthScale = 1;  // the font's width against the face's own
  std::vector<double> At;  // each character's origin, and the run's end
  double Start = 0;        // where the first character starts
  double Baseline = 0;     // the baseline's offset below the reference
  QTransform ToLogical, ToDevice;

  double Total() const { return At.back(); }
};

// Text laid out and placed for the state's font, alignment and character
// extra; none when the font's size is out of all measure.
std::optional<TPlacedRun> PlaceRun(const TGdiText& Text, const TDcState& State, const QTransform& T) {
  const TGdiFont& font = State.Font;
  TPlacedRun run;
  run.Layout = LayOutText(font, Text.Chars, Text.Wide);
  const TTextLayout& layout = run.Layout;
  const double cell = layout.Ascent + layout.Descent;
  const double em = font.Height < 0 ? -font.Height
                    : font.Height > 0 ? font.Height / (cell > 0 ? cell : 1)
                                      : kDefaultCellHeight / (cell > 0 ? cell : 1);
  const double widthScale =
      font.Width != 0 && layout.AverageWidth > 0 ? std::abs(font.Width) / (layout.AverageWidth * em) : 1;
  if (!SaneCoordinate(em) || !SaneCoordinate(widthScale)) return std::nullopt;
  run.Em = em;
  run.WidthScale = widthScale;

  run.At.assign(Text.Chars.size() + 1, 0.0);
  const bool pairs = (Text.Options & ETO_PDY) != 0;
  for (size_t i = 0; i < Text.Chars.size(); ++i) {
    const size_t dx = pairs ? 2 * i : i;
    const double advance = dx < Text.Dx.size() ? Text.Dx[dx] : layout.Advances[i] * em * widthScale + State.CharExtra;
    run.At[i + 1] = run.At[i] + advance;
  }
  const double total = run.Total();
  const uint32_t align = State.TextAlign;
  if ((align & TA_CENTER) == TA_CENTER) run.Start = -total / 2;
  else if (align & TA_RIGHT) run.Start = -total;
  run.Baseline = layout.Ascent * em;
  if ((align & TA_BASELINE) == TA_BASELINE) run.Baseline = 0;
  else if (align & TA_BOTTOM) run.Baseline = -layout.Descent * em;

  // Text runs along its escapement, counter-clockwise on the canvas, and
  // stands upright whichever way the mapping turns the y axis.
  const double angle = font.Escapement / 10 * M_PI / 180;
  const double c = std::cos(angle), s = std::sin(angle), flip = T.determinant() < 0 ? -1 : 1;
  const TGdiPoint ref = (align & TA_UPDATECP) ? State.Position : Text.Reference;
  run.ToLogical = QTransform(c, -flip * s, s, flip * c, ref.X, ref.Y);
  run.ToDevice = run.ToLogical * T;
  return run;
}

// The run's glyph outlines with its underline and strike-out, on the
// canvas.
QPainterPath RunOutline(const TPlacedRun& Run, const TGdiFont& Font) {
  const TTextLayout& layout = Run.Layout;
  QPainterPath glyphs;
  glyphs.setFillRule(Qt::WindingFill);
  for (size_t i = 0; i < layout.Glyphs.size(); ++i) {
    if (layout.Glyphs[i].isEmpty()) continue;
    const QTransform place(Run.Em * Run.WidthScale, 0, 0, Run.Em, Run.Start + Run.At[i], Run.Baseline);
    glyphs.addPath((place * Run.ToDevice).map(layout.Glyphs[i]));
  }
  // Lines at least a canvas pixel thick.
  const double pixelsPerUnit = std::max(std::sqrt(std::abs(Run.ToDevice.determinant())), 1e-9);
  const auto addLine = [&](double Position, double Thickness) {
    const double h = std::max(Thickness * Run.Em, 1 / pixelsPerUnit);
    const QRectF line(Run.Start, Run.Baseline + Position * Run.Em - h / 2, Run.Total(), h);
    glyphs.addPath(Run.ToDevice.map([&] { QPainterPath p; p.addRect(line.normalized()); return p; }()));
  };
  if (Font.Underline) addLine(layout.UnderlinePosition, layout.UnderlineThickness);
  if (Font.StrikeOut) addLine(-layout.StrikeOutPosition, layout.StrikeOutThickness);
  return glyphs;
}

}  // namespace

void TTextPainter::TextOut(const TGdiText& Text) {
  TDcState& state = dc_.State();
  // Setting each character costs about what an operation does.
  dc_.Budget().Spend(uint64_t(Text.Chars.size()) * kOperationCost);
  const QTransform t = dc_.ToDevice();
  const std::optional<TPlacedRun> placed = PlaceRun(Text, state, t);
  if (!placed) return;
  const TPlacedRun& run = *placed;
  const QPainterPath glyphs = RunOutline(run, state.Font);

  const uint32_t align = state.TextAlign;
  const double total = run.Total();
  if (align & TA_UPDATECP) {
    const double end = (align & TA_CENTER) == TA_CENTER ? 0 : (align & TA_RIGHT) ? -total : total;
    const QPointF moved = run.ToLogical.map(QPointF(end, 0));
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
    const TTextLayout& layout = run.Layout;
    QPainterPath cellBox;
    cellBox.addRect(QRectF(run.Start, run.Baseline - layout.Ascent * run.Em, total,
                           (layout.Ascent + layout.Descent) * run.Em).normalized());
    painter.fillPath(run.ToDevice.map(cellBox), ColorRefToQColor(state.BkColor));
  }
  if (Text.Options & ETO_CLIPPED) painter.setClipRegion(dc_.Drawable() & rect);
  painter.fillPath(glyphs, ColorRefToQColor(state.TextColor));
}
