// Filling a bitmap against a plain std::fill of the same bytes.
#include "raster/bitmap/bitmap32.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

void BM_FillAll(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  TBitmap32 b;
  // The bitmap is sized once, outside the loop, so its allocation is not timed.
  b.SetDimensions(size, size);
  for (auto _ : state) {
    b.FillAll(0xFF102030);
    // DoNotOptimize on the pixel pointer keeps the compiler from discarding the fill as unused.
    benchmark::DoNotOptimize(b.PixelData());
  }
  // Items are pixels, so size 4096 counts 16,777,216 per iteration, the same unit BM_StdFill
  // reports.
  state.SetItemsProcessed(state.iterations() * size * size);
}
BENCHMARK(BM_FillAll)->Arg(256)->Arg(4096);

void BM_StdFill(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  // The same number of pixels in a plain vector, filled with the same value, as the yardstick for
  // FillAll.
  std::vector<TColor32> pixels(size_t(size) * size);
  for (auto _ : state) {
    std::fill(pixels.begin(), pixels.end(), 0xFF102030u);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * size * size);
}
BENCHMARK(BM_StdFill)->Arg(256)->Arg(4096);

}  // namespace
