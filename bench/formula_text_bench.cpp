// A formula text run over the whole 256 x 256 weightmap, beside the
// catalogue's compiled formula it was written from. The goal: no more than
// 2 ms for the 65,536 pixels on one core.
#include "app/formula_catalogue.h"
#include "app/formula_definitions.h"
#include "app/formula_text.h"

#include <benchmark/benchmark.h>

#include <array>

namespace {

constexpr int64_t kPixels = int64_t(kWeightmapSide) * kWeightmapSide;

// 19 has the most steps of the definitions; 11 divides by a divisor that
// changes along the row; 22 wraps a negative index; 1 is a single step.
constexpr int kFormulas[] = {1, 11, 19, 22};

// The whole weightmap from Program, once per iteration.
void TimeWeightmap(benchmark::State& state, const TFormulaProgram& program) {
  std::array<uint8_t, kPixels> weights;
  for (auto _ : state) {
    program.Weightmap(weights);
    benchmark::DoNotOptimize(weights.data());
    benchmark::ClobberMemory();
  }
  state.counters["steps"] = double(program.Code().Steps.size());
  state.SetItemsProcessed(int64_t(state.iterations()) * kPixels);
}

void BM_FormulaTextWeightmap(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  BuildCosTab();
  const TFormulaProgram program(FormulaDefinition(n));
  TimeWeightmap(state, program);
}

void BM_CatalogueWeightmap(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  BuildCosTab();
  std::array<TColor32, kWeightmapSide> row;
  for (auto _ : state) {
    for (int32_t r = 0; r < kWeightmapSide; ++r) {
      FormulaEntry(n).GreyRow(kWeightmapSide - 1 - r, row.data(), kWeightmapSide);
      benchmark::DoNotOptimize(row.data());
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kPixels);
}

// A formula of the kind a user might write, longer than any definition.
void BM_FormulaTextWeightmapLong(benchmark::State& state) {
  BuildCosTab();
  const TFormulaProgram program(
      "clamp(abs(x*x-y*y) div (x+y+1) xor cosTab[x*3-y] shr 1 + (x mod 17)*(y and $F) - 64)");
  TimeWeightmap(state, program);
}

void Formulas(benchmark::internal::Benchmark* b) {
  for (int n : kFormulas) b->Arg(n);
}

BENCHMARK(BM_FormulaTextWeightmap)->Apply(Formulas)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CatalogueWeightmap)->Apply(Formulas)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FormulaTextWeightmapLong)->Unit(benchmark::kMicrosecond);

}  // namespace
