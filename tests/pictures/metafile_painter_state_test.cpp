// The metafile painter's state on its own: the device context's mapping
// from logical units to canvas pixels and its saved states, the object
// table with the stock objects, and the work budget.
#include "pictures/graphic_errors.h"
#include "pictures/metafile/metafile_device_context.h"
#include "pictures/metafile/metafile_object_table.h"
#include "pictures/metafile/metafile_work_budget.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// Side of the canvas in pixels. The default frame and drawing rectangle match it, so with no
// mapping set, one logical unit lands on one pixel.
constexpr int kSide = 100;

// A device context on a 100 x 100 canvas whose frame (0, 0, 100, 100)
// fills it, unless a case gives its own header and rectangle.
struct DcFixture {
  // The context gets the painter and a 32-bit view of the same image's bits, so both share one
  // pixel buffer.
  explicit DcFixture(const TMetafileHeader& Header = Square(), const TRect& Rect = {0, 0, kSide, kSide})
      : image(kSide, kSide, QImage::Format_ARGB32_Premultiplied),
        painter(&image),
        dc(painter, {reinterpret_cast<uint32_t*>(image.bits()), kSide, kSide}, Header, Rect) {}

  static TMetafileHeader Square() {
    TMetafileHeader header;
    header.Frame = {0, 0, kSide, kSide};
    return header;
  }

  // Members are initialised in this declaration order, and the constructor depends on it: the
  // image must exist before the painter opens on it, and both before the context takes them.
  QImage image;
  QPainter painter;
  TDeviceContext dc;
};

// Each case starts from a fresh context, applies Set and checks where Logical lands; Header and
// Rect default to the square canvas.
struct MappingCase {
  std::string Name;
  std::function<void(TDeviceContext&)> Set;
  QPointF Logical;
  QPointF Canvas;
  TMetafileHeader Header = DcFixture::Square();
  TRect Rect{0, 0, kSide, kSide};
};

TEST(MetafileDeviceContext, MapsLogicalUnitsToCanvasPixelsByEveryMode) {
  // Window extent (100, 50) onto viewport extent (50, -50) at origin (10, 90) scales x by 0.5 and
  // y by -1, so (100, 100) goes to (60, -10); isotropic keeps 0.5 on y with y's sign, giving 90 -
  // 50 = 40.
  const auto anisotropic = [](TDeviceContext& Dc) {
    Dc.SetMapMode(MM_ANISOTROPIC);
    Dc.SetWindowExt(100, 50);
    Dc.SetViewportExt(50, -50);
    Dc.SetViewportOrg(10, 90);
  };
  // The six values are {M11, M12, M21, M22, Dx, Dy}, and mode 4 is the one the "world transform
  // set" case expects to replace the transform outright.
  const auto scaleBy = [](double M11, double M22, double Dx) {
    return [=](TDeviceContext& Dc) {
      const double m[6] = {M11, 0, 0, M22, Dx, 0};
      Dc.ModifyWorldTransform(m, 4);
    };
  };
  // The 200 x 100 frame onto a 100 x 50 rectangle at (10, 10) halves both axes, so (200, 100) goes
  // to (110, 60).
  TMetafileHeader wide = DcFixture::Square();
  wide.Frame = {0, 0, 200, 100};
  // A window 1000 units wide and high on the 100-pixel frame is a tenth of a pixel a unit, so (0,
  // 500) goes to (50, 50).
  TMetafileHeader windowed = DcFixture::Square();
  windowed.WindowOnFrame = true;
  windowed.WindowBox = {-500, 0, 500, 1000};
  // The default header gives 96 pixels per inch: 254 units of 0.1 mm are an inch, so 96 pixels,
  // with y turned upward; doubled first by the world transform, (50, -50) becomes 100 hundredths
  // of an inch, (96, 96).
  const std::vector<MappingCase> cases = {
      {"text mode: one unit, one pixel", [](TDeviceContext&) {}, {10, 20}, {10, 20}},
      {"text mode ignores the extents",
       [](TDeviceContext& Dc) { Dc.SetWindowExt(2, 2); Dc.SetViewportExt(8, 8); }, {10, 20}, {10, 20}},
      {"unknown modes are refused", [](TDeviceContext& Dc) { Dc.SetMapMode(0); Dc.SetMapMode(9); }, {10, 20}, {10, 20}},
      {"0.1 mm, y up", [](TDeviceContext& Dc) { Dc.SetMapMode(MM_LOMETRIC); }, {254, 254}, {96, -96}},
      {"0.01 mm", [](TDeviceContext& Dc) { Dc.SetMapMode(MM_HIMETRIC); }, {2540, -2540}, {96, 96}},
      {"0.01 inch", [](TDeviceContext& Dc) { Dc.SetMapMode(MM_LOENGLISH); }, {100, -50}, {96, 48}},
      {"0.001 inch", [](TDeviceContext& Dc) { Dc.SetMapMode(MM_HIENGLISH); }, {1000, 0}, {96, 0}},
      {"twips", [](TDeviceContext& Dc) { Dc.SetMapMode(MM_TWIPS); }, {1440, -720}, {96, 48}},
      {"fixed units follow the device's resolution", [](TDeviceContext& Dc) { Dc.SetMapMode(MM_LOENGLISH); },
       {100, -100}, {48, 24},
       [] { TMetafileHeader h = DcFixture::Square(); h.DevicePerInchX = 48; h.DevicePerInchY = 24; return h; }()},
      {"anisotropic: window onto viewport", anisotropic, {100, 100}, {60, -10}},
      {"isotropic keeps the smaller scale on both axes, with each axis's sign",
       [&](TDeviceContext& Dc) { anisotropic(Dc); Dc.SetMapMode(MM_ISOTROPIC); }, {100, 100}, {60, 40}},
      {"origins move by offsets",
       [&](TDeviceContext& Dc) {
         // The window origin ends at (20, 0) and the viewport origin at (0, 100), so (120, 100)
         // goes to (0 + 100 * 0.5, 100 - 100) = (50, 0).
         anisotropic(Dc);
         Dc.SetWindowOrg(10, 10);
         Dc.OffsetWindowOrg(10, -10);
         Dc.OffsetViewportOrg(-10, 10);
       },
       {120, 100}, {50, 0}},
      {"extents scale by fractions",
       [](TDeviceContext& Dc) {
         // The viewport extent scales by (2, 3) and the window extent by (1/2, 3/2). From equal
         // starting extents, x gains 4 and y gains 2, so (10, 10) goes to (40, 20).
         Dc.SetMapMode(MM_ANISOTROPIC);
         Dc.ScaleViewportExt(2, 1, 3, 1);
         Dc.ScaleWindowExt(1, 2, 3, 2);
       },
       {10, 10}, {40, 20}},
      {"zero, vast and zero-denominator extents are refused",
       [](TDeviceContext& Dc) {
         // (20, 40) is what the viewport extent (2, 4) gives over a window extent of 1, so each
         // later call must leave both extents as they were.
         Dc.SetMapMode(MM_ANISOTROPIC);
         Dc.SetViewportExt(2, 4);
         Dc.SetWindowExt(0, 5);
         Dc.SetWindowExt(5, 1e10);
         Dc.ScaleViewportExt(1, 0, 1, 1);
         Dc.ScaleViewportExt(1e9, 1, 1, 1);
       },
       {10, 10}, {20, 40}},
      {"world transform set", scaleBy(2, 3, 0), {10, 10}, {20, 30}},
      {"world transform multiplied on the left applies first",
       [&](TDeviceContext& Dc) {
         // Mode 2 puts the shift before the doubling: (10 + 5) * 2 = 30.
         scaleBy(2, 2, 0)(Dc);
         const double m[6] = {1, 0, 0, 1, 5, 0};
         Dc.ModifyWorldTransform(m, 2);
       },
       {10, 10}, {30, 20}},
      {"world transform multiplied on the right applies last",
       [&](TDeviceContext& Dc) {
         // Mode 3 doubles first: 10 * 2 + 5 = 25.
         scaleBy(2, 2, 0)(Dc);
         const double m[6] = {1, 0, 0, 1, 5, 0};
         Dc.ModifyWorldTransform(m, 3);
       },
       {10, 10}, {25, 20}},
      {"world transform reset", [&](TDeviceContext& Dc) { scaleBy(2, 2, 7)(Dc); Dc.ModifyWorldTransform({}, 1); },
       {10, 10}, {10, 10}},
      {"a world transform that cannot be inverted, or is vast, is refused",
       [&](TDeviceContext& Dc) {
         // Only the first scale takes; the singular and the 2e9 ones leave it in place, so (10,
         // 10) still goes to (20, 20).
         scaleBy(2, 2, 0)(Dc);
         scaleBy(0, 0, 0)(Dc);
         scaleBy(2e9, 1, 0)(Dc);
       },
       {10, 10}, {20, 20}},
      {"the world transform comes before the page mapping",
       [&](TDeviceContext& Dc) { scaleBy(2, 2, 0)(Dc); Dc.SetMapMode(MM_LOENGLISH); }, {50, -50}, {96, 96}},
      {"the frame is scaled onto the drawing rectangle", [](TDeviceContext&) {}, {200, 100}, {110, 60}, wide,
       TRect{10, 10, 110, 60}},
      {"a Windows metafile starts with its window on the frame", [](TDeviceContext&) {}, {0, 500}, {50, 50},
       windowed},
  };
  for (const MappingCase& c : cases) {
    SCOPED_TRACE(c.Name);
    DcFixture f(c.Header, c.Rect);
    c.Set(f.dc);
    // The world transform, page mapping and frame placement are read together through the one
    // transform ToDevice returns; the tolerance only absorbs rounding.
    const QPointF canvas = f.dc.ToDevice().map(c.Logical);
    EXPECT_NEAR(canvas.x(), c.Canvas.x(), 1e-9);
    EXPECT_NEAR(canvas.y(), c.Canvas.y(), 1e-9);
  }
}

TEST(MetafileDeviceContext, RestoreGoesBackByCountOrToANumberedStateAndDropsTheLaterOnes) {
  struct RestoreCase {
    std::string Name;
    std::vector<int32_t> Restores;
    uint32_t Colour;          // the background colour afterwards
    uint32_t ColourAfterNext; // after one more RestoreDC(-1)
  };
  // States 1, 2 and 3 are saved with colours 1, 2 and 3; the current one
  // has colour 4.
  const std::vector<RestoreCase> cases = {
      {"one back", {-1}, 3, 2},
      {"two back", {-2}, 2, 1},
      {"the first state", {1}, 1, 1},
      {"the second state", {2}, 2, 1},
      {"past the oldest, or zero, or not yet saved: nothing", {-4, 0, 4}, 4, 3},
      {"restored states are gone", {-1, 3}, 3, 2},
  };
  for (const RestoreCase& c : cases) {
    SCOPED_TRACE(c.Name);
    DcFixture f;
    // Saves are numbered 1 to 3 in order, each holding the colour set just before it.
    for (uint32_t colour = 1; colour <= 3; ++colour) {
      f.dc.State().BkColor = colour;
      f.dc.SaveDC();
    }
    f.dc.State().BkColor = 4;
    // A positive number restores that saved state and drops it and every later one; -n goes back n
    // saves; -4, 0 and 4 name no saved state and change nothing.
    for (int32_t which : c.Restores) f.dc.RestoreDC(which);
    EXPECT_EQ(f.dc.State().BkColor, c.Colour);
    // The extra step shows what the restore left: after restoring state 2 only state 1 remains,
    // and after restoring state 1 nothing does, so the colour stays.
    f.dc.RestoreDC(-1);
    EXPECT_EQ(f.dc.State().BkColor, c.ColourAfterNext);
  }
}

TEST(MetafileObjectTable, SlotsAndStockObjects) {
  TGdiObjectTable table(4);
  // Enhanced metafiles name their slot; slot 0 and slots past the table
  // stay empty.
  table.Store(0, TGdiPen{0, 1, 0});
  table.Store(4, TGdiPen{0, 1, 0});
  table.Store(2, TGdiBrush{0, 0x0000FF, 0, nullptr});
  EXPECT_EQ(table.At(0), nullptr);
  EXPECT_EQ(table.At(4), nullptr);
  ASSERT_NE(table.Get<TGdiBrush>(2), nullptr);
  EXPECT_EQ(table.Get<TGdiBrush>(2)->Color, 0x0000FFu);
  EXPECT_EQ(table.Get<TGdiPen>(2), nullptr);
  // Windows metafiles take the lowest free slot, until none is left.
  table.Store(-1, TGdiFont{});
  table.Store(-1, TOtherObject{});
  table.Store(-1, TGdiPen{0, 7, 0});
  table.Store(-1, TGdiPen{0, 9, 0});
  EXPECT_NE(table.Get<TGdiFont>(0), nullptr);
  EXPECT_NE(table.Get<TOtherObject>(1), nullptr);
  ASSERT_NE(table.Get<TGdiPen>(3), nullptr);
  EXPECT_EQ(table.Get<TGdiPen>(3)->Width, 7);
  // Deleting frees slot 1 for the next Windows object; an index past the table is ignored.
  table.Delete(1);
  table.Delete(99);
  EXPECT_EQ(table.At(1), nullptr);
  table.Store(-1, TGdiPen{0, 9, 0});
  EXPECT_NE(table.Get<TGdiPen>(1), nullptr);

  // Brushes by index: a slot's brush, a stock one, or none.
  TGdiBrush stock;
  // Brush answers with a slot's object only when it is a brush, since slot 3 holds a pen; an index
  // with bits above the low 32 is not cut down to slot 2.
  EXPECT_EQ(table.Brush(2, stock), table.Get<TGdiBrush>(2));
  EXPECT_EQ(table.Brush(3, stock), nullptr);
  EXPECT_EQ(table.Brush(int64_t(1) << 32 | 2, stock), nullptr);
  const struct {
    uint32_t Id;
    bool Brush;
    uint32_t Color;
  } stocks[] = {{0, true, 0xFFFFFF}, {1, true, 0xC0C0C0}, {2, true, 0x808080}, {3, true, 0x404040},
                {4, true, 0x000000}, {5, true, 0}, {6, false, 0}, {10, false, 0}};
  for (const auto& s : stocks) {
    SCOPED_TRACE(s.Id);
    // Ids 0 to 4 are solid brushes from white through greys to black, 5 is the null brush, and 6
    // and 10 give no brush.
    const TGdiBrush* brush = table.Brush(int64_t(kStockFlag | s.Id), stock);
    ASSERT_EQ(brush != nullptr, s.Brush);
    if (brush == nullptr) continue;
    EXPECT_EQ(brush->Style, s.Id == 5 ? uint32_t(BS_NULL) : uint32_t(BS_SOLID));
    EXPECT_EQ(brush->Color, s.Color);
  }
  const struct {
    uint32_t Id;
    uint32_t Style;
    uint32_t Color;
  } pens[] = {{6, PS_SOLID, 0xFFFFFF}, {7, PS_SOLID, 0}, {8, PS_NULL, 0}};
  for (const auto& p : pens) {
    SCOPED_TRACE(p.Id);
    ASSERT_TRUE(StockPen(p.Id).has_value());
    EXPECT_EQ(StockPen(p.Id)->Style, p.Style);
    EXPECT_EQ(StockPen(p.Id)->Color, p.Color);
  }
  EXPECT_FALSE(StockPen(5).has_value());
  EXPECT_FALSE(StockPen(9).has_value());
}

TEST(MetafileWorkBudget, PaysPixelsAndOperationsUpToSixtyFourTimesTheCanvas) {
  // Small canvases get the budget of a 512 x 512 one.
  for (const QRect canvas : {QRect(0, 0, 10, 10), QRect(0, 0, 512, 512), QRect(0, 0, 1024, 2048)}) {
    SCOPED_TRACE(canvas.width());
    // 64 times the area, floored at 512 x 512: 16,777,216 for the two smaller canvases,
    // 134,217,728 for 1024 x 2048.
    const uint64_t total = 64 * std::max<uint64_t>(uint64_t(canvas.width()) * uint64_t(canvas.height()), 512 * 512);
    TWorkBudget budget(canvas);
    // Two rectangles of 100 and 25 pixels: their pixels, one per
    // rectangle, and one operation.
    budget.Spend(total - kOperationCost - (125 + 2 + kOperationCost));
    budget.SpendOn(QRegion(0, 0, 10, 10) | QRegion(20, 20, 5, 5));
    try {
      // With nothing left, even a zero Spend charges one operation and must throw.
      budget.Spend(0);
      ADD_FAILURE() << "the spent budget let another operation through";
    } catch (const EInvalidGraphic& e) {
      EXPECT_EQ(e.Message(), kMetafileTooSlow);
    }
  }
  // A path pays for the canvas pixels around its control points, and one
  // per element; what lies off the canvas is free.
  TWorkBudget budget(QRect(0, 0, 10, 10));
  QPainterPath path;
  // Corners at -100 and 4.5 leave only 0 to 4.5 on each axis on the canvas, counted as 6 x 6
  // pixels; addRect gives five elements, a move and four lines.
  path.addRect(-100, -100, 104.5, 104.5);
  // This spends the 512 x 512 floor exactly, so the Spend(0) below must throw.
  budget.Spend(64 * 512 * 512 - kOperationCost - (6 * 6 + 5 + kOperationCost));
  budget.SpendOn(path);
  EXPECT_THROW(budget.Spend(0), EInvalidGraphic);
}

}  // namespace
