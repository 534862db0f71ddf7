#pragma once

#include "base/colors.h"

#include <QColor>

// The Qt colour of Color, system colours looked up.
inline QColor ToQColor(TColor Color) {
  const uint32_t rgb = ColorToRGB(Color);
  return QColor(int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF));
}
