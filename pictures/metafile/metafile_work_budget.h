#pragma once

#include <QPainterPath>
#include <QRect>
#include <QRegion>

#include <cstdint>

// Every drawing operation costs this much of the budget besides the pixels
// it covers, so that a flood of tiny shapes is bounded too.
constexpr uint64_t kOperationCost = 16;

// The work a metafile may do on one canvas: every operation pays for the
// canvas pixels it may touch. The budget is a fixed multiple of the canvas's
// pixels (with a floor for small canvases), so a file that paints far more
// than its picture holds stops instead of hanging the program.
class TWorkBudget {
public:
  explicit TWorkBudget(const QRect& Canvas);

  // Pays for Pixels and one operation; raises EInvalidGraphic with
  // kMetafileTooSlow once that is more than is left.
  void Spend(uint64_t Pixels);
  // The canvas pixels around Path's control points, and one per element.
  void SpendOn(const QPainterPath& Path);
  // Region's pixels, and one per rectangle.
  void SpendOn(const QRegion& Region);

private:
  QRect canvas_;
  uint64_t left_;
};
