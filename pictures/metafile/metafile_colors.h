#pragma once

#include "pictures/qt_color.h"

#include <QColor>

#include <cstdint>

// A colour reference holds red, green and blue in its low three bytes; its
// top byte carries palette flags, not colour.
inline uint32_t ColorRefToPixel(uint32_t ColorRef) { return 0xFF000000u | RGBToPixel(ColorRef & 0xFFFFFF); }

inline QColor ColorRefToQColor(uint32_t ColorRef) { return ToQColor(TColor(ColorRef & 0xFFFFFF)); }
