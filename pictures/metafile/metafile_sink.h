#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

// The drawing operations of a metafile, as the record readers decode them,
// in the metafile's logical coordinates. The base class does nothing: the
// loader plays a file into it to check every record before the file is
// accepted, and the painter overrides what it draws.
struct TGdiPoint {
  double X = 0;
  double Y = 0;
};

struct TGdiBox {
  double Left = 0, Top = 0, Right = 0, Bottom = 0;
};

struct TGdiPen {
  TGdiPen(uint32_t Style = 0, double Width = 0, uint32_t Color = 0) : Style(Style), Width(Width), Color(Color) {}

  uint32_t Style = 0;  // PS_* style, end cap, join and type bits
  double Width = 0;    // logical units; 0 is one pixel
  uint32_t Color = 0;  // COLORREF: red in the low byte
  // The dashes and gaps of a user style: logical units for a geometric pen,
  // pixels for a cosmetic one.
  std::vector<double> Dashes;
};

// A bitmap embedded in a record, decoded: Width x Height pixels, top row
// first, alpha as the bitmap holds it. Mono: a two-colour bitmap, MonoZero
// the colour of its 0 bits. ColoursFromText: its 0 bits take the text
// colour and its 1 bits the background colour (monochrome brushes).
struct TGdiBitmap {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint32_t> Pixels;
  bool Mono = false;
  uint32_t MonoZero = 0;
  bool ColoursFromText = false;
  // Rows stored bottom row first in the file: source rectangles of the
  // device-independent bitmap records count their y from the bottom.
  bool BottomUp = true;
  // The low 16 bits of each pixel are an index into the logical palette
  // selected when the bitmap is drawn (a colour table of palette indices).
  bool PaletteIndices = false;
};

// A logical palette: its entries as colour references (red in the low
// byte), with their PC_* flags in the top byte.
struct TGdiPalette {
  std::vector<uint32_t> Entries;
};

struct TGdiBrush {
  uint32_t Style = 0;  // BS_SOLID, BS_NULL, BS_HATCHED, BS_PATTERN (with Pattern)
  uint32_t Color = 0;
  uint32_t Hatch = 0;
  std::shared_ptr<const TGdiBitmap> Pattern;
};

struct TGdiFont {
  double Height = 0;  // < 0: character height; > 0: cell height; 0: a default
  double Width = 0;   // average character width, 0 for the face's own
  double Escapement = 0;  // tenths of a degree, counter-clockwise
  int32_t Weight = 400;
  bool Italic = false, Underline = false, StrikeOut = false;
  uint8_t CharSet = 0;
  uint8_t PitchAndFamily = 0;
  uint8_t Quality = 0;  // DEFAULT_QUALITY 0 .. CLEARTYPE_NATURAL_QUALITY 6
  std::u16string Face;
};

// A run of text. Narrow text is in the font's character set; Dx gives the
// advance after each character in logical units when present (pairs of x
// and y advances with Options & ETO_PDY).
struct TGdiText {
  TGdiPoint Reference;
  uint32_t Options = 0;  // ETO_OPAQUE, ETO_CLIPPED, ETO_PDY
  TGdiBox Rect;          // the opaquing and clipping box, when Options ask for it
  bool Wide = true;
  std::u16string Chars;  // one unit per character for narrow text, 0..255
  std::vector<double> Dx;
};

// A region as a list of rectangles.
struct TGdiRegion {
  std::vector<TGdiBox> Rects;
};

enum TGdiRegionMode : uint8_t { rmAnd = 1, rmOr, rmXor, rmDiff, rmCopy };
enum TGdiRegionPaint : uint8_t { rpFill, rpPaint, rpFrame, rpInvert };

// A bitmap record: Dest in logical units; Source a part of Bitmap in its
// pixels (no bitmap: the raster operation uses only the brush and the
// destination). Rop is the ternary raster operation; Alpha asks for
// ALPHABLEND with a constant alpha and, with SourceAlpha, the bitmap's own.
struct TGdiBlit {
  TGdiBox Dest;
  TGdiBox Source;
  uint32_t Rop = 0xCC0020;
  std::shared_ptr<const TGdiBitmap> Bitmap;
  bool Alpha = false;
  uint8_t ConstantAlpha = 255;
  bool SourceAlpha = false;
  // Source's y counts from the bitmap's bottom row.
  bool FromBottom = false;
  // MASKBLT: the mask's set pixels take the operation of Rop's low three
  // bytes, the others that of its high byte.
  std::shared_ptr<const TGdiBitmap> Mask;
  TGdiPoint MaskOrigin;
  // PLGBLT: Source's top-left, top-right and bottom-left corners land on
  // Corners, in logical units, rather than on Dest's.
  bool Parallelogram = false;
  TGdiPoint Corners[3];
};

// One vertex of a gradient, its colour channels 0..65535.
struct TGdiVertex {
  TGdiPoint At;
  uint16_t Red = 0, Green = 0, Blue = 0;
};

enum TGdiGradient : uint8_t { gdHorizontal, gdVertical, gdTriangle };

enum TGdiArcKind : uint8_t { akArc, akArcTo, akChord, akPie };
enum TGdiPathEnd : uint8_t { peFill, peStroke, peStrokeAndFill };

class TGdiSink {
public:
  virtual ~TGdiSink() = default;

  // Index < 0 takes the lowest free slot (Windows metafiles); objects the
  // painter does not draw with (fonts, palettes, regions, bitmap brushes)
  // still take their slot.
  virtual void CreatePen(int64_t /*Index*/, const TGdiPen&) {}
  virtual void CreateBrush(int64_t /*Index*/, const TGdiBrush&) {}
  virtual void CreateFont(int64_t /*Index*/, const TGdiFont&) {}
  virtual void CreateRegion(int64_t /*Index*/, const TGdiRegion&) {}
  virtual void CreatePalette(int64_t /*Index*/, const TGdiPalette&) {}
  virtual void CreateOther(int64_t /*Index*/) {}
  virtual void SelectObject(uint32_t /*Index*/) {}
  virtual void SelectStockObject(uint32_t /*Id*/) {}
  virtual void DeleteObject(uint32_t /*Index*/) {}

  // Palettes. kStockFlag | 15 names the default palette; Index < 0 the
  // selected one (Windows metafiles change that one).
  virtual void SelectPalette(uint32_t /*Index*/) {}
  virtual void SetPaletteEntries(int64_t /*Index*/, uint32_t /*Start*/, const std::vector<uint32_t>& /*Entries*/) {}
  virtual void ResizePalette(int64_t /*Index*/, uint32_t /*Count*/) {}

  // A record the reader could not play (its embedded bitmap is unreadable)
  // and skipped; Error is what reading it raised.
  virtual void RecordSkipped(std::exception_ptr /*Error*/) {}

  virtual void SetMapMode(int32_t /*Mode*/) {}
  virtual void SetWindowOrg(double /*X*/, double /*Y*/) {}
  virtual void SetWindowExt(double /*X*/, double /*Y*/) {}
  virtual void SetViewportOrg(double /*X*/, double /*Y*/) {}
  virtual void SetViewportExt(double /*X*/, double /*Y*/) {}
  virtual void OffsetWindowOrg(double /*X*/, double /*Y*/) {}
  virtual void OffsetViewportOrg(double /*X*/, double /*Y*/) {}
  virtual void ScaleWindowExt(double /*XNum*/, double /*XDenom*/, double /*YNum*/, double /*YDenom*/) {}
  virtual void ScaleViewportExt(double /*XNum*/, double /*XDenom*/, double /*YNum*/, double /*YDenom*/) {}
  // M11, M12, M21, M22, Dx, Dy; Mode as MWT_* (4 sets).
  virtual void ModifyWorldTransform(const double (&/*M*/)[6], uint32_t /*Mode*/) {}

  virtual void SaveDC() {}
  virtual void RestoreDC(int32_t /*Which*/) {}

  virtual void SetBkMode(uint32_t /*Mode*/) {}
  // The binary raster operation (R2_*) that pens and brushes draw with.
  virtual void SetRop2(uint32_t /*Mode*/) {}
  virtual void SetBkColor(uint32_t /*Color*/) {}
  virtual void SetPolyFillMode(uint32_t /*Mode*/) {}
  virtual void SetArcDirection(uint32_t /*Direction*/) {}
  virtual void SetTextColor(uint32_t /*Color*/) {}
  virtual void SetTextAlign(uint32_t /*Align*/) {}
  virtual void SetTextCharacterExtra(double /*Extra*/) {}
  // The longest miter join, as a multiple of the pen's width.
  virtual void SetMiterLimit(double /*Limit*/) {}

  virtual void TextOut(const TGdiText&) {}

  virtual void Blit(const TGdiBlit&) {}
  virtual void Gradient(TGdiGradient, const std::vector<TGdiVertex>&, const std::vector<uint32_t>& /*Indices*/) {}

  // Clipping. Rectangles in logical units; regions of enhanced metafiles in
  // device units (Device), of Windows metafiles selected by object.
  virtual void IntersectClipRect(const TGdiBox&) {}
  virtual void ExcludeClipRect(const TGdiBox&) {}
  virtual void OffsetClip(double /*X*/, double /*Y*/) {}
  // No region with rmCopy: no clipping.
  virtual void SelectClipRegion(const TGdiRegion* /*Region*/, bool /*Device*/, TGdiRegionMode) {}
  virtual void SelectClipRegionObject(uint32_t /*Index*/) {}
  virtual void SelectClipPath(TGdiRegionMode) {}

  // Regions given with the record (enhanced) or by object (Windows):
  // filled with the brush of slot Brush, or the current brush, framed with
  // it FrameWidth by FrameHeight logical units thick, or inverted.
  virtual void DrawRegion(TGdiRegionPaint, const TGdiRegion&, int64_t /*Brush*/, double /*FrameWidth*/,
                          double /*FrameHeight*/) {}
  virtual void DrawRegionObject(TGdiRegionPaint, uint32_t /*Region*/, int64_t /*Brush*/, double /*FrameWidth*/,
                                double /*FrameHeight*/) {}

  virtual void MoveTo(const TGdiPoint&) {}
  virtual void LineTo(const TGdiPoint&) {}
  virtual void SetPixel(const TGdiPoint&, uint32_t /*Color*/) {}
  virtual void Rectangle(const TGdiBox&) {}
  virtual void RoundRect(const TGdiBox&, double /*CornerWidth*/, double /*CornerHeight*/) {}
  virtual void Ellipse(const TGdiBox&) {}
  virtual void Arc(TGdiArcKind, const TGdiBox&, const TGdiPoint& /*Start*/, const TGdiPoint& /*End*/) {}
  virtual void AngleArc(const TGdiPoint& /*Center*/, double /*Radius*/, double /*Start*/, double /*Sweep*/) {}
  virtual void Polygon(const std::vector<TGdiPoint>&) {}
  // To: the figure starts at the current position, which moves to its end.
  virtual void Polyline(const std::vector<TGdiPoint>&, bool /*To*/) {}
  virtual void PolyBezier(const std::vector<TGdiPoint>&, bool /*To*/) {}
  virtual void PolyPolygon(const std::vector<TGdiPoint>&, const std::vector<uint32_t>& /*Counts*/) {}
  virtual void PolyPolyline(const std::vector<TGdiPoint>&, const std::vector<uint32_t>& /*Counts*/) {}

  virtual void BeginPath() {}
  virtual void EndPath() {}
  virtual void AbortPath() {}
  virtual void CloseFigure() {}
  virtual void DrawPath(TGdiPathEnd) {}
};
