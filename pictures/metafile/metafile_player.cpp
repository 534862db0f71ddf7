#include "pictures/metafile/metafile_player.h"

#include "pictures/graphic_errors.h"
#include "pictures/metafile/metafile_fonts.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <optional>
#include <variant>
#include <vector>

namespace {

enum : int32_t { MM_TEXT = 1, MM_LOMETRIC, MM_HIMETRIC, MM_LOENGLISH, MM_HIENGLISH, MM_TWIPS,
                 MM_ISOTROPIC, MM_ANISOTROPIC };
enum : uint32_t { PS_SOLID = 0, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT, PS_NULL };
enum : uint32_t { BS_SOLID = 0, BS_NULL = 1, BS_HATCHED = 2, BS_PATTERN = 3 };
enum : uint32_t { TA_UPDATECP = 1, TA_RIGHT = 2, TA_CENTER = 6, TA_BOTTOM = 8, TA_BASELINE = 24 };
enum : uint32_t { ETO_OPAQUE = 2, ETO_CLIPPED = 4, ETO_PDY = 0x2000 };
// Every drawing operation costs this much of the budget besides the pixels
// it covers, so that a flood of tiny shapes is bounded too.
constexpr uint64_t kOperationCost = 16;
// The budget is this many times the picture's pixels, and never less than
// for a picture of kMinBudgetPixels.
constexpr uint64_t kBudgetPerPixel = 64;
constexpr uint64_t kMinBudgetPixels = uint64_t(1) << 18;
// Text of no height gets a cell of this many logical units.
constexpr double kDefaultCellHeight = 16;
constexpr uint32_t kStockFlag = 0x80000000u;
constexpr uint32_t kTransparent = 1, kWinding = 2, kClockwise = 2;
// Deeper nesting of saved states than any real file uses is ignored.
constexpr size_t kMaxSavedStates = 4096;
constexpr double kMaxPenWidth = 16384;
// Scales and extents past this come only from repeated scaling records;
// they are refused so that coordinates stay finite.
constexpr double kMaxScale = 1e9;

bool Sane(double V) { return std::isfinite(V) && std::abs(V) <= kMaxScale; }

bool Sane(const QTransform& T) {
  for (double v : {T.m11(), T.m12(), T.m21(), T.m22(), T.dx(), T.dy()})
    if (!Sane(v)) return false;
  return true;
}

struct TOther {};
using TGdiObject = std::variant<TGdiPen, TGdiBrush, TGdiFont, TGdiRegion, TOther>;

struct TDcState {
  int32_t MapMode = MM_TEXT;
  TGdiPoint WindowOrg, ViewportOrg;
  TGdiPoint WindowExt{1, 1}, ViewportExt{1, 1};
  QTransform World;
  TGdiPen Pen{PS_SOLID, 0, 0};
  TGdiBrush Brush{BS_SOLID, 0xFFFFFF, 0, nullptr};
  uint32_t BkMode = 2;
  uint32_t BkColor = 0xFFFFFF;
  uint32_t FillMode = 1;
  uint32_t ArcDirection = 1;
  TGdiPoint Position;
  uint32_t TextColor = 0;
  uint32_t TextAlign = 0;
  double CharExtra = 0;
  TGdiFont Font;
  // In canvas pixels; none: nothing is clipped but the canvas's edges.
  std::optional<QRegion> Clip;
};

uint32_t ToPixel(uint32_t ColorRef) {
  return 0xFF000000u | (ColorRef & 0xFF) << 16 | (ColorRef & 0xFF00) | (ColorRef >> 16 & 0xFF);
}

// The ternary raster operation Code (bits 16..23 of a raster operation) on
// pattern, source and destination, bit by bit: bit (P << 2 | S << 1 | D) of
// Code is the result.
uint32_t Rop3(uint8_t Code, uint32_t P, uint32_t S, uint32_t D) {
  uint32_t result = 0;
  for (int i = 0; i < 8; ++i)
    if (Code >> i & 1) result |= (i & 4 ? P : ~P) & (i & 2 ? S : ~S) & (i & 1 ? D : ~D);
  return result;
}

// Canvas pixels of a box of any size: coordinates past what a canvas can
// have are cut before they become integers.
QRect PixelBounds(const QRectF& Box) {
  const auto cut = [](double V) { return std::isfinite(V) ? std::clamp(V, -double(1 << 30), double(1 << 30)) : 0.0; };
  return QRectF(QPointF(cut(Box.left()), cut(Box.top())), QPointF(cut(Box.right()), cut(Box.bottom()))).toAlignedRect();
}

// The pixels of a polygon near Canvas (a band of the canvas's own size
// around it, so that moving a clip later still finds them): the polygon
// is cut there first, so a vast one costs no more than the canvas.
QRegion PolygonRegion(const QPolygonF& Polygon, const QRect& Canvas, Qt::FillRule Rule) {
  const QRectF near = QRectF(Canvas).adjusted(-Canvas.width(), -Canvas.height(), Canvas.width(), Canvas.height());
  QPainterPath path;
  path.setFillRule(Rule);
  path.addPolygon(Polygon);
  QRegion region;
  for (const QPolygonF& part : path.intersected([&] { QPainterPath p; p.addRect(near); return p; }()).toFillPolygons())
    region = region.xored(QRegion(part.toPolygon(), Rule));
  return region;
}

// The union of many regions, merged in pairs so that the cost grows with
// n log n rather than n squared.
QRegion UniteAll(std::vector<QRegion> Parts) {
  if (Parts.empty()) return QRegion();
  for (size_t step = 1; step < Parts.size(); step *= 2)
    for (size_t i = 0; i + step < Parts.size(); i += 2 * step) Parts[i] = Parts[i].united(Parts[i + step]);
  return Parts[0];
}

// The 8 x 8 hatch patterns: whether pixel (X, Y) lies on a line.
bool OnHatch(uint32_t Hatch, int64_t X, int64_t Y) {
  const int64_t x = X & 7, y = Y & 7;
  switch (Hatch) {
    case 0: return y == 7;
    case 1: return x == 7;
    case 2: return x == y;
    case 3: return x == 7 - y;
    case 4: return x == 7 || y == 7;
    case 5: return x == y || x == 7 - y;
    default: return true;
  }
}

QColor ToQColor(uint32_t ColorRef) {
  return QColor(int(ColorRef & 0xFF), int((ColorRef >> 8) & 0xFF), int((ColorRef >> 16) & 0xFF));
}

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

// Degrees of the parametric angle at which the line from the box's centre
// to P meets the ellipse, counter-clockwise on screen from three o'clock.
double EllipseAngle(const QRectF& Box, const TGdiPoint& P) {
  const double rx = Box.width() / 2, ry = Box.height() / 2;
  const double dx = P.X - Box.center().x(), dy = Box.center().y() - P.Y;
  if (rx <= 0 || ry <= 0 || (dx == 0 && dy == 0)) return 0;
  return std::atan2(dy / ry, dx / rx) * 180 / M_PI;
}

class TMetafilePainter : public TGdiSink {
public:
  TMetafilePainter(QPainter& Painter, const TCanvasSurface& Surface, const TMetafileHeader& Header,
                   const TRect& Rect)
      : painter_(Painter),
        surface_(Surface),
        header_(Header),
        objects_(std::max<uint32_t>(Header.Handles, 1)),
        canvasRect_(0, 0, Surface.Width, Surface.Height),
        budget_(kBudgetPerPixel * std::max<uint64_t>(uint64_t(Surface.Width) * uint64_t(Surface.Height),
                                                     kMinBudgetPixels)) {
    const TGdiBox& f = Header.Frame;
    const double fw = f.Right - f.Left, fh = f.Bottom - f.Top;
    const double sx = fw != 0 ? (double(Rect.Right) - Rect.Left) / fw : 0;
    const double sy = fh != 0 ? (double(Rect.Bottom) - Rect.Top) / fh : 0;
    toCanvas_ = QTransform(sx, 0, 0, sy, Rect.Left - f.Left * sx, Rect.Top - f.Top * sy);
    if (Header.WindowOnFrame) {
      const TGdiBox& w = Header.WindowBox;
      dc_.MapMode = MM_ANISOTROPIC;
      dc_.WindowOrg = {w.Left, w.Top};
      dc_.WindowExt = {w.Right - w.Left, w.Bottom - w.Top};
      dc_.ViewportOrg = {f.Left, f.Top};
      dc_.ViewportExt = {fw, fh};
    }
    painter_.setRenderHint(QPainter::Antialiasing, false);
  }

  void CreatePen(int64_t Index, const TGdiPen& Pen) override { Store(Index, Pen); }
  void CreateBrush(int64_t Index, const TGdiBrush& Brush) override { Store(Index, Brush); }
  void CreateOther(int64_t Index) override { Store(Index, TOther{}); }
  void CreateFont(int64_t Index, const TGdiFont& Font) override { Store(Index, Font); }
  void CreateRegion(int64_t Index, const TGdiRegion& Region) override { Store(Index, Region); }
  void DeleteObject(uint32_t Index) override {
    if (Index < objects_.size()) objects_[Index].reset();
  }
  void SelectObject(uint32_t Index) override {
    if (Index & kStockFlag) return SelectStockObject(Index & ~kStockFlag);
    if (Index >= objects_.size() || !objects_[Index]) return;
    if (auto* pen = std::get_if<TGdiPen>(&*objects_[Index])) dc_.Pen = *pen;
    if (auto* brush = std::get_if<TGdiBrush>(&*objects_[Index])) dc_.Brush = *brush;
    if (auto* font = std::get_if<TGdiFont>(&*objects_[Index])) dc_.Font = *font;
    // Selecting a region makes it the clip.
    if (auto* region = std::get_if<TGdiRegion>(&*objects_[Index])) dc_.Clip = LogicalRegion(*region);
  }
  void SelectStockObject(uint32_t Id) override {
    static const uint32_t greys[] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0x000000};
    if (Id <= 4) dc_.Brush = {BS_SOLID, greys[Id], 0, nullptr};
    else if (Id == 5) dc_.Brush = {BS_NULL, 0, 0, nullptr};
    else if (Id == 6) dc_.Pen = {PS_SOLID, 0, 0xFFFFFF};
    else if (Id == 7) dc_.Pen = {PS_SOLID, 0, 0};
    else if (Id == 8) dc_.Pen = {PS_NULL, 0, 0};
  }

  void SetMapMode(int32_t Mode) override {
    if (Mode >= MM_TEXT && Mode <= MM_ANISOTROPIC) dc_.MapMode = Mode;
  }
  void SetWindowOrg(double X, double Y) override { dc_.WindowOrg = {X, Y}; }
  void SetViewportOrg(double X, double Y) override { dc_.ViewportOrg = {X, Y}; }
  void OffsetWindowOrg(double X, double Y) override { dc_.WindowOrg = {dc_.WindowOrg.X + X, dc_.WindowOrg.Y + Y}; }
  void OffsetViewportOrg(double X, double Y) override {
    dc_.ViewportOrg = {dc_.ViewportOrg.X + X, dc_.ViewportOrg.Y + Y};
  }
  // Zero extents are refused, as the platform refuses them.
  void SetWindowExt(double X, double Y) override {
    if (X != 0 && Y != 0 && Sane(X) && Sane(Y)) dc_.WindowExt = {X, Y};
  }
  void SetViewportExt(double X, double Y) override {
    if (X != 0 && Y != 0 && Sane(X) && Sane(Y)) dc_.ViewportExt = {X, Y};
  }
  void ScaleWindowExt(double XNum, double XDenom, double YNum, double YDenom) override {
    if (XDenom != 0 && YDenom != 0) SetWindowExt(dc_.WindowExt.X * XNum / XDenom, dc_.WindowExt.Y * YNum / YDenom);
  }
  void ScaleViewportExt(double XNum, double XDenom, double YNum, double YDenom) override {
    if (XDenom != 0 && YDenom != 0)
      SetViewportExt(dc_.ViewportExt.X * XNum / XDenom, dc_.ViewportExt.Y * YNum / YDenom);
  }
  void ModifyWorldTransform(const double (&M)[6], uint32_t Mode) override {
    const QTransform m(M[0], M[1], M[2], M[3], M[4], M[5]);
    QTransform world = dc_.World;
    if (Mode == 1) world = QTransform();
    else if (Mode == 2) world = m * dc_.World;
    else if (Mode == 3) world = dc_.World * m;
    else if (Mode == 4) world = m;
    if (Sane(world) && world.isInvertible()) dc_.World = world;
  }

  void SaveDC() override {
    if (saved_.size() < kMaxSavedStates) saved_.push_back(dc_);
  }
  // Negative: that many states back; positive: the state of that number.
  void RestoreDC(int32_t Which) override {
    const int64_t keep = Which < 0 ? int64_t(saved_.size()) + Which : int64_t(Which) - 1;
    if (keep < 0 || keep >= int64_t(saved_.size())) return;
    dc_ = saved_[size_t(keep)];
    saved_.resize(size_t(keep));
  }

  void SetBkMode(uint32_t Mode) override { dc_.BkMode = Mode; }
  void SetBkColor(uint32_t Color) override { dc_.BkColor = Color; }
  void SetPolyFillMode(uint32_t Mode) override { dc_.FillMode = Mode; }
  void SetArcDirection(uint32_t Direction) override { dc_.ArcDirection = Direction; }
  void SetTextColor(uint32_t Color) override { dc_.TextColor = Color; }
  void SetTextAlign(uint32_t Align) override { dc_.TextAlign = Align; }
  void SetTextCharacterExtra(double Extra) override { dc_.CharExtra = Extra; }

  void TextOut(const TGdiText& Text) override;
  void Blit(const TGdiBlit& Blit) override;
  void Gradient(TGdiGradient Kind, const std::vector<TGdiVertex>& Vertices,
                const std::vector<uint32_t>& Indices) override;

  void IntersectClipRect(const TGdiBox& Box) override {
    const QRegion box = LogicalRegion(TGdiRegion{{Box}});
    dc_.Clip = dc_.Clip ? *dc_.Clip & box : box;
  }
  void ExcludeClipRect(const TGdiBox& Box) override {
    dc_.Clip = (dc_.Clip ? *dc_.Clip : QRegion(canvasRect_)) - LogicalRegion(TGdiRegion{{Box}});
  }
  void OffsetClip(double X, double Y) override {
    if (!dc_.Clip) return;
    const QTransform t = ToDevice();
    const QPointF d = t.map(QPointF(X, Y)) - t.map(QPointF(0, 0));
    if (std::abs(d.x()) < 1e6 && std::abs(d.y()) < 1e6)
      dc_.Clip->translate(int(std::lround(d.x())), int(std::lround(d.y())));
  }
  void SelectClipRegion(const TGdiRegion* Region, bool Device, TGdiRegionMode Mode) override {
    if (Region == nullptr) {
      dc_.Clip.reset();
      return;
    }
    Combine(Device ? ToRegion(*Region, toCanvas_) : LogicalRegion(*Region), Mode);
  }
  void SelectClipRegionObject(uint32_t Index) override {
    if (Index < objects_.size() && objects_[Index])
      if (auto* region = std::get_if<TGdiRegion>(&*objects_[Index])) dc_.Clip = LogicalRegion(*region);
  }
  void SelectClipPath(TGdiRegionMode Mode) override {
    if (inPath_) return;
    SpendOn(path_);
    QRegion region;
    const Qt::FillRule rule = dc_.FillMode == kWinding ? Qt::WindingFill : Qt::OddEvenFill;
    for (const QPolygonF& polygon : path_.toFillPolygons())
      region = region.xored(PolygonRegion(polygon, canvasRect_, rule));
    path_ = QPainterPath();
    Combine(region, Mode);
  }

  void DrawRegion(TGdiRegionPaint Kind, const TGdiRegion& Region, int64_t Brush, double FrameWidth,
                  double FrameHeight) override;
  void DrawRegionObject(TGdiRegionPaint Kind, uint32_t Index, int64_t Brush, double FrameWidth,
                        double FrameHeight) override {
    if (Index < objects_.size() && objects_[Index])
      if (auto* region = std::get_if<TGdiRegion>(&*objects_[Index]))
        DrawRegion(Kind, *region, Brush, FrameWidth, FrameHeight);
  }

  void MoveTo(const TGdiPoint& P) override {
    dc_.Position = P;
    if (inPath_) path_.moveTo(ToDevice().map(QPointF(P.X, P.Y)));
  }
  void LineTo(const TGdiPoint& P) override { Polyline({P}, true); }
  void SetPixel(const TGdiPoint& P, uint32_t Color) override {
    if (inPath_) return;
    Spend(1);
    ApplyClip();
    const QPointF d = ToDevice().map(QPointF(P.X, P.Y));
    painter_.fillRect(QRectF(std::floor(d.x()), std::floor(d.y()), 1, 1), ToQColor(Color));
  }

  void Rectangle(const TGdiBox& B) override {
    BoxShape(B, [](QPainterPath& P, const QRectF& R) { P.addRect(R); });
  }
  void Ellipse(const TGdiBox& B) override {
    BoxShape(B, [](QPainterPath& P, const QRectF& R) { P.addEllipse(R); });
  }
  void RoundRect(const TGdiBox& B, double CornerWidth, double CornerHeight) override {
    const QTransform t = ToDevice();
    const double rx = std::abs(CornerWidth * std::hypot(t.m11(), t.m12())) / 2;
    const double ry = std::abs(CornerHeight * std::hypot(t.m21(), t.m22())) / 2;
    BoxShape(B, [&](QPainterPath& P, const QRectF& R) {
      P.addRoundedRect(R, std::min(rx, R.width() / 2), std::min(ry, R.height() / 2));
    });
  }

  void Arc(TGdiArcKind Kind, const TGdiBox& B, const TGdiPoint& Start, const TGdiPoint& End) override {
    const QRectF box = QRectF(QPointF(B.Left, B.Top), QPointF(B.Right, B.Bottom)).normalized();
    const double from = EllipseAngle(box, Start);
    double sweep = EllipseAngle(box, End) - from;
    // Counter-clockwise on the device, which is the other way round in
    // logical units when the mapping turns the y axis over.
    const bool counterClockwise = (dc_.ArcDirection != kClockwise) != (ToDevice().determinant() < 0);
    if (counterClockwise) {
      while (sweep <= 0) sweep += 360;
    } else {
      while (sweep >= 0) sweep -= 360;
    }
    QPainterPath logical;
    if (Kind == akPie) logical.moveTo(box.center());
    else logical.arcMoveTo(box, from);
    logical.arcTo(box, from, sweep);
    if (Kind == akChord || Kind == akPie) logical.closeSubpath();
    const QPainterPath device = ToDevice().map(logical);
    if (Kind == akArcTo) {
      QPainterPath joined;
      joined.moveTo(ToDevice().map(QPointF(dc_.Position.X, dc_.Position.Y)));
      joined.connectPath(device);
      dc_.Position = {logical.currentPosition().x(), logical.currentPosition().y()};
      return Stroke(joined, true);
    }
    if (Kind == akArc) return Stroke(device, false);
    FillAndStroke(device, device);
  }

  void AngleArc(const TGdiPoint& Center, double Radius, double Start, double Sweep) override {
    const QRectF box(Center.X - Radius, Center.Y - Radius, 2 * Radius, 2 * Radius);
    QPainterPath logical;
    logical.moveTo(dc_.Position.X, dc_.Position.Y);
    logical.arcTo(box, Start, std::clamp(Sweep, -360.0, 360.0));
    dc_.Position = {logical.currentPosition().x(), logical.currentPosition().y()};
    Stroke(ToDevice().map(logical), true);
  }

  void Polygon(const std::vector<TGdiPoint>& Points) override {
    if (Points.size() < 2) return;
    QPainterPath path = Figure(Points, 0, Points.size());
    path.closeSubpath();
    FillAndStroke(path, path);
  }
  void PolyPolygon(const std::vector<TGdiPoint>& Points, const std::vector<uint32_t>& Counts) override {
    QPainterPath path;
    size_t at = 0;
    for (uint32_t count : Counts) {
      if (count >= 2) {
        path.addPath(Figure(Points, at, count));
        path.closeSubpath();
      }
      at += count;
    }
    FillAndStroke(path, path);
  }
  void Polyline(const std::vector<TGdiPoint>& Points, bool To) override {
    if (Points.empty() || (!To && Points.size() < 2)) return;
    std::vector<TGdiPoint> all;
    if (To) all.push_back(dc_.Position);
    all.insert(all.end(), Points.begin(), Points.end());
    if (To) dc_.Position = Points.back();
    Stroke(Figure(all, 0, all.size()), To);
  }
  void PolyPolyline(const std::vector<TGdiPoint>& Points, const std::vector<uint32_t>& Counts) override {
    QPainterPath path;
    size_t at = 0;
    for (uint32_t count : Counts) {
      if (count >= 2) path.addPath(Figure(Points, at, count));
      at += count;
    }
    Stroke(path, false);
  }
  void PolyBezier(const std::vector<TGdiPoint>& Points, bool To) override {
    std::vector<TGdiPoint> all;
    if (To) all.push_back(dc_.Position);
    all.insert(all.end(), Points.begin(), Points.end());
    // A curve is a start point and three points per segment.
    if (all.size() < 4 || (all.size() - 1) % 3 != 0) return;
    if (To) dc_.Position = Points.back();
    const QTransform t = ToDevice();
    auto at = [&](size_t i) { return t.map(QPointF(all[i].X, all[i].Y)); };
    QPainterPath path(at(0));
    for (size_t i = 1; i + 2 < all.size(); i += 3) path.cubicTo(at(i), at(i + 1), at(i + 2));
    Stroke(path, To);
  }

  void BeginPath() override {
    path_ = QPainterPath();
    inPath_ = true;
  }
  void EndPath() override { inPath_ = false; }
  void AbortPath() override {
    path_ = QPainterPath();
    inPath_ = false;
  }
  void CloseFigure() override {
    if (inPath_) path_.closeSubpath();
  }
  void DrawPath(TGdiPathEnd End) override {
    if (inPath_) return;
    const QPainterPath path = path_;
    path_ = QPainterPath();
    if (End == peFill) FillAndStroke(path, QPainterPath());
    else if (End == peStroke) Stroke(path, false);
    else FillAndStroke(path, path);
  }

private:
  template <class T>
  void Store(int64_t Index, const T& Object) {
    if (Index < 0) {
      auto free = std::find_if(objects_.begin(), objects_.end(), [](const auto& o) { return !o; });
      if (free != objects_.end()) free->emplace(std::in_place_type<T>, Object);
    } else if (Index > 0 && uint64_t(Index) < objects_.size()) {
      objects_[size_t(Index)].emplace(std::in_place_type<T>, Object);
    }
  }

  // Logical units to the reference device (the mapping mode), after the
  // world transform, and on to the canvas.
  QTransform ToDevice() const {
    double kx = 1, ky = 1;
    if (const double units = FixedUnitsPerInch(dc_.MapMode); units > 0) {
      kx = header_.DevicePerInchX / units;
      ky = -header_.DevicePerInchY / units;
    } else if (dc_.MapMode == MM_ISOTROPIC || dc_.MapMode == MM_ANISOTROPIC) {
      kx = dc_.ViewportExt.X / dc_.WindowExt.X;
      ky = dc_.ViewportExt.Y / dc_.WindowExt.Y;
      if (dc_.MapMode == MM_ISOTROPIC) {
        const double k = std::min(std::abs(kx), std::abs(ky));
        kx = std::copysign(k, kx);
        ky = std::copysign(k, ky);
      }
    }
    const QTransform page(kx, 0, 0, ky, dc_.ViewportOrg.X - dc_.WindowOrg.X * kx,
                          dc_.ViewportOrg.Y - dc_.WindowOrg.Y * ky);
    return dc_.World * page * toCanvas_;
  }

  QPainterPath Figure(const std::vector<TGdiPoint>& Points, size_t First, size_t Count) const {
    const QTransform t = ToDevice();
    QPainterPath path(t.map(QPointF(Points[First].X, Points[First].Y)));
    for (size_t i = First + 1; i < First + Count; ++i) path.lineTo(t.map(QPointF(Points[i].X, Points[i].Y)));
    return path;
  }

  // Boxes exclude their right and bottom edge. On an unrotated mapping the
  // fill covers exactly the box's pixels and the outline runs along its
  // inner edge, as on the platform; otherwise the box is mapped as a shape.
  template <class Build>
  void BoxShape(const TGdiBox& B, Build build) {
    const QTransform t = ToDevice();
    QPainterPath fill, outline;
    if (t.m12() == 0 && t.m21() == 0) {
      const QRectF r = QRectF(t.map(QPointF(B.Left, B.Top)), t.map(QPointF(B.Right, B.Bottom))).normalized();
      build(fill, r);
      build(outline, r.adjusted(0, 0, -1, -1));
    } else {
      QPainterPath logical;
      build(logical, QRectF(QPointF(B.Left, B.Top), QPointF(B.Right, B.Bottom)).normalized());
      fill = outline = t.map(logical);
    }
    FillAndStroke(fill, outline);
  }

  QPen CurrentPen() const {
    const uint32_t style = dc_.Pen.Style & 0xF;
    if (style == PS_NULL) return Qt::NoPen;
    const QTransform t = ToDevice();
    const double width = std::min(std::abs(dc_.Pen.Width) * std::hypot(t.m11(), t.m12()), kMaxPenWidth);
    QPen pen(ToQColor(dc_.Pen.Color), width < 1.5 ? 0 : width);
    switch (style) {
      case PS_DASH: pen.setStyle(Qt::DashLine); break;
      case PS_DOT: pen.setStyle(Qt::DotLine); break;
      case PS_DASHDOT: pen.setStyle(Qt::DashDotLine); break;
      case PS_DASHDOTDOT: pen.setStyle(Qt::DashDotDotLine); break;
      default: break;
    }
    if (width < 1.5) {
      pen.setCapStyle(Qt::FlatCap);
    } else {
      const uint32_t cap = dc_.Pen.Style & 0xF00, join = dc_.Pen.Style & 0xF000;
      pen.setCapStyle(cap == 0x100 ? Qt::SquareCap : cap == 0x200 ? Qt::FlatCap : Qt::RoundCap);
      pen.setJoinStyle(join == 0x1000 ? Qt::BevelJoin : join == 0x2000 ? Qt::MiterJoin : Qt::RoundJoin);
    }
    return pen;
  }

  QBrush CurrentBrush() { return ToQBrush(dc_.Brush); }

  // A pattern's pixels, its two colours taken from the text and background
  // colours for a monochrome brush.
  QImage PatternImage(const TGdiBitmap& Pattern) const {
    QImage image(Pattern.Width, Pattern.Height, QImage::Format_ARGB32);
    for (int32_t y = 0; y < Pattern.Height; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
      for (int32_t x = 0; x < Pattern.Width; ++x) row[x] = PatternPixel(Pattern, x, y);
    }
    return image;
  }
  uint32_t PatternPixel(const TGdiBitmap& Pattern, int64_t X, int64_t Y) const {
    const uint32_t p = Pattern.Pixels[size_t(Y) * size_t(Pattern.Width) + size_t(X)];
    if (!Pattern.ColoursFromText) return p | 0xFF000000u;
    return ToPixel((p & 0xFFFFFF) == (Pattern.MonoZero & 0xFFFFFF) ? dc_.TextColor : dc_.BkColor);
  }

  // The brush's colour at canvas pixel (X, Y), its patterns anchored at the
  // canvas's corner.
  uint32_t BrushPixel(const TGdiBrush& B, int64_t X, int64_t Y) const {
    if (B.Style == BS_PATTERN && B.Pattern && B.Pattern->Width > 0 && B.Pattern->Height > 0)
      return PatternPixel(*B.Pattern, ((X % B.Pattern->Width) + B.Pattern->Width) % B.Pattern->Width,
                          ((Y % B.Pattern->Height) + B.Pattern->Height) % B.Pattern->Height);
    if (B.Style == BS_HATCHED) return ToPixel(OnHatch(B.Hatch, X, Y) ? B.Color : dc_.BkColor);
    return ToPixel(B.Color);
  }

  QBrush ToQBrush(const TGdiBrush& b) {
    if (b.Style == BS_SOLID) return QBrush(ToQColor(b.Color));
    if (b.Style == BS_PATTERN && b.Pattern && b.Pattern->Width > 0 && b.Pattern->Height > 0) {
      Spend(uint64_t(b.Pattern->Width) * uint64_t(b.Pattern->Height));
      return QBrush(PatternImage(*b.Pattern));
    }
    if (b.Style != BS_HATCHED) return Qt::NoBrush;
    static const Qt::BrushStyle hatches[] = {Qt::HorPattern, Qt::VerPattern, Qt::FDiagPattern,
                                             Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
    return QBrush(ToQColor(b.Color), b.Hatch < 6 ? hatches[b.Hatch] : Qt::SolidPattern);
  }

  void PrepareBackground() {
    ApplyClip();
    painter_.setBackgroundMode(dc_.BkMode == kTransparent ? Qt::TransparentMode : Qt::OpaqueMode);
    painter_.setBackground(ToQColor(dc_.BkColor));
  }

  void FillAndStroke(QPainterPath Fill, const QPainterPath& Outline) {
    if (inPath_) return path_.addPath(Fill);
    SpendOn(Fill.isEmpty() ? Outline : Fill);
    PrepareBackground();
    Fill.setFillRule(dc_.FillMode == kWinding ? Qt::WindingFill : Qt::OddEvenFill);
    const QBrush brush = CurrentBrush();
    if (brush.style() != Qt::NoBrush) painter_.fillPath(Fill, brush);
    if (!Outline.isEmpty()) painter_.strokePath(Outline, CurrentPen());
  }

  // Continues the path's current figure when Joined (lines from the
  // current position).
  void Stroke(const QPainterPath& Line, bool Joined) {
    if (inPath_) {
      if (Joined && path_.elementCount() > 0) path_.connectPath(Line);
      else path_.addPath(Line);
      return;
    }
    SpendOn(Line);
    PrepareBackground();
    painter_.strokePath(Line, CurrentPen());
  }

  // The budget: every operation pays for the canvas pixels it may touch.
  void Spend(uint64_t Pixels) {
    const uint64_t cost = Pixels + kOperationCost;
    if (cost > budget_) throw EInvalidGraphic(kMetafileTooSlow);
    budget_ -= cost;
  }
  void SpendOn(const QPainterPath& Path) {
    const QRect area = PixelBounds(Path.controlPointRect()).adjusted(-1, -1, 1, 1) & canvasRect_;
    Spend(uint64_t(area.width()) * uint64_t(area.height()) + uint64_t(Path.elementCount()));
  }
  void SpendOn(const QRegion& Region) {
    uint64_t pixels = 0;
    for (const QRect& r : Region) pixels += uint64_t(r.width()) * uint64_t(r.height());
    Spend(pixels + uint64_t(Region.rectCount()));
  }

  void ApplyClip() {
    if (dc_.Clip) painter_.setClipRegion(*dc_.Clip);
    else painter_.setClipping(false);
  }
  // Where drawing may go: the clip within the canvas.
  QRegion Drawable() const { return dc_.Clip ? *dc_.Clip & canvasRect_ : QRegion(canvasRect_); }

  // Rectangles mapped by T onto whole canvas pixels (a rectangle turned by
  // T becomes the polygon it maps to).
  QRegion ToRegion(const TGdiRegion& Region, const QTransform& T) {
    Spend(uint64_t(Region.Rects.size()) * kOperationCost);
    std::vector<QRegion> parts;
    parts.reserve(Region.Rects.size());
    for (const TGdiBox& b : Region.Rects) {
      const QRectF box = QRectF(QPointF(b.Left, b.Top), QPointF(b.Right, b.Bottom)).normalized();
      if (T.m12() == 0 && T.m21() == 0) {
        // Corners round to the nearest pixel edge.
        const QRectF m = T.mapRect(box);
        const auto edge = [](double V) { return int(std::lround(std::clamp(V, -double(1 << 30), double(1 << 30)))); };
        if (std::isfinite(m.left()) && std::isfinite(m.right()) && std::isfinite(m.top()) && std::isfinite(m.bottom()))
          parts.emplace_back(QRect(QPoint(edge(m.left()), edge(m.top())), QPoint(edge(m.right()) - 1, edge(m.bottom()) - 1)));
      } else {
        parts.push_back(PolygonRegion(T.map(QPolygonF(box)), canvasRect_, Qt::OddEvenFill));
      }
    }
    return UniteAll(std::move(parts));
  }
  QRegion LogicalRegion(const TGdiRegion& Region) { return ToRegion(Region, ToDevice()); }

  void Combine(const QRegion& Region, TGdiRegionMode Mode) {
    const QRegion current = dc_.Clip ? *dc_.Clip : QRegion(canvasRect_);
    switch (Mode) {
      case rmAnd: dc_.Clip = dc_.Clip ? current & Region : Region; break;
      case rmOr: dc_.Clip = dc_.Clip ? current | Region : current; break;
      case rmXor: dc_.Clip = current ^ Region; break;
      case rmDiff: dc_.Clip = current - Region; break;
      case rmCopy: dc_.Clip = Region; break;
    }
  }

  const TGdiBrush* BrushAt(int64_t Index, TGdiBrush& Stock) const;
  // Runs Apply on every canvas pixel of Area that the clip lets through.
  template <class Apply>
  void ForEachPixel(const QRegion& Area, Apply apply) {
    const QRegion area = Area & Drawable();
    SpendOn(area);
    for (const QRect& r : area)
      for (int y = r.top(); y <= r.bottom(); ++y) {
        uint32_t* row = surface_.Bits + ptrdiff_t(y) * surface_.Width;
        for (int x = r.left(); x <= r.right(); ++x) apply(x, y, row[x]);
      }
  }

  QPainter& painter_;
  TCanvasSurface surface_;
  const TMetafileHeader& header_;
  QTransform toCanvas_;
  TDcState dc_;
  std::vector<TDcState> saved_;
  std::vector<std::optional<TGdiObject>> objects_;
  bool inPath_ = false;
  QPainterPath path_;
  QRect canvasRect_;
  uint64_t budget_;
};

const TGdiBrush* TMetafilePainter::BrushAt(int64_t Index, TGdiBrush& Stock) const {
  if (Index < 0) return &dc_.Brush;
  if (uint64_t(Index) & kStockFlag) {
    static const uint32_t greys[] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0x000000};
    const uint64_t id = uint64_t(Index) & ~uint64_t(kStockFlag);
    if (id > 5) return nullptr;
    Stock = id == 5 ? TGdiBrush{BS_NULL, 0, 0, nullptr} : TGdiBrush{BS_SOLID, greys[id], 0, nullptr};
    return &Stock;
  }
  if (uint64_t(Index) >= objects_.size() || !objects_[size_t(Index)]) return nullptr;
  return std::get_if<TGdiBrush>(&*objects_[size_t(Index)]);
}

void TMetafilePainter::DrawRegion(TGdiRegionPaint Kind, const TGdiRegion& Region, int64_t Brush,
                                  double FrameWidth, double FrameHeight) {
  if (inPath_) return;
  const QTransform t = ToDevice();
  QRegion area = ToRegion(Region, t);
  if (Kind == rpInvert) {
    ForEachPixel(area, [](int, int, uint32_t& Pixel) { Pixel ^= 0x00FFFFFFu; });
    return;
  }
  if (Kind == rpFrame) {
    // The frame is what is left of the region once it has shrunk by the
    // frame's thickness from every side; at least a pixel.
    const int w = int(std::clamp(std::lround(std::abs(FrameWidth * std::hypot(t.m11(), t.m12()))), 1L, 4096L));
    const int h = int(std::clamp(std::lround(std::abs(FrameHeight * std::hypot(t.m21(), t.m22()))), 1L, 4096L));
    const QRegion inner = area & area.translated(w, 0) & area.translated(-w, 0) & area.translated(0, h) &
                          area.translated(0, -h);
    area -= inner;
  }
  TGdiBrush stock;
  const TGdiBrush* brush = BrushAt(Kind == rpPaint ? -1 : Brush, stock);
  if (brush == nullptr || brush->Style == BS_NULL) return;
  SpendOn(area & canvasRect_);
  PrepareBackground();
  QPainterPath path;
  path.addRegion(area & canvasRect_);
  painter_.fillPath(path, ToQBrush(*brush));
}

void TMetafilePainter::Blit(const TGdiBlit& B) {
  if (inPath_) return;
  const QTransform t = ToDevice();
  bool invertible = false;
  const QTransform back = t.inverted(&invertible);
  const double dw = B.Dest.Right - B.Dest.Left, dh = B.Dest.Bottom - B.Dest.Top;
  if (!invertible || dw == 0 || dh == 0) return;
  const QRectF dest = QRectF(QPointF(B.Dest.Left, B.Dest.Top), QPointF(B.Dest.Right, B.Dest.Bottom)).normalized();
  const QRegion area(PixelBounds(t.map(QPolygonF(dest)).boundingRect()) & canvasRect_);

  const TGdiBitmap* bitmap = B.Bitmap.get();
  TGdiBox source = B.Source;
  if (bitmap && B.FromBottom) {
    // Rows counted from the bottom: the source's top edge is its highest row.
    source.Top = bitmap->Height - B.Source.Bottom;
    source.Bottom = bitmap->Height - B.Source.Top;
  }
  const double sw = source.Right - source.Left, sh = source.Bottom - source.Top;
  const uint8_t fore = uint8_t(B.Rop >> 16), backRop = uint8_t(B.Rop >> 24);
  // Operations that read the source need one.
  const auto readsSource = [](uint8_t Code) { return ((Code >> 2) & 0x33) != (Code & 0x33); };
  if (!B.Alpha && bitmap == nullptr && (readsSource(fore) || (B.Mask && readsSource(backRop)))) return;
  const TGdiBrush brush = dc_.Brush;
  ForEachPixel(area, [&](int X, int Y, uint32_t& Pixel) {
    const QPointF l = back.map(QPointF(X + 0.5, Y + 0.5));
    const double fx = (l.x() - B.Dest.Left) / dw, fy = (l.y() - B.Dest.Top) / dh;
    if (fx < 0 || fx >= 1 || fy < 0 || fy >= 1) return;
    uint32_t s = 0;
    bool masked = true;
    if (bitmap) {
      const double sx = std::floor(source.Left + fx * sw), sy = std::floor(source.Top + fy * sh);
      if (sx < 0 || sy < 0 || sx >= bitmap->Width || sy >= bitmap->Height) return;
      s = bitmap->Pixels[size_t(sy) * size_t(bitmap->Width) + size_t(sx)];
      if (B.Mask) {
        const double mx = sx - source.Left + B.MaskOrigin.X, my = sy - source.Top + B.MaskOrigin.Y;
        const TGdiBitmap& m = *B.Mask;
        if (mx >= 0 && my >= 0 && mx < m.Width && my < m.Height) {
          const uint32_t mp = m.Pixels[size_t(my) * size_t(m.Width) + size_t(mx)];
          masked = (mp & 0xFFFFFF) != (m.MonoZero & 0xFFFFFF);
        }
      }
    }
    if (B.Alpha) {
      // Source over, the source premultiplied when it brings its own alpha.
      const uint32_t ca = B.ConstantAlpha;
      const uint32_t sa = B.SourceAlpha ? (s >> 24) * ca / 255 : ca;
      uint32_t out = 0xFF000000u;
      for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t sc = s >> shift & 0xFF, dc = Pixel >> shift & 0xFF;
        const uint32_t v = B.SourceAlpha ? (sc * ca + dc * (255 - sa) + 127) / 255
                                         : (sc * ca + dc * (255 - ca) + 127) / 255;
        out |= std::min<uint32_t>(v, 255) << shift;
      }
      Pixel = out;
      return;
    }
    const uint8_t code = masked ? fore : backRop;
    Pixel = 0xFF000000u | (Rop3(code, BrushPixel(brush, X, Y), s, Pixel) & 0x00FFFFFFu);
  });
}

void TMetafilePainter::Gradient(TGdiGradient Kind, const std::vector<TGdiVertex>& Vertices,
                                const std::vector<uint32_t>& Indices) {
  if (inPath_) return;
  const QTransform t = ToDevice();
  const auto channel = [](const TGdiVertex& V, int C) { return (C == 0 ? V.Blue : C == 1 ? V.Green : V.Red) / 65535.0; };
  const auto pixel = [&](const double (&W)[3], const TGdiVertex* const (&V)[3], int Count) {
    uint32_t out = 0xFF000000u;
    for (int c = 0; c < 3; ++c) {
      double v = 0;
      for (int i = 0; i < Count; ++i) v += W[i] * channel(*V[i], c);
      out |= uint32_t(std::clamp(std::lround(v * 255), 0L, 255L)) << (8 * c);
    }
    return out;
  };
  if (Kind == gdTriangle) {
    for (size_t i = 0; i + 2 < Indices.size(); i += 3) {
      const TGdiVertex* const v[3] = {&Vertices[Indices[i]], &Vertices[Indices[i + 1]], &Vertices[Indices[i + 2]]};
      QPointF p[3];
      for (int k = 0; k < 3; ++k) p[k] = t.map(QPointF(v[k]->At.X, v[k]->At.Y));
      const double area = (p[1].x() - p[0].x()) * (p[2].y() - p[0].y()) - (p[2].x() - p[0].x()) * (p[1].y() - p[0].y());
      if (area == 0 || !std::isfinite(area)) continue;
      const QRegion box(PixelBounds(QPolygonF({p[0], p[1], p[2]}).boundingRect()) & canvasRect_);
      ForEachPixel(box, [&](int X, int Y, uint32_t& Pixel) {
        const double x = X + 0.5, y = Y + 0.5;
        const double w0 = ((p[1].x() - x) * (p[2].y() - y) - (p[2].x() - x) * (p[1].y() - y)) / area;
        const double w1 = ((p[2].x() - x) * (p[0].y() - y) - (p[0].x() - x) * (p[2].y() - y)) / area;
        const double w2 = 1 - w0 - w1;
        if (w0 < 0 || w1 < 0 || w2 < 0) return;
        const double w[3] = {w0, w1, w2};
        Pixel = pixel(w, v, 3);
      });
    }
    return;
  }
  for (size_t i = 0; i + 1 < Indices.size(); i += 2) {
    const TGdiVertex* const v[3] = {&Vertices[Indices[i]], &Vertices[Indices[i + 1]], &Vertices[Indices[i + 1]]};
    const QPointF a = t.map(QPointF(v[0]->At.X, v[0]->At.Y)), b = t.map(QPointF(v[1]->At.X, v[1]->At.Y));
    const QRectF box = QRectF(a, b).normalized();
    if (!Sane(box.left()) || !Sane(box.top()) || !Sane(box.right()) || !Sane(box.bottom())) continue;
    const QRect pixels = QRect(QPoint(int(std::lround(box.left())), int(std::lround(box.top()))),
                               QPoint(int(std::lround(box.right())) - 1, int(std::lround(box.bottom())) - 1));
    // The colour runs from the first vertex's side to the second's.
    const double from = Kind == gdHorizontal ? a.x() : a.y(), to = Kind == gdHorizontal ? b.x() : b.y();
    ForEachPixel(QRegion(pixels & canvasRect_), [&](int X, int Y, uint32_t& Pixel) {
      const double at = (Kind == gdHorizontal ? X : Y) + 0.5;
      const double f = to != from ? std::clamp((at - from) / (to - from), 0.0, 1.0) : 0;
      const double w[3] = {1 - f, f, 0};
      Pixel = pixel(w, v, 2);
    });
  }
}

void TMetafilePainter::TextOut(const TGdiText& Text) {
  // Setting each character costs about what an operation does.
  Spend(uint64_t(Text.Chars.size()) * kOperationCost);
  const TGdiFont& font = dc_.Font;
  const TTextLayout layout = LayOutText(font, Text.Chars, Text.Wide);
  const QTransform t = ToDevice();
  const double cell = layout.Ascent + layout.Descent;
  const double em = font.Height < 0 ? -font.Height
                    : font.Height > 0 ? font.Height / (cell > 0 ? cell : 1)
                                      : kDefaultCellHeight / (cell > 0 ? cell : 1);
  const double widthScale = font.Width != 0 && layout.AverageWidth > 0 ? std::abs(font.Width) / (layout.AverageWidth * em) : 1;
  if (!Sane(em) || !Sane(widthScale)) return;

  // Positions along the baseline in logical units.
  std::vector<double> at(Text.Chars.size() + 1, 0.0);
  const bool pairs = (Text.Options & ETO_PDY) != 0;
  for (size_t i = 0; i < Text.Chars.size(); ++i) {
    const size_t dx = pairs ? 2 * i : i;
    const double advance = dx < Text.Dx.size() ? Text.Dx[dx] : layout.Advances[i] * em * widthScale + dc_.CharExtra;
    at[i + 1] = at[i] + advance;
  }
  const double total = at.back();
  const uint32_t align = dc_.TextAlign;
  double start = 0;
  if ((align & TA_CENTER) == TA_CENTER) start = -total / 2;
  else if (align & TA_RIGHT) start = -total;
  double baseline = layout.Ascent * em;
  if ((align & TA_BASELINE) == TA_BASELINE) baseline = 0;
  else if (align & TA_BOTTOM) baseline = -layout.Descent * em;

  // Text runs along its escapement, counter-clockwise on the canvas, and
  // stands upright whichever way the mapping turns the y axis.
  const double angle = font.Escapement / 10 * M_PI / 180;
  const double c = std::cos(angle), s = std::sin(angle), flip = t.determinant() < 0 ? -1 : 1;
  const TGdiPoint ref = (align & TA_UPDATECP) ? dc_.Position : Text.Reference;
  const QTransform toLogical(c, -flip * s, s, flip * c, ref.X, ref.Y);
  const QTransform toDevice = toLogical * t;

  QPainterPath glyphs;
  glyphs.setFillRule(Qt::WindingFill);
  for (size_t i = 0; i < layout.Glyphs.size(); ++i) {
    if (layout.Glyphs[i].isEmpty()) continue;
    const QTransform place(em * widthScale, 0, 0, em, start + at[i], baseline);
    glyphs.addPath((place * toDevice).map(layout.Glyphs[i]));
  }
  // Lines at least a canvas pixel thick.
  const double pixelsPerUnit = std::max(std::sqrt(std::abs(toDevice.determinant())), 1e-9);
  const auto addLine = [&](double Position, double Thickness) {
    const double h = std::max(Thickness * em, 1 / pixelsPerUnit);
    const QRectF line(start, baseline + Position * em - h / 2, total, h);
    glyphs.addPath(toDevice.map([&] { QPainterPath p; p.addRect(line.normalized()); return p; }()));
  };
  if (font.Underline) addLine(layout.UnderlinePosition, layout.UnderlineThickness);
  if (font.StrikeOut) addLine(-layout.StrikeOutPosition, layout.StrikeOutThickness);

  if (align & TA_UPDATECP) {
    const double end = (align & TA_CENTER) == TA_CENTER ? 0 : (align & TA_RIGHT) ? -total : total;
    const QPointF moved = toLogical.map(QPointF(end, 0));
    dc_.Position = {moved.x(), moved.y()};
  }
  if (inPath_) {
    path_.addPath(glyphs);
    return;
  }

  SpendOn(glyphs);
  ApplyClip();
  const QRegion rect = ToRegion(TGdiRegion{{Text.Rect}}, t);
  if (Text.Options & ETO_OPAQUE) {
    SpendOn(rect & canvasRect_);
    QPainterPath fill;
    fill.addRegion(rect & canvasRect_);
    painter_.fillPath(fill, ToQColor(dc_.BkColor));
  } else if (dc_.BkMode != kTransparent && total != 0) {
    // An opaque background fills the text's cell.
    QPainterPath cellBox;
    cellBox.addRect(QRectF(start, baseline - layout.Ascent * em, total, cell * em).normalized());
    painter_.fillPath(toDevice.map(cellBox), ToQColor(dc_.BkColor));
  }
  if (Text.Options & ETO_CLIPPED) painter_.setClipRegion(Drawable() & rect);
  painter_.fillPath(glyphs, ToQColor(dc_.TextColor));
}

}  // namespace

void PaintMetafile(const TByteView& File, const TMetafileHeader& Header, const TCanvasSurface& Surface,
                   const TRect& Rect) {
  if (Surface.Bits == nullptr || Surface.Width <= 0 || Surface.Height <= 0) return;
  if (Rect.Right <= Rect.Left || Rect.Bottom <= Rect.Top) return;
  QImage image(reinterpret_cast<uchar*>(Surface.Bits), Surface.Width, Surface.Height,
               qsizetype(Surface.Width) * 4, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  TMetafilePainter player(painter, Surface, Header, Rect);
  if (Header.Enhanced)
    PlayEmf(File, Header, player);
  else
    PlayWmf(File, Header, player);
}
