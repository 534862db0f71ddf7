#pragma once

#include "pictures/metafile/metafile_sink.h"
#include "pictures/metafile/metafile_work_budget.h"

#include <QBrush>

#include <cstdint>

enum : uint32_t { BS_SOLID = 0, BS_NULL = 1, BS_HATCHED = 2, BS_PATTERN = 3 };

// The colour references a brush borrows from the device context: a
// monochrome pattern's 0 bits take Text and its 1 bits Background, and a
// hatch shows Background between its lines.
struct TBrushColours {
  uint32_t Text = 0;
  uint32_t Background = 0xFFFFFF;
};

// The Qt brush that fills with Brush; a pattern's pixels are paid from
// Budget. Hatch gaps come from the painter's background.
QBrush ToQBrush(const TGdiBrush& Brush, const TBrushColours& Colours, TWorkBudget& Budget);

// Brush's colour at canvas pixel (X, Y), its patterns anchored at the
// canvas's corner, for the records that compute pixels one by one.
uint32_t BrushPixel(const TGdiBrush& Brush, const TBrushColours& Colours, int64_t X, int64_t Y);
