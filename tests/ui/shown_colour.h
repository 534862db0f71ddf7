#pragma once

#include "raster/bitmap/color.h"

#include <QColor>

// The colour a view shows for a bitmap pixel whose alpha it ignores.
inline QRgb ShownOpaque(TColor32 Pixel) { return 0xFF000000u | (Pixel & 0xFFFFFF); }
