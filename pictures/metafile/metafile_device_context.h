#pragma once

#include "pictures/canvas.h"
#include "pictures/metafile/metafile_brushes.h"
#include "pictures/metafile/metafile_format.h"
#include "pictures/metafile/metafile_palettes.h"
#include "pictures/metafile/metafile_pens.h"
#include "pictures/metafile/metafile_work_budget.h"
#include "base/rect.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QTransform>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

enum : int32_t { MM_TEXT = 1, MM_LOMETRIC, MM_HIMETRIC, MM_LOENGLISH, MM_HIENGLISH, MM_TWIPS,
                 MM_ISOTROPIC, MM_ANISOTROPIC };
// Background mode, polygon fill mode and arc direction values.
constexpr uint32_t kTransparent = 1, kWinding = 2, kClockwise = 2;
// The binary raster operations of pens and brushes: how the pen's or the
// brush's colour P mixes with the pixel D that is there.
enum : uint32_t {
  R2_BLACK = 1, R2_NOTMERGEPEN, R2_MASKNOTPEN, R2_NOTCOPYPEN, R2_MASKPENNOT, R2_NOT, R2_XORPEN, R2_NOTMASKPEN,
  R2_MASKPEN, R2_NOTXORPEN, R2_NOP, R2_MERGENOTPEN, R2_COPYPEN, R2_MERGEPENNOT, R2_MERGEPEN, R2_WHITE
};

// Scales and extents past this come only from repeated scaling records;
// they are refused so that coordinates stay finite.
constexpr double kMaxScale = 1e9;
inline bool SaneCoordinate(double V) { return std::isfinite(V) && std::abs(V) <= kMaxScale; }
// How far one logical unit along x, and along y, reaches on the canvas.
inline double XScale(const QTransform& T) { return std::hypot(T.m11(), T.m12()); }
inline double YScale(const QTransform& T) { return std::hypot(T.m21(), T.m22()); }

// What SaveDC keeps and RestoreDC brings back.
struct TDcState {
  int32_t MapMode = MM_TEXT;
  TGdiPoint WindowOrg, ViewportOrg;
  TGdiPoint WindowExt{1, 1}, ViewportExt{1, 1};
  QTransform World;
  TGdiPen Pen{PS_SOLID, 0, 0};
  TGdiBrush Brush{BS_SOLID, 0xFFFFFF, 0, nullptr};
  uint32_t BkMode = 2;
  uint32_t BkColor = 0xFFFFFF;
  uint32_t Rop2 = R2_COPYPEN;
  uint32_t FillMode = 1;
  uint32_t ArcDirection = 1;
  double MiterLimit = kDefaultMiterLimit;
  // The object slot of the selected palette.
  uint32_t Palette = kStockFlag | kDefaultPalette;
  TGdiPoint Position;
  uint32_t TextColor = 0;
  uint32_t TextAlign = 0;
  double CharExtra = 0;
  TGdiFont Font;
  // In canvas pixels; none: nothing is clipped but the canvas's edges.
  std::optional<QRegion> Clip;
};

// The device context a metafile plays into: its drawing state with the
// saved states, the mapping from logical units to canvas pixels, the open
// path, and the canvas itself with the painter on it and the work budget
// that every drawing operation pays from.
class TDeviceContext {
public:
  // Maps Header's frame onto Rect of Surface; a Windows metafile starts with
  // its window on the frame.
  TDeviceContext(QPainter& Painter, const TCanvasSurface& Surface, const TMetafileHeader& Header,
                 const TRect& Rect);

  TDcState& State() { return state_; }
  const TDcState& State() const { return state_; }

  // Saved states nest to a depth past any real file's; deeper saves are
  // ignored. Which < 0: that many states back; > 0: the state of that
  // number; anything else restores nothing.
  void SaveDC();
  void RestoreDC(int32_t Which);

  // The mapping. Unknown modes, zero extents and world transforms that
  // cannot be inverted are refused, as the platform refuses them; so are
  // extents and transforms past kMaxScale.
  void SetMapMode(int32_t Mode);
  void SetWindowOrg(double X, double Y);
  void SetViewportOrg(double X, double Y);
  void OffsetWindowOrg(double X, double Y);
  void OffsetViewportOrg(double X, double Y);
  void SetWindowExt(double X, double Y);
  void SetViewportExt(double X, double Y);
  void ScaleWindowExt(double XNum, double XDenom, double YNum, double YDenom);
  void ScaleViewportExt(double XNum, double XDenom, double YNum, double YDenom);
  void ModifyWorldTransform(const double (&M)[6], uint32_t Mode);
  // Logical units to the reference device (the mapping mode), after the
  // world transform, and on to the canvas.
  QTransform ToDevice() const;
  // The reference device's units to canvas pixels.
  const QTransform& ToCanvas() const { return toCanvas_; }

  // Region's rectangles on canvas pixels through T, paid from the budget.
  QRegion ToRegion(const TGdiRegion& Region, const QTransform& T);
  QRegion LogicalRegion(const TGdiRegion& Region) { return ToRegion(Region, ToDevice()); }

  // The path bracket: while it is open, shapes and text add to Path()
  // instead of drawing.
  bool InPath() const { return inPath_; }
  QPainterPath& Path() { return path_; }
  void BeginPath();
  void EndPath() { inPath_ = false; }
  void AbortPath();
  void CloseFigure();
  // Hands the path over, leaving none.
  QPainterPath TakePath();

  QPainter& Painter() { return painter_; }
  const QRect& CanvasRect() const { return canvasRect_; }
  TWorkBudget& Budget() { return budget_; }
  Qt::FillRule FillRule() const { return state_.FillMode == kWinding ? Qt::WindingFill : Qt::OddEvenFill; }
  TBrushColours BrushColours() const { return {state_.TextColor, state_.BkColor}; }
  // The current pen as it draws on the canvas.
  QPen Pen() const { return ToQPen(state_.Pen, ToDevice(), state_.MiterLimit); }

  // Sets the painter's clip to the current clip.
  void ApplyClip();
  // The clip, and the background mode and colour that fill the gaps of
  // hatches and dashes.
  void PrepareBackground();
  // Sets the painter to mix what pens and brushes draw by the binary raster
  // operation; false for R2_NOP, which leaves every pixel as it is. The
  // painter draws plainly again after EndMix.
  bool BeginMix();
  void EndMix() { painter_.setCompositionMode(QPainter::CompositionMode_SourceOver); }
  // Where drawing may go: the clip within the canvas.
  QRegion Drawable() const { return state_.Clip ? *state_.Clip & canvasRect_ : QRegion(canvasRect_); }

  // Runs Apply(X, Y, Pixel) on every canvas pixel of Area that the clip
  // lets through, after paying for them.
  template <class Apply>
  void ForEachPixel(const QRegion& Area, Apply apply) {
    const QRegion area = Area & Drawable();
    budget_.SpendOn(area);
    for (const QRect& r : area)
      for (int y = r.top(); y <= r.bottom(); ++y) {
        uint32_t* row = surface_.Bits + ptrdiff_t(y) * surface_.Width;
        for (int x = r.left(); x <= r.right(); ++x) apply(x, y, row[x]);
      }
  }

private:
  QPainter& painter_;
  TCanvasSurface surface_;
  QRect canvasRect_;
  TWorkBudget budget_;
  double devicePerInchX_, devicePerInchY_;
  QTransform toCanvas_;
  TDcState state_;
  std::vector<TDcState> saved_;
  bool inPath_ = false;
  QPainterPath path_;
};

// Holds the painter in the binary raster operation of pens and brushes
// for one drawing, also when the drawing is cut short.
class TPenMix {
public:
  explicit TPenMix(TDeviceContext& Dc) : dc_(Dc), draws_(Dc.BeginMix()) {}
  ~TPenMix() { dc_.EndMix(); }
  TPenMix(const TPenMix&) = delete;
  TPenMix& operator=(const TPenMix&) = delete;
  // False where the operation leaves every pixel as it is.
  bool Draws() const { return draws_; }

private:
  TDeviceContext& dc_;
  bool draws_;
};
