/*
 * Turns a metafile pen into a Qt pen for the canvas. The width is scaled to pixels and capped,
 * dash styles map to Qt's, and the cap and join bits apply only to pens wide enough to show them.
 */
#include "pictures/metafile/metafile_pens.h"

#include "pictures/metafile/metafile_colors.h"
#include "pictures/metafile/metafile_device_context.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kMaxPenWidth = 16384;

}  // namespace

QPen ToQPen(const TGdiPen& Pen, const QTransform& ToDevice) {
  // The low four bits hold the line style; bits 0xF00 give the cap and bits 0xF000 the join.
  const uint32_t style = Pen.Style & 0xF;
  if (style == PS_NULL) return Qt::NoPen;
  // Example: a width of 3 at a scale of 0.4 gives 1.2, which is under 1.5, so the pen draws a
  // one-pixel line.
  const double width = std::min(std::abs(Pen.Width) * XScale(ToDevice), kMaxPenWidth);
  // Width 0 makes Qt draw a cosmetic line one pixel wide.
  QPen pen(ColorRefToQColor(Pen.Color), width < 1.5 ? 0 : width);
  switch (style) {
    case PS_DASH: pen.setStyle(Qt::DashLine); break;
    case PS_DOT: pen.setStyle(Qt::DotLine); break;
    case PS_DASHDOT: pen.setStyle(Qt::DashDotLine); break;
    case PS_DASHDOTDOT: pen.setStyle(Qt::DashDotDotLine); break;
    default: break;
  }
  if (width < 1.5) {
    pen.setCapStyle(Qt::FlatCap);
  } else {
    const uint32_t cap = Pen.Style & 0xF00, join = Pen.Style & 0xF000;
    pen.setCapStyle(cap == 0x100 ? Qt::SquareCap : cap == 0x200 ? Qt::FlatCap : Qt::RoundCap);
    pen.setJoinStyle(join == 0x1000 ? Qt::BevelJoin : join == 0x2000 ? Qt::MiterJoin : Qt::RoundJoin);
  }
  return pen;
}
