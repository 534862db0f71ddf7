#include "pictures/metafile/metafile_pens.h"

#include "pictures/metafile/metafile_colors.h"
#include "pictures/metafile/metafile_device_context.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace {

constexpr double kMaxPenWidth = 16384;
// Longer dashes than this many pen widths come only from damaged files.
constexpr double kMaxDash = 1e6;

// The dashes and gaps of the styled pens: in pixels for cosmetic pens, in
// pen widths for geometric ones.
QList<qreal> StyleDashes(uint32_t Style, bool Geometric) {
  switch (Style) {
    case PS_DASH: return Geometric ? QList<qreal>{3, 1} : QList<qreal>{18, 6};
    case PS_DOT: return Geometric ? QList<qreal>{1, 1} : QList<qreal>{3, 3};
    case PS_DASHDOT: return Geometric ? QList<qreal>{3, 1, 1, 1} : QList<qreal>{9, 6, 3, 6};
    case PS_DASHDOTDOT: return Geometric ? QList<qreal>{3, 1, 1, 1, 1, 1} : QList<qreal>{9, 3, 3, 3, 3, 3};
    case PS_ALTERNATE: return {1, 1};
    default: return {};
  }
}

// A user style's lengths (logical units for a geometric pen, pixels for a
// cosmetic one) in units of the pen's width. An odd count repeats with dash
// and gap swapped, which the doubled list gives. A style shorter than a
// pixel in all draws solid, as the dashes could not be told apart.
QList<qreal> UserDashes(const TGdiPen& Pen, bool Geometric, double Scale, int Pixels) {
  QList<qreal> dashes;
  for (double d : Pen.Dashes) {
    const double length = Geometric ? std::abs(d) * Scale / Pixels : std::abs(d);
    dashes.push_back(std::isfinite(length) ? std::min(length, kMaxDash) : 0.0);
  }
  if (dashes.size() % 2 != 0) dashes.append(QList<qreal>(dashes));
  const double unit = Geometric ? Pixels : 1;
  if (std::accumulate(dashes.begin(), dashes.end(), 0.0) * unit < 1) return {};
  return dashes;
}

}  // namespace

int PenPixels(const TGdiPen& Pen, const QTransform& ToDevice) {
  const double width = std::abs(Pen.Width) * XScale(ToDevice);
  return int(std::clamp(std::round(std::isfinite(width) ? width : 0.0), 1.0, kMaxPenWidth));
}

QPen ToQPen(const TGdiPen& Pen, const QTransform& ToDevice, double MiterLimit) {
  const uint32_t style = Pen.Style & PS_STYLE_MASK;
  if (style == PS_NULL) return Qt::NoPen;
  const int pixels = PenPixels(Pen, ToDevice);
  const bool geometric = (Pen.Style & PS_GEOMETRIC) != 0 || pixels > 1;
  // One pixel is Qt's cosmetic pen, which takes the same pixels whatever
  // the caps.
  QPen pen(ColorRefToQColor(Pen.Color), pixels > 1 ? pixels : 0);
  pen.setCapStyle(Qt::FlatCap);
  const QList<qreal> dashes =
      style == PS_USERSTYLE ? UserDashes(Pen, geometric, XScale(ToDevice), pixels) : StyleDashes(style, geometric);
  if (geometric) {
    const uint32_t cap = Pen.Style & 0xF00, join = Pen.Style & 0xF000;
    pen.setCapStyle(cap == PS_ENDCAP_SQUARE ? Qt::SquareCap : cap == PS_ENDCAP_FLAT ? Qt::FlatCap : Qt::RoundCap);
    pen.setJoinStyle(join == PS_JOIN_BEVEL ? Qt::BevelJoin : join == PS_JOIN_MITER ? Qt::SvgMiterJoin : Qt::RoundJoin);
    // Qt's limit is the platform's: the miter's length over the width.
    pen.setMiterLimit(MiterLimit);
  }
  if (!dashes.isEmpty()) pen.setDashPattern(dashes);
  return pen;
}

double PenReach(const QPen& Pen) {
  const double width = Pen.widthF();
  if (Pen.style() == Qt::NoPen || width <= 0) return 0;
  return Pen.joinStyle() == Qt::SvgMiterJoin ? width * std::max(Pen.miterLimit(), 1.0) : width;
}

void StrokeWithPen(QPainter& Painter, const QPainterPath& Path, const QPen& Pen) {
  if (Pen.style() == Qt::NoPen) return;
  // A cosmetic line at an integer coordinate already takes that pixel; a
  // wide outline is centred on the pixel's centre, a sixteenth of a pixel
  // short of it, so that an edge falling on a row or column of pixel
  // centres takes the one above or to the left, as a flat end at the
  // line's last point leaves that point out.
  constexpr double kCentre = 0.5 - 1.0 / 16;
  if (Pen.widthF() > 0) Painter.strokePath(Path.translated(kCentre, kCentre), Pen);
  else Painter.strokePath(Path, Pen);
}
