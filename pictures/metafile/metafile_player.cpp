/*
 * Plays a metafile onto a caller's buffer of 32-bit premultiplied pixels. PaintMetafile wraps the
 * buffer in a QImage and a QPainter, then hands a TMetafilePainter to the enhanced or Windows
 * reader, which calls its sink methods in file order. The painter routes object records to the
 * object table, state records to the device context, and drawing records to the clipping, shape,
 * transfer, gradient and text painters, all sharing one device context. Selecting a pen, brush or
 * font copies it into the state, so deleting the object afterwards leaves the selection as it was.
 */
#include "pictures/metafile/metafile_player.h"

#include "pictures/metafile/metafile_block_transfers.h"
#include "pictures/metafile/metafile_clipping.h"
#include "pictures/metafile/metafile_device_context.h"
#include "pictures/metafile/metafile_gradients.h"
#include "pictures/metafile/metafile_object_table.h"
#include "pictures/metafile/metafile_palettes.h"
#include "pictures/metafile/metafile_shapes.h"
#include "pictures/metafile/metafile_text.h"

#include <QImage>
#include <QPainter>

#include <algorithm>

namespace {

// Plays the records onto a canvas: the device context keeps the state and
// the mapping, the object table the created objects, and each kind of
// drawing record goes to the painter of its kind.
class TMetafilePainter : public TGdiSink {
public:
  // Header.Handles sets how many slots the object table has.
  TMetafilePainter(QPainter& Painter, const TCanvasSurface& Surface, const TMetafileHeader& Header,
                   const TRect& Rect)
      : dc_(Painter, Surface, Header, Rect), objects_(Header.Handles) {}

  // Index is passed on as the record gives it; Store puts an object with a negative index in the
  // lowest free slot.
  void CreatePen(int64_t Index, const TGdiPen& Pen) override { objects_.Store(Index, Pen); }
  void CreateBrush(int64_t Index, const TGdiBrush& Brush) override { objects_.Store(Index, Brush); }
  void CreateFont(int64_t Index, const TGdiFont& Font) override { objects_.Store(Index, Font); }
  void CreateRegion(int64_t Index, const TGdiRegion& Region) override { objects_.Store(Index, Region); }
  void CreatePalette(int64_t Index, const TGdiPalette& Palette) override { objects_.Store(Index, Palette); }
  void CreateOther(int64_t Index) override { objects_.Store(Index, TOtherObject{}); }
  void DeleteObject(uint32_t Index) override { objects_.Delete(Index); }
  void SelectObject(uint32_t Index) override {
    // Stock objects are selected by their id with the flag removed.
    if (Index & kStockFlag) return SelectStockObject(Index & ~kStockFlag);
    const TGdiObject* object = objects_.At(Index);
    // An empty slot, or one past the table, selects nothing, and the current objects stay.
    if (object == nullptr) return;
    TDcState& state = dc_.State();
    if (auto* pen = std::get_if<TGdiPen>(object)) state.Pen = *pen;
    // A pattern of palette indices takes its colours from the palette
    // selected when the brush is.
    if (auto* brush = std::get_if<TGdiBrush>(object)) {
      state.Brush = *brush;
      // The pattern is translated once, here, against the palette selected now; a palette selected
      // later does not recolour it.
      if (brush->Pattern && brush->Pattern->PaletteIndices) {
        // The translation touches every pixel of the pattern, so it counts against the playback
        // budget.
        dc_.Budget().Spend(uint64_t(brush->Pattern->Pixels.size()));
        state.Brush.Pattern = WithPaletteColours(brush->Pattern, PaletteEntries(objects_, state.Palette));
      }
    }
    if (auto* font = std::get_if<TGdiFont>(object)) state.Font = *font;
    // Selecting a region makes it the clip.
    if (auto* region = std::get_if<TGdiRegion>(object)) clipping_.SelectRegion(*region);
  }
  void SelectStockObject(uint32_t Id) override {
    // Stock brush ids (0 to 5) and pen ids (6 to 8) do not overlap, so at most one of these
    // applies; any other id changes nothing.
    if (const std::optional<TGdiBrush> brush = StockBrush(Id)) dc_.State().Brush = *brush;
    else if (const std::optional<TGdiPen> pen = StockPen(Id)) dc_.State().Pen = *pen;
  }

  void SelectPalette(uint32_t Index) override {
    // Only the stock default palette, or a slot holding a palette, can be selected; anything else
    // leaves the selection unchanged.
    if (Index == (kStockFlag | kDefaultPalette) || objects_.Get<TGdiPalette>(Index)) dc_.State().Palette = Index;
  }
  void SetPaletteEntries(int64_t Index, uint32_t Start, const std::vector<uint32_t>& Entries) override {
    TGdiPalette* palette = Palette(Index);
    // With no palette, or a start past its end, nothing changes.
    if (palette == nullptr || Start >= palette->Entries.size()) return;
    // Entries past the palette's end are dropped: with 16 entries and Start 12, only 4 are copied.
    const size_t count = std::min(Entries.size(), palette->Entries.size() - Start);
    std::copy_n(Entries.begin(), count, palette->Entries.begin() + Start);
  }
  void ResizePalette(int64_t Index, uint32_t Count) override {
    // New entries are black.
    if (TGdiPalette* palette = Palette(Index)) palette->Entries.resize(Count, 0);
  }

  void SetMapMode(int32_t Mode) override { dc_.SetMapMode(Mode); }
  void SetWindowOrg(double X, double Y) override { dc_.SetWindowOrg(X, Y); }
  void SetWindowExt(double X, double Y) override { dc_.SetWindowExt(X, Y); }
  void SetViewportOrg(double X, double Y) override { dc_.SetViewportOrg(X, Y); }
  void SetViewportExt(double X, double Y) override { dc_.SetViewportExt(X, Y); }
  void OffsetWindowOrg(double X, double Y) override { dc_.OffsetWindowOrg(X, Y); }
  void OffsetViewportOrg(double X, double Y) override { dc_.OffsetViewportOrg(X, Y); }
  void ScaleWindowExt(double XNum, double XDenom, double YNum, double YDenom) override {
    dc_.ScaleWindowExt(XNum, XDenom, YNum, YDenom);
  }
  void ScaleViewportExt(double XNum, double XDenom, double YNum, double YDenom) override {
    dc_.ScaleViewportExt(XNum, XDenom, YNum, YDenom);
  }
  void ModifyWorldTransform(const double (&M)[6], uint32_t Mode) override { dc_.ModifyWorldTransform(M, Mode); }

  void SaveDC() override { dc_.SaveDC(); }
  void RestoreDC(int32_t Which) override { dc_.RestoreDC(Which); }

  void SetBkMode(uint32_t Mode) override { dc_.State().BkMode = Mode; }
  // A mode that is none of the sixteen is refused, as the platform
  // refuses it.
  void SetRop2(uint32_t Mode) override {
    // The values from R2_BLACK to R2_WHITE are the sixteen binary raster operations.
    if (Mode >= R2_BLACK && Mode <= R2_WHITE) dc_.State().Rop2 = Mode;
  }
  void SetBkColor(uint32_t Color) override { dc_.State().BkColor = Color; }
  void SetPolyFillMode(uint32_t Mode) override { dc_.State().FillMode = Mode; }
  void SetArcDirection(uint32_t Direction) override { dc_.State().ArcDirection = Direction; }
  void SetTextColor(uint32_t Color) override { dc_.State().TextColor = Color; }
  void SetTextAlign(uint32_t Align) override { dc_.State().TextAlign = Align; }
  void SetTextCharacterExtra(double Extra) override { dc_.State().CharExtra = Extra; }
  // Limits under 1 are refused, as the platform refuses them.
  void SetMiterLimit(double Limit) override {
    // kMaxScale bounds the limit from above as well.
    if (Limit >= 1 && Limit <= kMaxScale) dc_.State().MiterLimit = Limit;
  }

  void TextOut(const TGdiText& Text) override { text_.TextOut(Text); }

  void Blit(const TGdiBlit& Blit) override { transfers_.Blit(Blit); }
  void Gradient(TGdiGradient Kind, const std::vector<TGdiVertex>& Vertices,
                const std::vector<uint32_t>& Indices) override {
    gradients_.Gradient(Kind, Vertices, Indices);
  }

  void IntersectClipRect(const TGdiBox& Box) override { clipping_.IntersectClipRect(Box); }
  void ExcludeClipRect(const TGdiBox& Box) override { clipping_.ExcludeClipRect(Box); }
  void OffsetClip(double X, double Y) override { clipping_.OffsetClip(X, Y); }
  void SelectClipRegion(const TGdiRegion* Region, bool Device, TGdiRegionMode Mode) override {
    clipping_.SelectClipRegion(Region, Device, Mode);
  }
  void SelectClipRegionObject(uint32_t Index) override {
    // A slot that holds no region leaves the clip as it is.
    if (const TGdiRegion* region = objects_.Get<TGdiRegion>(Index)) clipping_.SelectRegion(*region);
  }
  void SelectClipPath(TGdiRegionMode Mode) override { clipping_.SelectClipPath(Mode); }

  void DrawRegion(TGdiRegionPaint Kind, const TGdiRegion& Region, int64_t Brush, double FrameWidth,
                  double FrameHeight) override {
    shapes_.DrawRegion(Kind, Region, Brush, FrameWidth, FrameHeight);
  }
  void DrawRegionObject(TGdiRegionPaint Kind, uint32_t Index, int64_t Brush, double FrameWidth,
                        double FrameHeight) override {
    if (const TGdiRegion* region = objects_.Get<TGdiRegion>(Index))
      shapes_.DrawRegion(Kind, *region, Brush, FrameWidth, FrameHeight);
  }

  void MoveTo(const TGdiPoint& P) override { shapes_.MoveTo(P); }
  void LineTo(const TGdiPoint& P) override { shapes_.LineTo(P); }
  void SetPixel(const TGdiPoint& P, uint32_t Color) override { shapes_.SetPixel(P, Color); }
  void Rectangle(const TGdiBox& B) override { shapes_.Rectangle(B); }
  void RoundRect(const TGdiBox& B, double CornerWidth, double CornerHeight) override {
    shapes_.RoundRect(B, CornerWidth, CornerHeight);
  }
  void Ellipse(const TGdiBox& B) override { shapes_.Ellipse(B); }
  void Arc(TGdiArcKind Kind, const TGdiBox& B, const TGdiPoint& Start, const TGdiPoint& End) override {
    shapes_.Arc(Kind, B, Start, End);
  }
  void AngleArc(const TGdiPoint& Center, double Radius, double Start, double Sweep) override {
    shapes_.AngleArc(Center, Radius, Start, Sweep);
  }
  void Polygon(const std::vector<TGdiPoint>& Points) override { shapes_.Polygon(Points); }
  void Polyline(const std::vector<TGdiPoint>& Points, bool To) override { shapes_.Polyline(Points, To); }
  void PolyBezier(const std::vector<TGdiPoint>& Points, bool To) override { shapes_.PolyBezier(Points, To); }
  void PolyPolygon(const std::vector<TGdiPoint>& Points, const std::vector<uint32_t>& Counts) override {
    shapes_.PolyPolygon(Points, Counts);
  }
  void PolyPolyline(const std::vector<TGdiPoint>& Points, const std::vector<uint32_t>& Counts) override {
    shapes_.PolyPolyline(Points, Counts);
  }

  // The path records change only the device context's path state; the gradient painter, for one,
  // draws nothing while a path is open.
  void BeginPath() override { dc_.BeginPath(); }
  void EndPath() override { dc_.EndPath(); }
  void AbortPath() override { dc_.AbortPath(); }
  void CloseFigure() override { dc_.CloseFigure(); }
  void DrawPath(TGdiPathEnd End) override { shapes_.DrawPath(End); }

private:
  // The palette in slot Index, or the selected one for Index < 0; none for
  // the default palette, which stays as it is.
  TGdiPalette* Palette(int64_t Index) {
    // A negative index stands for the selected palette, which may be the stock default.
    const uint32_t slot = Index < 0 ? dc_.State().Palette : uint32_t(Index);
    // The stock default palette has no slot, so it cannot be modified.
    return slot & kStockFlag ? nullptr : objects_.GetMutable<TGdiPalette>(slot);
  }

  // Declared first because members are built in declaration order, and the clipping and painter
  // members below hold references to it.
  TDeviceContext dc_;
  // Declared before the shape and transfer painters, which are built with a reference to it.
  TGdiObjectTable objects_;
  TClipping clipping_{dc_};
  TShapePainter shapes_{dc_, objects_};
  TBlockTransferPainter transfers_{dc_, objects_};
  TGradientPainter gradients_{dc_};
  TTextPainter text_{dc_};
};

}  // namespace

void PaintMetafile(const TByteView& File, const TMetafileHeader& Header, const TCanvasSurface& Surface,
                   const TRect& Rect) {
  // A missing or empty surface, or a target rectangle with no area, draws nothing.
  if (Surface.Bits == nullptr || Surface.Width <= 0 || Surface.Height <= 0) return;
  if (Rect.Right <= Rect.Left || Rect.Bottom <= Rect.Top) return;
  // The image draws straight into Surface.Bits, four bytes per pixel. The stride is computed in
  // qsizetype so that a wide surface cannot overflow int.
  QImage image(reinterpret_cast<uchar*>(Surface.Bits), Surface.Width, Surface.Height,
               qsizetype(Surface.Width) * 4, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  TMetafilePainter player(painter, Surface, Header, Rect);
  // Header.Enhanced picks the reader; both feed records to the player in file order.
  if (Header.Enhanced)
    PlayEmf(File, Header, player);
  else
    PlayWmf(File, Header, player);
}
