#pragma once

// Weightmap generation: a weight function of (x, y) rendered into the
// weightmap as opaque greys, x the column and y = 255 - row.

#include "app/formula_catalogue.h"
#include "app/formula_text.h"
#include "raster/bitmap/bitmap32.h"

#include <cstdint>
#include <functional>

// The size start-up gives the weightmap, in both directions.
inline constexpr int32_t WeightmapSize = 256;

// The weight at column x and y = 255 - row; only its low 8 bits count.
using TWeightFunction = std::function<int32_t(int32_t x, int32_t y)>;

// Pixel (c, r) becomes the grey Func(c, 255 - r), opaque, stored through the
// bitmap's combine mode. The functions take bytes, so a weightmap larger
// than 256 x 256 raises. Sends no change notification.
void RenderWeightmap(TBitmap32& Weightmap, const TWeightFunction& Func);

// The same for a catalogue formula, a row at a time with its Func inlined.
void RenderWeightmap(TBitmap32& Weightmap, const WeightFormula& Formula);

// The same for a user's formula, a row at a time: the weight is the
// formula's value limited to 0..255.
void RenderWeightmap(TBitmap32& Weightmap, const TFormulaProgram& Program);
