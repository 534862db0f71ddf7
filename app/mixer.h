#pragma once

// The mixer: textures A and B, the weightmap and the combined texture, the
// formula shown in the weightmap, and the steps that change them. The window
// drives one over its four image views' bitmaps; quorvane-mix one per job.
//
// Every step that changes the weightmap ends in Recombine, which rebuilds
// the combined texture from scratch out of the other three bitmaps.

#include "app/combination.h"
#include "app/weightmap.h"
#include "base/object.h"
#include "raster/bitmap/bitmap32.h"

#include <cstdint>
#include <memory>
#include <optional>

// The four bitmaps a mixer works on: texture A, texture B, the weightmap
// and the combined texture.
struct TMixBitmaps {
  TBitmap32* TexA = nullptr;
  TBitmap32* TexB = nullptr;
  TBitmap32* Weightmap = nullptr;
  TBitmap32* Comb = nullptr;
};

class TMixer : public TObject {
public:
  // Works on the bitmaps given, which stay their owner's and must outlive
  // the mixer; each one not given is a bitmap of the mixer's own, empty.
  // The mixer only reads texture A, so mixers on threads of their own may
  // share one.
  explicit TMixer(const TMixBitmaps& Bitmaps = {});
  TMixer(const TMixer&) = delete;
  TMixer& operator=(const TMixer&) = delete;
  ~TMixer() override;
  const char* ClassName() const override { return "TMixer"; }

  const TMixBitmaps& Bitmaps() const { return bitmaps_; }
  TBitmap32& TexA() const { return *bitmaps_.TexA; }
  TBitmap32& TexB() const { return *bitmaps_.TexB; }
  TBitmap32& Weightmap() const { return *bitmaps_.Weightmap; }
  TBitmap32& Comb() const { return *bitmaps_.Comb; }

  // The number (1..FormulaCount) of the formula last shown; 0 before the
  // first. Weights from elsewhere (a picture, a function) leave it as it is,
  // so the next step goes on from the formula still named.
  int32_t FormulaIndex() const { return formulaIndex_; }

  // Gives the weightmap its WeightmapSize x WeightmapSize pixels, as
  // start-up does; a weightmap of that size keeps its pixels.
  void SizeWeightmap();

  // Moves FormulaIndex by Step, wrapping between FormulaCount and 1 (the
  // first step +1 gives 1), and shows that formula.
  void SelectFormula(int32_t Step);

  // Formula N (1..FormulaCount) as FormulaIndex, rendered into the
  // weightmap, then Recombine. Any other N raises and changes nothing.
  void ShowFormula(int32_t N);

  // The weightmap rendered from Func, then Recombine; FormulaIndex stays.
  void ShowWeights(const TWeightFunction& Func);
  // The same for a user's formula, rendered a row at a time.
  void ShowWeights(const TFormulaProgram& Program);

  // The combined texture rebuilt from A, B and the weightmap: a copy of A
  // with B blended over its top-left corner, B's alpha rewritten from the
  // weightmap first (Combine). With a fit filter, B blended over the whole
  // of A instead (FitFilter).
  void Recombine();

  // Without a filter (as the mixer starts) Recombine works as the window
  // does. With one, each Recombine blends texture B over the whole of A
  // through the weightmap, both drawn into A's size by that filter, whatever
  // their sizes (FitAndCombine: what DrawFitted and CombineFitted give,
  // worked down A a band of rows at a time). Texture B is then only read:
  // mixers on threads of their own may share it. A mixer whose combined
  // texture is texture A itself blends B over A where it lies, sparing the
  // copy of A, for one Recombine: the next would blend over that blend.
  std::optional<TStretchFilter> FitFilter() const { return fitFilter_; }
  void SetFitFilter(std::optional<TStretchFilter> Filter) { fitFilter_ = Filter; }

  // The weights the last Recombine blended by, as they lie over texture A
  // from its top-left corner: the weightmap, or with a fit filter the
  // weightmap drawn into A's size, which the combination itself never holds
  // whole: drawn here on the first call after each Recombine, from the
  // weightmap as it is then.
  const TBitmap32& AppliedWeights();

  // Fired once FormulaIndex has changed, before the weightmap is rendered:
  // for whoever shows the formula's text.
  TNotifyEvent OnFormulaChange;
  // Fired once a formula or function has rewritten the weightmap's pixels,
  // before the recombination: the pixel stores signal nothing by themselves.
  TNotifyEvent OnWeightmapChange;

private:
  TMixBitmaps bitmaps_;
  std::unique_ptr<TBitmap32> own_[4];
  int32_t formulaIndex_ = 0;
  std::optional<TStretchFilter> fitFilter_;
  // The weightmap at A's size, for AppliedWeights, and whether it is drawn
  // since the last Recombine.
  TBitmap32 fittedWeightmap_;
  bool weightsFitted_ = false;
  // Where each fitted Recombine draws its bands, kept from one to the next.
  TFitBandRoom bandRoom_;
};
