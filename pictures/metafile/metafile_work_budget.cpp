/*
 * Charges each metafile drawing operation against an allowance fixed from the canvas size, and
 * throws once a charge exceeds what is left. Spend alone checks and subtracts; the SpendOn
 * overloads first turn a path or region into a pixel count.
 */
#include "pictures/metafile/metafile_work_budget.h"

#include "pictures/graphic_errors.h"
#include "pictures/metafile/metafile_format.h"
#include "pictures/metafile/metafile_pixel_regions.h"

#include <algorithm>

namespace {

// The budget is this many times the canvas's pixels, and never less than
// for a canvas of kMinBudgetPixels.
constexpr uint64_t kBudgetPerPixel = 64;
constexpr uint64_t kMinBudgetPixels = uint64_t(1) << 18;

}  // namespace

// A 100 x 100 canvas has 10000 pixels, below the 262144 floor, so it gets 64 * 262144 = 16777216.
TWorkBudget::TWorkBudget(const QRect& Canvas)
    : canvas_(Canvas),
      left_(kBudgetPerPixel * std::max<uint64_t>(uint64_t(Canvas.width()) * uint64_t(Canvas.height()),
                                                 kMinBudgetPixels)) {}

void TWorkBudget::Spend(uint64_t Pixels) {
  const uint64_t cost = Pixels + kOperationCost;
  // Checking before subtracting keeps left_ from wrapping, and a failed charge leaves it
  // unchanged.
  if (cost > left_) throw EInvalidGraphic(kMetafileTooSlow);
  left_ -= cost;
}

void TWorkBudget::SpendOn(const QPainterPath& Path) {
  // Clipping to the canvas makes a path lying wholly off it cost only its elements.
  const QRect area = PixelBounds(Path.controlPointRect()).adjusted(-1, -1, 1, 1) & canvas_;
  Spend(uint64_t(area.width()) * uint64_t(area.height()) + uint64_t(Path.elementCount()));
}

void TWorkBudget::SpendOn(const QRegion& Region) {
  uint64_t pixels = 0;
  for (const QRect& r : Region) pixels += uint64_t(r.width()) * uint64_t(r.height());
  Spend(pixels + uint64_t(Region.rectCount()));
}
