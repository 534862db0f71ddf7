#pragma once

// A weightmap formula written by the user as text, in the notation of the
// catalogue's labels, parsed once into a program that evaluates a whole row
// of the weightmap per instruction.
//
// The notation, keywords in any case:
//   operands        decimal or $hexadecimal integers up to 32 bits, x, y,
//                   cosTab[i], (e), min(a,b), max(a,b), abs(a), clamp(a)
//   unary           -a, +a                    binds tightest
//   multiplicative  * / div mod and shl shr   left to right
//   additive        + - or xor                left to right
// so "x-y and $1FF" is x - (y and $1FF), and "-x shr 1" is (-x) shr 1.
// Values are 32-bit two's-complement integers; the operations are those of
// app/formula_operations.h: +, - and * wrap, / and div truncate toward zero,
// mod takes the dividend's sign, a zero divisor gives 0, shift counts are
// taken and 31 and shr is logical, cosTab takes its index and $1FF, clamp
// limits to 0..255. A pixel's weight is the formula's value clamped to 0..255.

#include "base/exceptions.h"
#include "raster/bitmap/color.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A formula text that does not parse. Column counts characters from 0 (a
// column equal to the text's length is its end); Expected says what would
// have been read there and Found what was there instead. The message is
// "expected <Expected>, found <Found>".
class EFormulaSyntax : public Exception {
public:
  EFormulaSyntax(int32_t Column, std::string Expected, std::string Found);
  int32_t Column() const noexcept { return column_; }
  const std::string& Expected() const noexcept { return expected_; }
  const std::string& Found() const noexcept { return found_; }

private:
  int32_t column_;
  std::string expected_;
  std::string found_;
};

// The formula, a line with a caret under the error's column, and the
// error's message, each line ending in a newline.
std::string FormatFormulaError(std::string_view Text, const EFormulaSyntax& Error);

// Texts longer than this are refused, and brackets, calls and signs nest at
// most kFormulaMaxNesting deep, so that parsing a hostile text stays cheap.
inline constexpr int32_t kFormulaMaxLength = 4096;
inline constexpr int32_t kFormulaMaxNesting = 256;

inline constexpr int32_t kWeightmapSide = 256;

// The compiled form: steps of a stack machine whose every slot is a row of
// values, one per x.
enum class TFormulaOp : uint8_t {
  PushX,
  PushY,
  PushConst,
  // One operand, on the stack.
  Negate,
  Abs,
  Clamp,
  CosTab,
  // Two operands.
  Add,
  Subtract,
  Multiply,
  Divide,
  Modulo,
  And,
  Or,
  Xor,
  ShiftLeft,
  ShiftRight,
  Min,
  Max,
};

struct TFormulaStep {
  TFormulaOp Op;
  // Where a two-operand step finds its operands: both on the stack, or
  // Value as its right or its left one and the other on the stack.
  enum TOperands : uint8_t { Stacked, ValueRight, ValueLeft } Operands = Stacked;
  // The constant of PushConst and of the steps with a Value operand.
  int32_t Value = 0;
};

struct TFormulaCode {
  std::vector<TFormulaStep> Steps;
  // The most slots the stack holds at once.
  int32_t Depth = 0;
};

// Parses Text, folding what does not depend on x, y or cosTab; raises
// EFormulaSyntax.
TFormulaCode CompileFormula(std::string_view Text);

class TFormulaProgram {
public:
  // Parses Text; raises EFormulaSyntax. cosTab is read when the program
  // runs, so BuildCosTab must have filled it by then, not by now.
  explicit TFormulaProgram(std::string_view Text) : code_(CompileFormula(Text)) {}

  // The formula's value at (x, y), any 32-bit x and y.
  int32_t Evaluate(int32_t x, int32_t y) const;
  // The value clamped to 0..255: what the weightmap shows.
  int32_t Weight(int32_t x, int32_t y) const;
  // As a weightmap formula, a callable of x and y giving the weight.
  int32_t operator()(int32_t x, int32_t y) const { return Weight(x, y); }

  // Weight(x, y) for x = 0 .. Count - 1.
  void WeightRow(int32_t y, uint8_t* Weights, int32_t Count) const;
  // The same weights as opaque greys, in the shape of the catalogue's rows.
  void GreyRow(int32_t y, TColor32* Row, int32_t Count) const;
  // The whole 256 x 256 weightmap in its pixel order: row r (top first),
  // column c holds Weight(c, 255 - r).
  void Weightmap(std::span<uint8_t, kWeightmapSide * kWeightmapSide> Weights) const;

  const TFormulaCode& Code() const noexcept { return code_; }

private:
  // Leaves Evaluate(X0 + i, y) in Stack[i] for i < Count <= kWeightmapSide;
  // Stack holds Code().Depth * Count values.
  void Run(int32_t X0, int32_t y, int32_t Count, int32_t* Stack) const;
  // WeightRow with a Stack of Code().Depth * kWeightmapSide values.
  void WeightRow(int32_t y, uint8_t* Weights, int32_t Count, int32_t* Stack) const;

  TFormulaCode code_;
};
