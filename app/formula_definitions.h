#pragma once

// The catalogue's formulas written out in the formula-text notation
// (app/formula_text.h), one per formula in catalogue order: what each
// computes, where its label abbreviates (formulas 5, 10, 11, 12 and 22).
// Parsed and evaluated, definition N gives formula N's weightmap.

#include <cstdint>
#include <string_view>

// Definition N, 1 <= N <= FormulaCount; any other N raises.
std::string_view FormulaDefinition(int32_t N);
