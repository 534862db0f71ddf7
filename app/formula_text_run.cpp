/*
 * Runs compiled formula steps over a row of pixels at once. The stack holds one row of Count
 * values per level, and Run hands each step to Each for one-operand operations or to Pairs for
 * two. Evaluate runs a single pixel, while WeightRow, GreyRow and Weightmap run rows in chunks of
 * at most kWeightmapSide values. Every caller's stack therefore needs Depth times the chunk length
 * values.
 */
#include "app/formula_operations.h"
#include "app/formula_text.h"

#include <algorithm>
#include <array>

namespace ops = formula_ops;

namespace {

// Each step runs over the whole row of values in one loop with its operation
// inlined, so the cost of choosing the step is shared by up to 256 pixels
// and the simple operations vectorise.
template <int32_t (*Op)(int32_t)>
void Each(int32_t* Values, int32_t Count) {
  // Works on the top row in place; the stack height does not change.
  for (int32_t i = 0; i < Count; ++i) Values[i] = Op(Values[i]);
}

// Next is the stack's first free slot; a stacked step takes the two slots
// below it and leaves its result in the lower one.
template <int32_t (*Op)(int32_t, int32_t)>
void Pairs(const TFormulaStep& Step, int32_t*& Next, int32_t Count) {
  // top is the row of the last value; with Count 4 and two rows stacked, Next is Stack+8, top is
  // Stack+4 and left is Stack.
  int32_t* top = Next - Count;
  const int32_t k = Step.Value;
  switch (Step.Operands) {
    case TFormulaStep::Stacked: {
      int32_t* left = top - Count;
      for (int32_t i = 0; i < Count; ++i) left[i] = Op(left[i], top[i]);
      Next = top;
      break;
    }
    case TFormulaStep::ValueRight:
      // Immediate operands take no slot, so these cases keep the stack's height.
      for (int32_t i = 0; i < Count; ++i) top[i] = Op(top[i], k);
      break;
    case TFormulaStep::ValueLeft:
      for (int32_t i = 0; i < Count; ++i) top[i] = Op(k, top[i]);
      break;
  }
}

void Fill(int32_t* Values, int32_t Count, int32_t Value) { std::fill_n(Values, Count, Value); }

}  // namespace

void TFormulaProgram::Run(int32_t X0, int32_t y, int32_t Count, int32_t* Stack) const {
  int32_t* next = Stack;
  for (const TFormulaStep& step : code_.Steps) {
    switch (step.Op) {
      case TFormulaOp::PushX:
        // Pixel i of the chunk has x = X0 + i.
        for (int32_t i = 0; i < Count; ++i) next[i] = ops::Add(X0, i);
        next += Count;
        break;
      case TFormulaOp::PushY:
        Fill(next, Count, y);
        next += Count;
        break;
      case TFormulaOp::PushConst:
        Fill(next, Count, step.Value);
        next += Count;
        break;
      case TFormulaOp::Negate: Each<ops::Negate>(next - Count, Count); break;
      case TFormulaOp::Abs: Each<ops::Abs>(next - Count, Count); break;
      case TFormulaOp::Clamp: Each<ops::Clamp>(next - Count, Count); break;
      case TFormulaOp::CosTab: Each<ops::CosTab>(next - Count, Count); break;
      case TFormulaOp::Add: Pairs<ops::Add>(step, next, Count); break;
      case TFormulaOp::Subtract: Pairs<ops::Subtract>(step, next, Count); break;
      case TFormulaOp::Multiply: Pairs<ops::Multiply>(step, next, Count); break;
      case TFormulaOp::Divide: Pairs<ops::Divide>(step, next, Count); break;
      case TFormulaOp::Modulo: Pairs<ops::Modulo>(step, next, Count); break;
      case TFormulaOp::And: Pairs<ops::And>(step, next, Count); break;
      case TFormulaOp::Or: Pairs<ops::Or>(step, next, Count); break;
      case TFormulaOp::Xor: Pairs<ops::Xor>(step, next, Count); break;
      case TFormulaOp::ShiftLeft: Pairs<ops::ShiftLeft>(step, next, Count); break;
      case TFormulaOp::ShiftRight: Pairs<ops::ShiftRight>(step, next, Count); break;
      case TFormulaOp::Min: Pairs<ops::Min>(step, next, Count); break;
      case TFormulaOp::Max: Pairs<ops::Max>(step, next, Count); break;
    }
  }
}

int32_t TFormulaProgram::Evaluate(int32_t x, int32_t y) const {
  // Up to 64 levels fit on the local stack, and deeper formulas use the heap; with Count 1 each
  // level is one slot.
  std::array<int32_t, 64> small;
  std::vector<int32_t> large;
  int32_t* stack = small.data();
  if (code_.Depth > int32_t(small.size())) {
    large.resize(size_t(code_.Depth));
    stack = large.data();
  }
  Run(x, y, 1, stack);
  // Compiled code leaves exactly one value, at the bottom of the stack.
  return stack[0];
}

int32_t TFormulaProgram::Weight(int32_t x, int32_t y) const { return ops::Clamp(Evaluate(x, y)); }

void TFormulaProgram::WeightRow(int32_t y, uint8_t* Weights, int32_t Count, int32_t* Stack) const {
  for (int32_t x0 = 0; x0 < Count; x0 += kWeightmapSide) {
    // A row of kWeightmapSide + 10 pixels runs one full chunk from x = 0 and one of 10 from x =
    // kWeightmapSide, reusing Stack for each.
    const int32_t n = std::min(kWeightmapSide, Count - x0);
    Run(x0, y, n, Stack);
    // Each chunk's results sit in the bottom row of Stack.
    for (int32_t i = 0; i < n; ++i) Weights[x0 + i] = uint8_t(ops::Clamp(Stack[i]));
  }
}

void TFormulaProgram::WeightRow(int32_t y, uint8_t* Weights, int32_t Count) const {
  std::vector<int32_t> stack(size_t(code_.Depth) * kWeightmapSide);
  WeightRow(y, Weights, Count, stack.data());
}

void TFormulaProgram::GreyRow(int32_t y, TColor32* Row, int32_t Count) const {
  // A negative Count makes an empty vector, and the loop below then writes no pixels.
  std::vector<uint8_t> weights(size_t(std::max(Count, 0)));
  WeightRow(y, weights.data(), Count);
  for (int32_t i = 0; i < Count; ++i) Row[i] = MakeColor32(weights[i], weights[i], weights[i], 255);
}

void TFormulaProgram::Weightmap(std::span<uint8_t, kWeightmapSide * kWeightmapSide> Weights) const {
  // One stack serves all rows and is sized for a full chunk.
  std::vector<int32_t> stack(size_t(code_.Depth) * kWeightmapSide);
  // Row r gets y = kWeightmapSide - 1 - r, so the first row of Weights holds the largest y and y =
  // 0 is the last row.
  for (int32_t r = 0; r < kWeightmapSide; ++r)
    WeightRow(kWeightmapSide - 1 - r, Weights.data() + r * kWeightmapSide, kWeightmapSide,
              stack.data());
}
