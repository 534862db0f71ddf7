#pragma once

#include "pictures/metafile/metafile_sink.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QTransform>

#include <cstdint>

enum : uint32_t { PS_SOLID = 0, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT, PS_NULL, PS_INSIDEFRAME, PS_USERSTYLE,
                  PS_ALTERNATE };
enum : uint32_t { PS_STYLE_MASK = 0xF, PS_ENDCAP_SQUARE = 0x100, PS_ENDCAP_FLAT = 0x200, PS_JOIN_BEVEL = 0x1000,
                  PS_JOIN_MITER = 0x2000, PS_GEOMETRIC = 0x10000 };
// The device context's miter limit until SETMITERLIMIT changes it.
constexpr double kDefaultMiterLimit = 10;

// How many whole canvas pixels wide Pen draws: its width in logical units
// taken through ToDevice along x and rounded, at least one (a width of 0 is
// one pixel).
int PenPixels(const TGdiPen& Pen, const QTransform& ToDevice);

// Geometric pens (PS_GEOMETRIC, or any pen wider than a pixel on the
// canvas, as pens of the older records are) keep their end caps, joins and
// dashes in proportion to their width; miter joins longer than MiterLimit
// times the width are bevelled. Cosmetic pens draw one-pixel lines with the
// platform's dashes of fixed pixel lengths.
QPen ToQPen(const TGdiPen& Pen, const QTransform& ToDevice, double MiterLimit);

// How far past its path a stroke of Pen may reach, in pixels: a wide pen's
// width, its miter limit times that for miter joins; nothing for a
// one-pixel pen, whose pixels lie on the path.
double PenReach(const QPen& Pen);

// Strokes Path, in canvas pixels whose integer coordinates name pixel
// centres, so that a wide pen spreads evenly to both sides of the pixels a
// one-pixel pen would take.
void StrokeWithPen(QPainter& Painter, const QPainterPath& Path, const QPen& Pen);
