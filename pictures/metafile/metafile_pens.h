#pragma once

#include "pictures/metafile/metafile_sink.h"

#include <QPen>
#include <QTransform>

#include <cstdint>

enum : uint32_t { PS_SOLID = 0, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT, PS_NULL };

// The Qt pen that draws Pen on the canvas, its width in logical units
// taken through ToDevice. Pens thinner than a pixel and a half draw
// one-pixel lines with flat ends; wider ones keep the pen's end caps and
// joins.
QPen ToQPen(const TGdiPen& Pen, const QTransform& ToDevice);
