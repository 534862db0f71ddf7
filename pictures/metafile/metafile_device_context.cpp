/*
 * Holds the drawing state that a metafile's records change and turns it into canvas coordinates.
 * The constructor maps the header's frame onto the target rectangle. ToDevice rebuilds world
 * transform, page mapping and frame mapping on every call, so each record sees the current state.
 * SaveDC and RestoreDC copy whole states on a bounded stack. Drawing code also builds paths here,
 * sets the painter's clip and background, and switches the painter's composition mode for binary
 * raster operations until EndMix.
 */
#include "pictures/metafile/metafile_device_context.h"

#include "pictures/metafile/metafile_colors.h"
#include "pictures/metafile/metafile_pixel_regions.h"

#include <algorithm>

namespace {

// Deeper nesting of saved states than any real file uses is ignored.
constexpr size_t kMaxSavedStates = 4096;

// Logical units per inch for the fixed modes. For MM_TWIPS at 96 device units per inch, one unit
// is 96 / 1440 = 1/15 of a device unit.
double FixedUnitsPerInch(int32_t Mode) {
  switch (Mode) {
    case MM_LOMETRIC: return 254;
    case MM_HIMETRIC: return 2540;
    case MM_LOENGLISH: return 100;
    case MM_HIENGLISH: return 1000;
    case MM_TWIPS: return 1440;
    default: return 0;
  }
}

// Zero extents are refused, as the platform refuses them.
void SetExtent(TGdiPoint& Extent, double X, double Y) {
  if (X != 0 && Y != 0 && SaneCoordinate(X) && SaneCoordinate(Y)) Extent = {X, Y};
}

void ScaleExtent(TGdiPoint& Extent, double XNum, double XDenom, double YNum, double YDenom) {
  // A zero denominator leaves the extent alone. An extent of 100 scaled by 3 / 2 becomes 150,
  // still subject to the checks in SetExtent.
  if (XDenom != 0 && YDenom != 0) SetExtent(Extent, Extent.X * XNum / XDenom, Extent.Y * YNum / YDenom);
}

bool SaneTransform(const QTransform& T) {
  for (double v : {T.m11(), T.m12(), T.m21(), T.m22(), T.dx(), T.dy()})
    if (!SaneCoordinate(v)) return false;
  return true;
}

}  // namespace

TDeviceContext::TDeviceContext(QPainter& Painter, const TCanvasSurface& Surface, const TMetafileHeader& Header,
                               const TRect& Rect)
    : painter_(Painter),
      surface_(Surface),
      canvasRect_(0, 0, Surface.Width, Surface.Height),
      budget_(canvasRect_),
      devicePerInchX_(Header.DevicePerInchX),
      devicePerInchY_(Header.DevicePerInchY) {
  const TGdiBox& f = Header.Frame;
  const double fw = f.Right - f.Left, fh = f.Bottom - f.Top;
  // A zero-width or zero-height frame gives a scale of 0, collapsing everything onto one line.
  const double sx = fw != 0 ? (double(Rect.Right) - Rect.Left) / fw : 0;
  const double sy = fh != 0 ? (double(Rect.Bottom) - Rect.Top) / fh : 0;
  // With frame left 10, width 50 and Rect from 0 to 100, sx is 2 and dx is -20, so logical 10
  // lands on canvas 0.
  toCanvas_ = QTransform(sx, 0, 0, sy, Rect.Left - f.Left * sx, Rect.Top - f.Top * sy);
  // The anisotropic mapping sends the window box's corners onto the frame's corners.
  if (Header.WindowOnFrame) {
    const TGdiBox& w = Header.WindowBox;
    state_.MapMode = MM_ANISOTROPIC;
    state_.WindowOrg = {w.Left, w.Top};
    state_.WindowExt = {w.Right - w.Left, w.Bottom - w.Top};
    state_.ViewportOrg = {f.Left, f.Top};
    state_.ViewportExt = {fw, fh};
  }
  // Shapes are drawn aliased.
  painter_.setRenderHint(QPainter::Antialiasing, false);
}

void TDeviceContext::SaveDC() {
  if (saved_.size() < kMaxSavedStates) saved_.push_back(state_);
}

void TDeviceContext::RestoreDC(int32_t Which) {
  // Negative Which counts back from the top, positive counts from the bottom. With three saved
  // states, -1 restores the third and 1 restores the first, and each leaves the stack just below
  // what it restored. 0 restores nothing.
  const int64_t keep = Which < 0 ? int64_t(saved_.size()) + Which : int64_t(Which) - 1;
  if (keep < 0 || keep >= int64_t(saved_.size())) return;
  state_ = saved_[size_t(keep)];
  saved_.resize(size_t(keep));
}

void TDeviceContext::SetMapMode(int32_t Mode) {
  // Modes outside the known range keep the previous mode.
  if (Mode >= MM_TEXT && Mode <= MM_ANISOTROPIC) state_.MapMode = Mode;
}

void TDeviceContext::SetWindowOrg(double X, double Y) { state_.WindowOrg = {X, Y}; }
void TDeviceContext::SetViewportOrg(double X, double Y) { state_.ViewportOrg = {X, Y}; }

void TDeviceContext::OffsetWindowOrg(double X, double Y) {
  state_.WindowOrg = {state_.WindowOrg.X + X, state_.WindowOrg.Y + Y};
}

void TDeviceContext::OffsetViewportOrg(double X, double Y) {
  state_.ViewportOrg = {state_.ViewportOrg.X + X, state_.ViewportOrg.Y + Y};
}

void TDeviceContext::SetWindowExt(double X, double Y) { SetExtent(state_.WindowExt, X, Y); }
void TDeviceContext::SetViewportExt(double X, double Y) { SetExtent(state_.ViewportExt, X, Y); }

void TDeviceContext::ScaleWindowExt(double XNum, double XDenom, double YNum, double YDenom) {
  ScaleExtent(state_.WindowExt, XNum, XDenom, YNum, YDenom);
}

void TDeviceContext::ScaleViewportExt(double XNum, double XDenom, double YNum, double YDenom) {
  ScaleExtent(state_.ViewportExt, XNum, XDenom, YNum, YDenom);
}

// Mode: 1 resets to identity, 2 multiplies on the left, 3 on the right, 4
// replaces.
void TDeviceContext::ModifyWorldTransform(const double (&M)[6], uint32_t Mode) {
  const QTransform m(M[0], M[1], M[2], M[3], M[4], M[5]);
  QTransform world = state_.World;
  // Any other Mode rebuilds the current transform unchanged.
  if (Mode == 1) world = QTransform();
  else if (Mode == 2) world = m * state_.World;
  else if (Mode == 3) world = state_.World * m;
  else if (Mode == 4) world = m;
  // A transform that fails either check leaves the previous world transform in place.
  if (SaneTransform(world) && world.isInvertible()) state_.World = world;
}

QTransform TDeviceContext::ToDevice() const {
  double kx = 1, ky = 1;
  if (const double units = FixedUnitsPerInch(state_.MapMode); units > 0) {
    kx = devicePerInchX_ / units;
    // Fixed modes count y upward, hence the negative scale.
    ky = -devicePerInchY_ / units;
  } else if (state_.MapMode == MM_ISOTROPIC || state_.MapMode == MM_ANISOTROPIC) {
    // A window extent of 1000 on a viewport extent of 500 gives a scale of 0.5.
    kx = state_.ViewportExt.X / state_.WindowExt.X;
    ky = state_.ViewportExt.Y / state_.WindowExt.Y;
    if (state_.MapMode == MM_ISOTROPIC) {
      // The isotropic mode uses the smaller scale on both axes and keeps each sign, so 0.5 and -2
      // become 0.5 and -0.5.
      const double k = std::min(std::abs(kx), std::abs(ky));
      kx = std::copysign(k, kx);
      ky = std::copysign(k, ky);
    }
  }
  // The window origin lands on the viewport origin.
  const QTransform page(kx, 0, 0, ky, state_.ViewportOrg.X - state_.WindowOrg.X * kx,
                        state_.ViewportOrg.Y - state_.WindowOrg.Y * ky);
  // QTransform applies the left factor first: world, then page, then frame-to-canvas.
  return state_.World * page * toCanvas_;
}

QRegion TDeviceContext::ToRegion(const TGdiRegion& Region, const QTransform& T) {
  // Each rectangle costs kOperationCost, paid before mapping.
  budget_.Spend(uint64_t(Region.Rects.size()) * kOperationCost);
  return MapRegion(Region, T, canvasRect_);
}

void TDeviceContext::BeginPath() {
  // Any earlier path, finished or not, is discarded.
  path_ = QPainterPath();
  inPath_ = true;
}

void TDeviceContext::AbortPath() {
  path_ = QPainterPath();
  inPath_ = false;
}

void TDeviceContext::CloseFigure() {
  // Outside an open path this does nothing.
  if (inPath_) path_.closeSubpath();
}

QPainterPath TDeviceContext::TakePath() {
  // Whether a path is open stays as it was.
  QPainterPath path = path_;
  path_ = QPainterPath();
  return path;
}

void TDeviceContext::ApplyClip() {
  if (state_.Clip) painter_.setClipRegion(*state_.Clip);
  else painter_.setClipping(false);
}

bool TDeviceContext::BeginMix() {
  // Qt's raster operations mix the colour bytes bitwise and keep each
  // pixel opaque, as the platform's do on its bitmaps.
  static constexpr QPainter::CompositionMode kModes[] = {
      QPainter::RasterOp_ClearDestination,          // R2_BLACK: 0
      QPainter::RasterOp_NotSourceAndNotDestination,  // R2_NOTMERGEPEN: ~(P | D)
      QPainter::RasterOp_NotSourceAndDestination,   // R2_MASKNOTPEN: ~P & D
      QPainter::RasterOp_NotSource,                 // R2_NOTCOPYPEN: ~P
      QPainter::RasterOp_SourceAndNotDestination,   // R2_MASKPENNOT: P & ~D
      QPainter::RasterOp_NotDestination,            // R2_NOT: ~D
      QPainter::RasterOp_SourceXorDestination,      // R2_XORPEN: P ^ D
      QPainter::RasterOp_NotSourceOrNotDestination,  // R2_NOTMASKPEN: ~(P & D)
      QPainter::RasterOp_SourceAndDestination,      // R2_MASKPEN: P & D
      QPainter::RasterOp_NotSourceXorDestination,   // R2_NOTXORPEN: ~(P ^ D)
      QPainter::CompositionMode_Destination,        // R2_NOP: D
      QPainter::RasterOp_NotSourceOrDestination,    // R2_MERGENOTPEN: ~P | D
      QPainter::CompositionMode_SourceOver,         // R2_COPYPEN: P
      QPainter::RasterOp_SourceOrNotDestination,    // R2_MERGEPENNOT: P | ~D
      QPainter::RasterOp_SourceOrDestination,       // R2_MERGEPEN: P | D
      QPainter::RasterOp_SetDestination,            // R2_WHITE: 1
  };
  // An out-of-range Rop2 draws as R2_COPYPEN. The 16 table entries match R2_BLACK through
  // R2_WHITE, indexed from R2_BLACK.
  const uint32_t mode = state_.Rop2 >= R2_BLACK && state_.Rop2 <= R2_WHITE ? state_.Rop2 : R2_COPYPEN;
  // R2_NOP leaves the composition mode as it is; EndMix still resets it to SourceOver.
  if (mode == R2_NOP) return false;
  painter_.setCompositionMode(kModes[mode - R2_BLACK]);
  return true;
}

void TDeviceContext::PrepareBackground() {
  ApplyClip();
  // Transparent mode leaves hatch and dash gaps unpainted; any other value fills them with
  // BkColor.
  painter_.setBackgroundMode(state_.BkMode == kTransparent ? Qt::TransparentMode : Qt::OpaqueMode);
  painter_.setBackground(ColorRefToQColor(state_.BkColor));
}
