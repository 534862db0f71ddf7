// quorvane-mix's --fit on a 4096 x 4096 texture A, as the tool runs it: a
// mixer with a fit filter recombines, drawing texture B and the 256 x 256
// weightmap into A's size and blending B over the whole of A. Timed in
// alternation with its yardstick, B drawn into A's size by DrawInto and one
// blend pass over A's size (B with the same weights as alpha, over A), so
// that both share the same moments of a shared machine. "PerReference" is
// the yardstick's time over the fit's (1 or more: the fit costs no more).
// "PerDrawAndCombine" takes the window's whole combination at A's size
// (Combine: A copied, B's alpha written, the blend) in place of the bare
// blend pass. Beside them, in milliseconds: the three steps of the way the
// library's own calls take (B and the weightmap drawn whole into A's size,
// then CombineFitted), and the fit's own band draws, B's bands and the
// weights' (their blue bytes alone), with the rest of the fit (A copied, the
// weights put in as alpha, the blend) as what is left of its time.
//
// BM_FitEachFormula is what each formula of --formula all --fit costs once
// B has been drawn, which the jobs share: the weightmap's draw and the
// combination.
#include "app/combination.h"
#include "app/formula_catalogue.h"
#include "app/mixer.h"
#include "app/weightmap.h"
#include "bench/bench_pictures.h"
#include "bench/thread_seconds.h"
#include "raster/transfer/stretch.h"
#include "raster/transfer/transfer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int32_t kTextureA = 4096;
// The rows of a band of B as the fit draws them at that width, and of a
// band of the weights, four times as many.
constexpr int32_t kBandRows = 32;
constexpr int32_t kWeightRows = 4 * kBandRows;

struct TFitPictures {
  std::unique_ptr<TBitmap32> A, B;
  TBitmap32 Weightmap;
};

TFitPictures& Pictures(int32_t BSize) {
  static TFitPictures pictures[2];
  TFitPictures& p = pictures[BSize == 1024 ? 0 : 1];
  if (!p.A) {
    BuildCosTab();
    p.A = BenchPicture(kTextureA, kTextureA);
    p.B = BenchPicture(BSize, BSize);
    p.Weightmap.SetDimensions(WeightmapSize, WeightmapSize);
    RenderWeightmap(p.Weightmap, FormulaEntry(3));
  }
  return p;
}

double Milliseconds(double Seconds, benchmark::State& State) {
  return State.iterations() > 0 ? Seconds * 1e3 / double(State.iterations()) : 0;
}

// The yardstick's bitmaps: B drawn into A's size, and B at A's size with
// the fit's weights as alpha, blended over A's pixels.
struct TYardstick {
  TYardstick(TFitPictures& P, TStretchFilter Filter) : p(P) {
    drawnB.SetDimensions(kTextureA, kTextureA);
    DrawFitted(weighted, *p.B, kTextureA, kTextureA, Filter);
    DrawFitted(fittedWeights, p.Weightmap, kTextureA, kTextureA, Filter);
    WeightToAlpha(&weighted, &fittedWeights);
    blended.Assign(p.A.get());
    p.B->SetStretchFilter(Filter);
  }
  void Draw() { p.B->DrawInto(&drawnB, drawnB.FullRect()); }
  void Blend() {
    TransferBlock(&blended, 0, 0, blended.FullRect(), &weighted, weighted.FullRect(), dmBlend);
  }

  TFitPictures& p;
  TBitmap32 drawnB, weighted, fittedWeights, blended;
};

void BM_FitPerDrawAndBlend(benchmark::State& State) {
  const auto filter = static_cast<TStretchFilter>(State.range(1));
  TFitPictures& p = Pictures(int32_t(State.range(0)));
  TBitmap32 comb;
  TMixer mixer({.TexA = p.A.get(), .TexB = p.B.get(), .Weightmap = &p.Weightmap, .Comb = &comb});
  mixer.SetFitFilter(filter);

  TYardstick yardstick(p, filter);
  TBitmap32& drawnB = yardstick.drawnB;
  TBitmap32& fittedWeights = yardstick.fittedWeights;

  // The fit's own steps, for the table of parts. Every bitmap is written
  // once before the timing, which should not count the first touch of its
  // pages.
  TBitmap32 stepB, stepWeights, stepComb, windowComb;
  mixer.Recombine();
  yardstick.Draw();
  DrawFitted(stepB, *p.B, kTextureA, kTextureA, filter);
  DrawFitted(stepWeights, p.Weightmap, kTextureA, kTextureA, filter);
  CombineFitted(stepComb, *p.A, stepB, stepWeights);
  Combine(windowComb, *p.A, drawnB, fittedWeights);
  // The fit's band draws, the same way: every band into one bitmap.
  TStretchBands bandsOfB(p.B.get(), p.B->FullRect(), drawnB.FullRect(), 0, kTextureA, filter);
  TStretchBands bandsOfWeights(&p.Weightmap, p.Weightmap.FullRect(), drawnB.FullRect(), 0,
                               kTextureA, filter);
  TBitmap32 bandB;
  bandB.SetDimensions(kTextureA, kBandRows);
  std::vector<uint8_t> bandWeights(size_t(kTextureA) * kWeightRows);
  const auto drawBands = [&] {
    for (int32_t top = 0; top < kTextureA; top += kBandRows)
      bandsOfB.Draw(&bandB, top, std::min(top + kBandRows, kTextureA), 0, dmOpaque);
  };
  const auto drawWeightBands = [&] {
    for (int32_t top = 0; top < kTextureA; top += kWeightRows)
      bandsOfWeights.DrawBlue(top, std::min(top + kWeightRows, kTextureA), bandWeights.data(),
                              kTextureA);
  };
  drawBands();
  drawWeightBands();
  double fit = 0, draw = 0, blend = 0, combine = 0, drawB = 0, drawWeights = 0, combination = 0;
  double bandsB = 0, bandsWeights = 0;
  for (auto _ : State) {
    const double start = ThreadSeconds();
    mixer.Recombine();
    benchmark::ClobberMemory();
    const double fitted = ThreadSeconds();
    yardstick.Draw();
    benchmark::ClobberMemory();
    const double drawn = ThreadSeconds();
    yardstick.Blend();
    benchmark::ClobberMemory();
    const double passed = ThreadSeconds();
    Combine(windowComb, *p.A, drawnB, fittedWeights);
    benchmark::ClobberMemory();
    const double measured = ThreadSeconds();
    DrawFitted(stepB, *p.B, kTextureA, kTextureA, filter);
    const double b = ThreadSeconds();
    DrawFitted(stepWeights, p.Weightmap, kTextureA, kTextureA, filter);
    const double w = ThreadSeconds();
    CombineFitted(stepComb, *p.A, stepB, stepWeights);
    benchmark::ClobberMemory();
    const double end = ThreadSeconds();
    drawBands();
    benchmark::ClobberMemory();
    const double banded = ThreadSeconds();
    drawWeightBands();
    benchmark::ClobberMemory();
    bandsWeights += ThreadSeconds() - banded;
    bandsB += banded - end;
    fit += fitted - start;
    draw += drawn - fitted;
    blend += passed - drawn;
    combine += measured - passed;
    drawB += b - measured;
    drawWeights += w - b;
    combination += end - w;
  }
  State.counters["PerReference"] = fit > 0 ? (draw + blend) / fit : 0;
  State.counters["PerDrawAndCombine"] = fit > 0 ? (draw + combine) / fit : 0;
  State.counters["fit_ms"] = Milliseconds(fit, State);
  State.counters["drawInto_ms"] = Milliseconds(draw, State);
  State.counters["blendPass_ms"] = Milliseconds(blend, State);
  State.counters["Combine_ms"] = Milliseconds(combine, State);
  State.counters["drawB_ms"] = Milliseconds(drawB, State);
  State.counters["drawWeightmap_ms"] = Milliseconds(drawWeights, State);
  State.counters["combination_ms"] = Milliseconds(combination, State);
  State.counters["fitBandsB_ms"] = Milliseconds(bandsB, State);
  State.counters["fitBandsWeights_ms"] = Milliseconds(bandsWeights, State);
  State.counters["fitRest_ms"] = Milliseconds(fit - bandsB - bandsWeights, State);
}
BENCHMARK(BM_FitPerDrawAndBlend)
    ->ArgNames({"B", "filter"})
    ->Args({2048, sfLinear})
    ->Args({1024, sfLinear})
    ->Args({2048, sfCosine})
    ->Unit(benchmark::kMillisecond);

// The fit as quorvane-mix runs it for a BMP output, which needs nothing of A
// after the mix: B blended over A where it lies (the mixer's combined
// texture is A itself). A fresh copy of A is put back before each round,
// untimed. Timed in alternation with the same yardstick; "PerReference" is
// the yardstick's time over the fit's.
void BM_FitInPlacePerDrawAndBlend(benchmark::State& State) {
  const auto filter = static_cast<TStretchFilter>(State.range(1));
  TFitPictures& p = Pictures(int32_t(State.range(0)));
  TBitmap32 a;
  a.Assign(p.A.get());
  TMixer mixer({.TexA = &a, .TexB = p.B.get(), .Weightmap = &p.Weightmap, .Comb = &a});
  mixer.SetFitFilter(filter);

  TYardstick yardstick(p, filter);
  mixer.Recombine();
  yardstick.Draw();
  double fit = 0, reference = 0;
  for (auto _ : State) {
    std::memcpy(a.PixelData(), p.A->PixelData(), size_t(kTextureA) * kTextureA * sizeof(TColor32));
    benchmark::ClobberMemory();
    const double start = ThreadSeconds();
    mixer.Recombine();
    benchmark::ClobberMemory();
    const double fitted = ThreadSeconds();
    yardstick.Draw();
    yardstick.Blend();
    benchmark::ClobberMemory();
    reference += ThreadSeconds() - fitted;
    fit += fitted - start;
  }
  State.counters["PerReference"] = fit > 0 ? reference / fit : 0;
  State.counters["fit_ms"] = Milliseconds(fit, State);
  State.counters["drawIntoAndBlendPass_ms"] = Milliseconds(reference, State);
}
BENCHMARK(BM_FitInPlacePerDrawAndBlend)
    ->ArgNames({"B", "filter"})
    ->Args({2048, sfLinear})
    ->Args({1024, sfLinear})
    ->Args({2048, sfCosine})
    ->Unit(benchmark::kMillisecond);

// What drawing in bands costs over one whole draw, for a filter: B
// (2048 x 2048) into A's size in bands of kBandRows rows, one band bitmap
// for all, against one TransferStretched into a bitmap of A's size; and the
// weightmap's blue bytes in bands of kWeightRows rows against one band of
// all rows. Each side prepares its own stretch, as a fit does once per
// recombination. Timed in alternation; "BPerWhole" and "WeightsPerWhole"
// are the bands' time over the whole draw's (1 when bands cost nothing
// more).
void BM_FitBandsPerWholeDraw(benchmark::State& State) {
  const auto filter = static_cast<TStretchFilter>(State.range(0));
  TFitPictures& p = Pictures(2048);
  const TRect fitted = RectOf(0, 0, kTextureA, kTextureA);
  TBitmap32 wholeB, bandB;
  wholeB.SetDimensions(kTextureA, kTextureA);
  bandB.SetDimensions(kTextureA, kBandRows);
  std::vector<uint8_t> wholeWeights(size_t(kTextureA) * kTextureA);
  std::vector<uint8_t> bandWeights(size_t(kTextureA) * kWeightRows);
  const auto drawBands = [&] {
    TStretchBands bands(p.B.get(), p.B->FullRect(), fitted, 0, kTextureA, filter);
    for (int32_t top = 0; top < kTextureA; top += kBandRows)
      bands.Draw(&bandB, top, std::min(top + kBandRows, kTextureA), 0, dmOpaque);
  };
  const auto drawWhole = [&] {
    TransferStretched(&wholeB, fitted, fitted, p.B.get(), p.B->FullRect(), filter, dmOpaque);
  };
  const auto weightBands = [&](int32_t Rows, uint8_t* Out) {
    TStretchBands bands(&p.Weightmap, p.Weightmap.FullRect(), fitted, 0, kTextureA, filter);
    for (int32_t top = 0; top < kTextureA; top += Rows)
      bands.DrawBlue(top, std::min(top + Rows, kTextureA), Out, kTextureA);
  };
  drawBands();
  drawWhole();
  weightBands(kWeightRows, bandWeights.data());
  weightBands(kTextureA, wholeWeights.data());
  double bandsB = 0, whole = 0, bandsWeights = 0, wholeWeightsTime = 0;
  for (auto _ : State) {
    const double start = ThreadSeconds();
    drawBands();
    benchmark::ClobberMemory();
    const double banded = ThreadSeconds();
    drawWhole();
    benchmark::ClobberMemory();
    const double drawn = ThreadSeconds();
    weightBands(kWeightRows, bandWeights.data());
    benchmark::ClobberMemory();
    const double weighted = ThreadSeconds();
    weightBands(kTextureA, wholeWeights.data());
    benchmark::ClobberMemory();
    wholeWeightsTime += ThreadSeconds() - weighted;
    bandsWeights += weighted - drawn;
    whole += drawn - banded;
    bandsB += banded - start;
  }
  State.counters["BPerWhole"] = whole > 0 ? bandsB / whole : 0;
  State.counters["WeightsPerWhole"] = wholeWeightsTime > 0 ? bandsWeights / wholeWeightsTime : 0;
  State.counters["bandsB_ms"] = Milliseconds(bandsB, State);
  State.counters["wholeB_ms"] = Milliseconds(whole, State);
  State.counters["bandsWeights_ms"] = Milliseconds(bandsWeights, State);
  State.counters["wholeWeights_ms"] = Milliseconds(wholeWeightsTime, State);
}
BENCHMARK(BM_FitBandsPerWholeDraw)
    ->ArgName("filter")
    ->Arg(sfLinear)
    ->Arg(sfCosine)
    ->Unit(benchmark::kMillisecond);

void BM_FitEachFormula(benchmark::State& State) {
  TFitPictures& p = Pictures(2048);
  TBitmap32 fittedB, comb;
  DrawFitted(fittedB, *p.B, kTextureA, kTextureA, sfLinear);
  TMixer mixer({.TexA = p.A.get(), .TexB = &fittedB, .Comb = &comb});
  mixer.SizeWeightmap();
  mixer.SetFitFilter(sfLinear);
  mixer.ShowFormula(FormulaCount);
  int32_t n = 0;
  for (auto _ : State) {
    mixer.ShowFormula(n % FormulaCount + 1);
    ++n;
    benchmark::ClobberMemory();
  }
  State.SetItemsProcessed(State.iterations() * int64_t(kTextureA) * kTextureA);
}
BENCHMARK(BM_FitEachFormula)->Unit(benchmark::kMillisecond);

}  // namespace
