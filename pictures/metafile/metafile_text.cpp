#include "pictures/metafile/metafile_text.h"

#include "pictures/metafile/metafile_colors.h"
#include "pictures/metafile/metafile_fonts.h"
#include "pictures/metafile/metafile_pixel_regions.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace {

enum : uint32_t { TA_UPDATECP = 1, TA_RIGHT = 2, TA_CENTER = 6, TA_BOTTOM = 8, TA_BASELINE = 24 };
enum : uint32_t { ETO_OPAQUE = 2, ETO_CLIPPED = 4, ETO_PDY = 0x2000 };
enum : uint8_t { DRAFT_QUALITY = 1, NONANTIALIASED_QUALITY = 3 };
// Text of no height gets a cell of this many logical units.
constexpr double kDefaultCellHeight = 16;
// Glyphs are rendered by FreeType up to this many canvas pixels an em;
// larger ones, where hinting no longer matters and a glyph's pixels would
// outgrow the canvas, are filled from their outlines within the clip.
constexpr double kMaxRenderedEm = 512;

// A run laid out in its font and placed by the alignment. Lengths along
// the run are logical units from the reference point; ToLogical takes the
// run's own axes (x along the baseline, y down) to logical units.
struct TPlacedRun {
  TTextLayout Layout;
  double Em = 0;          // logical units per em
  double WidthScale = 1;  // the font's width against the face's own
  // Each character's origin, and the run's end, on the run's axes: the
  // vertical advances of ETO_PDY move the characters off the baseline.
  std::vector<QPointF> At;
  QPointF Start;          // where the first character starts
  double Baseline = 0;    // the baseline's offset below the reference
  // How far hinting moved the last character's right edge, in canvas
  // pixels, when the run moved on by its hinted advance.
  double EndShift = 0;
  QTransform ToLogical, ToDevice;

  QPointF Total() const { return At.back(); }
  // Character I's origin on the run's axes.
  QPointF Origin(size_t I) const { return Start + At[I] + QPointF(0, Baseline); }
  // The em square, y down, on the run's axes at character I's origin.
  QTransform EmToRun(size_t I) const {
    const QPointF o = Origin(I);
    return QTransform(Em * WidthScale, 0, 0, Em, o.x(), o.y());
  }
  // The em square's size and turn on the canvas (its linear part).
  QTransform EmToCanvas() const { return QTransform(Em * WidthScale, 0, 0, Em, 0, 0) * ToDevice; }
};

// Whether T only scales, turns by quarter turns and mirrors, so that the
// pixel grid of the run is the canvas's.
bool KeepsPixelGrid(const QTransform& T) {
  const auto zero = [](double V) { return std::abs(V) < 1e-9; };
  return (zero(T.m12()) && zero(T.m21())) || (zero(T.m11()) && zero(T.m22()));
}

// Whether glyphs of an em of EmToCanvas are rendered hinted by FreeType.
bool Hinted(const QTransform& EmToCanvas) {
  const double width = std::hypot(EmToCanvas.m11(), EmToCanvas.m12());
  const double height = std::hypot(EmToCanvas.m21(), EmToCanvas.m22());
  return std::max(width, height) <= kMaxRenderedEm && std::min(width, height) >= 1;
}

// The font's quality asks for aliased text, else text is anti-aliased.
bool Grey(const TGdiFont& Font) { return Font.Quality != DRAFT_QUALITY && Font.Quality != NONANTIALIASED_QUALITY; }

// How many whole pixels a pen moves between two hinted glyphs whose facing
// edges hinting moved by RightShift (the first's) and LeftShift (the
// second's): one back where they came closer than unhinted by more than
// half a pixel, one on where they moved apart by that much.
double PairCorrection(double RightShift, double LeftShift) {
  const double d = (RightShift - LeftShift) * 64;
  return d > 32 ? -1 : d < -31 ? 1 : 0;
}

// Text laid out and placed for the state's font, alignment and character
// extra; none when the font's size is out of all measure. LeadShift: how
// far hinting moved the right edge of the character before the run, where
// the run goes on from one (in canvas pixels).
std::optional<TPlacedRun> PlaceRun(const TGdiText& Text, const TDcState& State, const QTransform& T,
                                   double LeadShift) {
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

  // Text runs along its escapement, counter-clockwise on the canvas, and
  // stands upright whichever way the mapping turns the y axis.
  const uint32_t align = State.TextAlign;
  const double angle = font.Escapement / 10 * M_PI / 180;
  const double c = std::cos(angle), s = std::sin(angle), flip = T.determinant() < 0 ? -1 : 1;
  const TGdiPoint ref = (align & TA_UPDATECP) ? State.Position : Text.Reference;
  run.ToLogical = QTransform(c, -flip * s, s, flip * c, ref.X, ref.Y);
  run.ToDevice = run.ToLogical * T;

  // Characters without an advance of the record's move on by their glyph's
  // advance; on the canvas's pixel grid that is the hinted advance in whole
  // pixels, as the glyphs are drawn, with a pixel more or less between two
  // glyphs whose facing edges hinting moved apart or together.
  const QTransform emToCanvas = run.EmToCanvas();
  const bool hinted = Hinted(emToCanvas) && KeepsPixelGrid(run.ToDevice);
  const double pixelsPerUnit = std::hypot(run.ToDevice.m11(), run.ToDevice.m12());
  const size_t count = Text.Chars.size();
  // With ETO_PDY the advances come in pairs, x then y; a positive y
  // advance moves the next character up.
  const bool pairs = (Text.Options & ETO_PDY) != 0;
  const auto given = [&](size_t I) { return (pairs ? 2 * I : I) < Text.Dx.size(); };
  std::vector<std::optional<THintedAdvance>> fitted(count);
  if (hinted)
    for (size_t i = 0; i < count; ++i)
      if (!given(i)) fitted[i] = HintedAdvance(layout.Sources[i], emToCanvas, Grey(font));
  run.At.assign(count + 1, QPointF());
  if (count > 0 && fitted[0]) run.At[0].rx() += PairCorrection(LeadShift, fitted[0]->LeftShift) / pixelsPerUnit;
  for (size_t i = 0; i < count; ++i) {
    const size_t dx = pairs ? 2 * i : i;
    double advance = layout.Advances[i] * em * widthScale;
    if (given(i)) {
      advance = Text.Dx[dx];
    } else {
      if (fitted[i]) {
        double pixels = fitted[i]->Advance;
        if (i + 1 < count && fitted[i + 1]) pixels += PairCorrection(fitted[i]->RightShift, fitted[i + 1]->LeftShift);
        advance = pixels / pixelsPerUnit;
      }
      advance += State.CharExtra;
    }
    const double rise = pairs && dx + 1 < Text.Dx.size() ? Text.Dx[dx + 1] : 0;
    run.At[i + 1] = run.At[i] + QPointF(advance, -rise);
  }
  if (count > 0 && fitted[count - 1]) run.EndShift = fitted[count - 1]->RightShift;
  const QPointF total = run.Total();
  if ((align & TA_CENTER) == TA_CENTER) run.Start = -total / 2;
  else if (align & TA_RIGHT) run.Start = -total;
  run.Baseline = layout.Ascent * em;
  if ((align & TA_BASELINE) == TA_BASELINE) run.Baseline = 0;
  else if (align & TA_BOTTOM) run.Baseline = -layout.Descent * em;
  return run;
}

// The run's underline and strike-out on the canvas.
QPainterPath RunLines(const TPlacedRun& Run, const TGdiFont& Font) {
  const TTextLayout& layout = Run.Layout;
  QPainterPath lines;
  // Lines at least a canvas pixel thick; on an upright run their edges
  // are whole pixels, as the glyphs' hinted stems are.
  const double pixelsPerUnit = std::max(std::sqrt(std::abs(Run.ToDevice.determinant())), 1e-9);
  const bool snap = KeepsPixelGrid(Run.ToDevice);
  const auto addLine = [&](double Position, double Thickness) {
    const double h = std::max(Thickness * Run.Em, 1 / pixelsPerUnit);
    const QRectF line =
        QRectF(Run.Start.x(), Run.Baseline + Position * Run.Em - h / 2, Run.Total().x(), h).normalized();
    QPainterPath p;
    if (snap) {
      // Whole pixels: the line's ends are rounded, its thickness is, so
      // that lines of one thickness keep it wherever they fall.
      const QRectF on = Run.ToDevice.mapRect(line);
      const bool across = std::abs(Run.ToDevice.m11()) >= std::abs(Run.ToDevice.m21());  // along canvas x
      const double left = std::round(on.left()), top = std::round(on.top());
      const double width = across ? std::round(on.right()) - left : std::round(on.width());
      const double height = across ? std::round(on.height()) : std::round(on.bottom()) - top;
      p.addRect(QRectF(left, top, std::max(width, 1.0), std::max(height, 1.0)));
    } else {
      p.addRect(line);
      p = Run.ToDevice.map(p);
    }
    lines.addPath(p);
  };
  if (Font.Underline) addLine(layout.UnderlinePosition, layout.UnderlineThickness);
  if (Font.StrikeOut) addLine(-layout.StrikeOutPosition, layout.StrikeOutThickness);
  return lines;
}

// The run's glyph outlines, unhinted, on the canvas.
QPainterPath RunGlyphOutlines(const TPlacedRun& Run) {
  const TTextLayout& layout = Run.Layout;
  QPainterPath glyphs;
  glyphs.setFillRule(Qt::WindingFill);
  for (size_t i = 0; i < layout.Glyphs.size(); ++i)
    if (!layout.Glyphs[i].isEmpty()) glyphs.addPath((Run.EmToRun(i) * Run.ToDevice).map(layout.Glyphs[i]));
  return glyphs;
}

// Colour over Pixel by Coverage (0..255), as a source of that alpha goes
// over a premultiplied destination.
uint32_t Blend(uint32_t Pixel, uint32_t Colour, uint32_t Coverage) {
  if (Coverage == 255) return Colour;
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t s = (Colour >> shift) & 0xFF, d = (Pixel >> shift) & 0xFF;
    out |= ((s * Coverage + d * (255 - Coverage) + 127) / 255) << shift;
  }
  return out;
}

}  // namespace

void TTextPainter::TextOut(const TGdiText& Text) {
  TDcState& state = dc_.State();
  // Setting each character costs about what an operation does.
  dc_.Budget().Spend(uint64_t(Text.Chars.size()) * kOperationCost);
  const QTransform t = dc_.ToDevice();
  const uint32_t align = state.TextAlign;
  // Runs set one after the other at the current position go on from the
  // last one's hinted edge, as one run would.
  const bool goesOn = (align & TA_UPDATECP) && (align & TA_CENTER) == 0;
  const bool follows = goesOn && runEnd_ && runEnd_->X == state.Position.X && runEnd_->Y == state.Position.Y;
  const std::optional<TPlacedRun> placed = PlaceRun(Text, state, t, follows ? runEndShift_ : 0);
  runEnd_.reset();
  if (!placed) return;
  const TPlacedRun& run = *placed;

  const QPointF total = run.Total();
  if (align & TA_UPDATECP) {
    const QPointF end = (align & TA_CENTER) == TA_CENTER ? QPointF() : (align & TA_RIGHT) ? -total : total;
    const QPointF moved = run.ToLogical.map(end);
    state.Position = {moved.x(), moved.y()};
    if (goesOn) {
      runEnd_ = state.Position;
      runEndShift_ = run.EndShift;
    }
  }
  if (dc_.InPath()) {
    QPainterPath glyphs = RunGlyphOutlines(run);
    glyphs.addPath(RunLines(run, state.Font));
    dc_.Path().addPath(glyphs);
    return;
  }

  QPainter& painter = dc_.Painter();
  dc_.ApplyClip();
  const QRegion rect = dc_.ToRegion(TGdiRegion{{Text.Rect}}, t);
  if (Text.Options & ETO_OPAQUE) {
    const QRegion visible = rect & dc_.CanvasRect();
    dc_.Budget().SpendOn(visible);
    QPainterPath fill;
    fill.addRegion(visible);
    painter.fillPath(fill, ColorRefToQColor(state.BkColor));
  } else if (state.BkMode != kTransparent && total.x() != 0) {
    // An opaque background fills the text's cell.
    const TTextLayout& layout = run.Layout;
    QPainterPath cellBox;
    cellBox.addRect(QRectF(run.Start.x(), run.Baseline - layout.Ascent * run.Em, total.x(),
                           (layout.Ascent + layout.Descent) * run.Em).normalized());
    painter.fillPath(run.ToDevice.map(cellBox), ColorRefToQColor(state.BkColor));
  }
  const bool clipped = (Text.Options & ETO_CLIPPED) != 0;
  if (clipped) painter.setClipRegion(dc_.Drawable() & rect);

  const bool grey = Grey(state.Font);
  const QColor colour = ColorRefToQColor(state.TextColor);
  painter.setRenderHint(QPainter::Antialiasing, grey);
  const QPainterPath lines = RunLines(run, state.Font);
  if (!lines.isEmpty()) {
    dc_.Budget().SpendOn(lines);
    // Upright lines are whole pixels already.
    painter.setRenderHint(QPainter::Antialiasing, grey && !KeepsPixelGrid(run.ToDevice));
    painter.fillPath(lines, colour);
    painter.setRenderHint(QPainter::Antialiasing, grey);
  }

  const TTextLayout& layout = run.Layout;
  if (!Hinted(run.EmToCanvas())) {
    const QPainterPath glyphs = RunGlyphOutlines(run);
    dc_.Budget().SpendOn(glyphs);
    painter.fillPath(glyphs, colour);
    painter.setRenderHint(QPainter::Antialiasing, false);
    return;
  }
  painter.setRenderHint(QPainter::Antialiasing, false);

  // Hinted glyphs from FreeType, their coverage blended in the text colour
  // over what is there, within the clip (and the text's box).
  const QRegion area = clipped ? dc_.Drawable() & rect : dc_.Drawable();
  const QRect reach = area.boundingRect();
  const uint32_t pixel = ColorRefToPixel(state.TextColor);
  for (size_t i = 0; i < layout.Sources.size(); ++i) {
    if (layout.Sources[i].Face == nullptr || layout.Glyphs[i].isEmpty()) continue;
    const QTransform place = run.EmToRun(i) * run.ToDevice;
    // A glyph wholly outside what may be drawn is not rendered at all.
    const QRect bounds = PixelBounds(place.mapRect(layout.Glyphs[i].boundingRect())).adjusted(-2, -2, 2, 2);
    if (!bounds.intersects(reach)) continue;
    const TGlyphCoverage glyph = RenderGlyph(layout.Sources[i], place, place.map(QPointF()), grey);
    if (glyph.Values.empty()) continue;
    dc_.Budget().Spend(uint64_t(glyph.Width) * uint64_t(glyph.Height));
    const QRect box(glyph.Left, glyph.Top, glyph.Width, glyph.Height);
    dc_.ForEachPixel(area & box, [&](int X, int Y, uint32_t& Pixel) {
      const uint8_t c = glyph.Values[size_t(Y - glyph.Top) * size_t(glyph.Width) + size_t(X - glyph.Left)];
      if (c != 0) Pixel = Blend(Pixel, pixel, c);
    });
  }
}
