#pragma once

// The operations of a formula text on 32-bit two's-complement integers, one
// function each, shared by the parser's constant folding and the evaluator's
// row loops so that both compute the same value. Sums, differences,
// products and negations wrap; they are computed on uint32_t, whose
// conversion back to int32_t is modular, so no value is undefined.

#include "app/formula_catalogue.h"
#include "app/formula_text.h"

#include <algorithm>
#include <cstdint>

namespace formula_ops {

constexpr int32_t Wrap(uint32_t V) { return static_cast<int32_t>(V); }

constexpr int32_t Negate(int32_t a) { return Wrap(0u - uint32_t(a)); }
// abs of the least integer wraps to itself, as negating it does.
constexpr int32_t Abs(int32_t a) { return a < 0 ? Negate(a) : a; }
constexpr int32_t Clamp(int32_t a) { return std::clamp(a, 0, 255); }
inline int32_t CosTab(int32_t a) { return cosTab[a & 0x1FF]; }

constexpr int32_t Add(int32_t a, int32_t b) { return Wrap(uint32_t(a) + uint32_t(b)); }
constexpr int32_t Subtract(int32_t a, int32_t b) { return Wrap(uint32_t(a) - uint32_t(b)); }
constexpr int32_t Multiply(int32_t a, int32_t b) { return Wrap(uint32_t(a) * uint32_t(b)); }

// Truncating toward zero; a zero divisor gives 0, and the one quotient that
// does not fit, the least integer divided by -1, wraps to itself.
constexpr int32_t Divide(int32_t a, int32_t b) { return b == 0 ? 0 : b == -1 ? Negate(a) : a / b; }
// The remainder of Divide, with the dividend's sign; 0 for a zero divisor.
constexpr int32_t Modulo(int32_t a, int32_t b) { return b == 0 || b == -1 ? 0 : a % b; }

constexpr int32_t And(int32_t a, int32_t b) { return a & b; }
constexpr int32_t Or(int32_t a, int32_t b) { return a | b; }
constexpr int32_t Xor(int32_t a, int32_t b) { return a ^ b; }
// Shift counts are taken and 31, as the x86 shift instructions take them, so
// "x shl 33" is "x shl 1" and a negative count shifts by its low five bits.
// shr is logical: zeros come in at the top whatever the sign.
constexpr int32_t ShiftLeft(int32_t a, int32_t b) { return Wrap(uint32_t(a) << (b & 31)); }
constexpr int32_t ShiftRight(int32_t a, int32_t b) { return Wrap(uint32_t(a) >> (b & 31)); }
constexpr int32_t Min(int32_t a, int32_t b) { return std::min(a, b); }
constexpr int32_t Max(int32_t a, int32_t b) { return std::max(a, b); }

// Op applied to constants, for folding; never called for CosTab, whose table
// may not be filled yet when a formula is parsed.
constexpr int32_t Apply(TFormulaOp Op, int32_t a, int32_t b) {
  switch (Op) {
    case TFormulaOp::Negate: return Negate(a);
    case TFormulaOp::Abs: return Abs(a);
    case TFormulaOp::Clamp: return Clamp(a);
    case TFormulaOp::Add: return Add(a, b);
    case TFormulaOp::Subtract: return Subtract(a, b);
    case TFormulaOp::Multiply: return Multiply(a, b);
    case TFormulaOp::Divide: return Divide(a, b);
    case TFormulaOp::Modulo: return Modulo(a, b);
    case TFormulaOp::And: return And(a, b);
    case TFormulaOp::Or: return Or(a, b);
    case TFormulaOp::Xor: return Xor(a, b);
    case TFormulaOp::ShiftLeft: return ShiftLeft(a, b);
    case TFormulaOp::ShiftRight: return ShiftRight(a, b);
    case TFormulaOp::Min: return Min(a, b);
    case TFormulaOp::Max: return Max(a, b);
    default: return a;
  }
}

}  // namespace formula_ops
