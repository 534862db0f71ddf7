/*
 * Keeps the four bitmaps and the formula state, and rebuilds the combination after each weightmap
 * change. The constructor gives each bitmap not supplied one of the mixer's own, so the accessors
 * never meet null. Formula and weight steps render the weightmap, fire the events, then Recombine,
 * which marks the fitted weights stale for AppliedWeights to redraw on demand.
 */
#include "app/mixer.h"

#include "app/combination.h"

#include <iterator>

TMixer::TMixer(const TMixBitmaps& Bitmaps) : bitmaps_(Bitmaps) {
  // own_ follows this order: A, B, weightmap, combined.
  TBitmap32** members[] = {&bitmaps_.TexA, &bitmaps_.TexB, &bitmaps_.Weightmap, &bitmaps_.Comb};
  for (size_t i = 0; i < std::size(members); ++i)
    if (*members[i] == nullptr) {
      own_[i] = std::make_unique<TBitmap32>();
      *members[i] = own_[i].get();
    }
}

TMixer::~TMixer() = default;

void TMixer::SizeWeightmap() { Weightmap().SetDimensions(WeightmapSize, WeightmapSize); }

void TMixer::SelectFormula(int32_t Step) {
  // With 24 formulas, index 0 and Step +1 gives (0 - 1 + 1 + 24) % 24 + 1 = 1; index 1 and Step -1
  // gives 24.
  ShowFormula((formulaIndex_ - 1 + Step + FormulaCount) % FormulaCount + 1);
}

void TMixer::ShowFormula(int32_t N) {
  // Looked up first, so an invalid N raises before formulaIndex_ changes.
  const WeightFormula& formula = FormulaEntry(N);
  formulaIndex_ = N;
  if (OnFormulaChange) OnFormulaChange(this);
  RenderWeightmap(Weightmap(), formula);
  if (OnWeightmapChange) OnWeightmapChange(this);
  Recombine();
}

void TMixer::ShowWeights(const TWeightFunction& Func) {
  RenderWeightmap(Weightmap(), Func);
  if (OnWeightmapChange) OnWeightmapChange(this);
  Recombine();
}

void TMixer::ShowWeights(const TFormulaProgram& Program) {
  RenderWeightmap(Weightmap(), Program);
  if (OnWeightmapChange) OnWeightmapChange(this);
  Recombine();
}

void TMixer::Recombine() {
  // Marked stale before combining, so AppliedWeights redraws from the weightmap as it now is.
  weightsFitted_ = false;
  if (!fitFilter_) {
    Combine(Comb(), TexA(), TexB(), Weightmap());
    return;
  }
  FitAndCombine(Comb(), TexA(), TexB(), Weightmap(), *fitFilter_, bandRoom_);
}

const TBitmap32& TMixer::AppliedWeights() {
  if (!fitFilter_) return Weightmap();
  if (!weightsFitted_) {
    DrawFitted(fittedWeightmap_, Weightmap(), TexA().Width(), TexA().Height(), *fitFilter_);
    weightsFitted_ = true;
  }
  return fittedWeightmap_;
}
