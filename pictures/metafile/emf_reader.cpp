/*
 * Reads enhanced metafiles. IsEmf recognises the header. ReadEmfHeader checks the header and
 * derives the picture's pixel size, the reference device's resolution and the frame in device
 * units. PlayEmf walks the records from the end of the header and turns each one into calls on a
 * TGdiSink. Before any field is read, it is checked against the record's declared size. A record
 * that is too short, or whose counts or offsets reach past its end, raises through Fail with the
 * record's number and type. An EBadEmbeddedBitmap is handed to the sink instead, and playback goes
 * on. Record types without a case are skipped.
 */
#include "pictures/metafile/metafile_format.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr uint32_t kSignature = 0x464D4520;  // " EMF"
// The smallest header that is read: the last field used is the reference size in millimetres at
// offset 80–87.
constexpr size_t kHeaderSize = 88;

// Record type numbers as stored in the file. PlayPoly relies on the five 16-bit poly types lying
// in the same order at a fixed distance from the 32-bit ones.
enum : uint32_t {
  EMR_HEADER = 1, EMR_POLYBEZIER = 2, EMR_POLYGON = 3, EMR_POLYLINE = 4, EMR_POLYBEZIERTO = 5,
  EMR_POLYLINETO = 6, EMR_POLYPOLYLINE = 7, EMR_POLYPOLYGON = 8, EMR_SETWINDOWEXTEX = 9,
  EMR_SETWINDOWORGEX = 10, EMR_SETVIEWPORTEXTEX = 11, EMR_SETVIEWPORTORGEX = 12, EMR_EOF = 14,
  EMR_SETPIXELV = 15, EMR_SETMAPMODE = 17, EMR_SETBKMODE = 18, EMR_SETPOLYFILLMODE = 19, EMR_SETROP2 = 20,
  EMR_SETBKCOLOR = 25, EMR_MOVETOEX = 27, EMR_SCALEVIEWPORTEXTEX = 31, EMR_SCALEWINDOWEXTEX = 32,
  EMR_SAVEDC = 33, EMR_RESTOREDC = 34, EMR_SETWORLDTRANSFORM = 35, EMR_MODIFYWORLDTRANSFORM = 36,
  EMR_SELECTOBJECT = 37, EMR_CREATEPEN = 38, EMR_CREATEBRUSHINDIRECT = 39, EMR_DELETEOBJECT = 40,
  EMR_ANGLEARC = 41, EMR_ELLIPSE = 42, EMR_RECTANGLE = 43, EMR_ROUNDRECT = 44, EMR_ARC = 45,
  EMR_CHORD = 46, EMR_PIE = 47, EMR_SELECTPALETTE = 48, EMR_CREATEPALETTE = 49, EMR_SETPALETTEENTRIES = 50,
  EMR_RESIZEPALETTE = 51, EMR_LINETO = 54, EMR_ARCTO = 55,
  EMR_SETARCDIRECTION = 57, EMR_SETMITERLIMIT = 58, EMR_BEGINPATH = 59, EMR_ENDPATH = 60, EMR_CLOSEFIGURE = 61,
  EMR_FILLPATH = 62, EMR_STROKEANDFILLPATH = 63, EMR_STROKEPATH = 64, EMR_ABORTPATH = 68,
  EMR_EXTCREATEFONTINDIRECTW = 82, EMR_POLYBEZIER16 = 85, EMR_POLYGON16 = 86, EMR_POLYLINE16 = 87,
  EMR_POLYBEZIERTO16 = 88, EMR_POLYLINETO16 = 89, EMR_POLYPOLYLINE16 = 90, EMR_POLYPOLYGON16 = 91,
  EMR_CREATEMONOBRUSH = 93, EMR_CREATEDIBPATTERNBRUSHPT = 94, EMR_EXTCREATEPEN = 95,
  EMR_SETTEXTALIGN = 22, EMR_SETTEXTCOLOR = 24, EMR_OFFSETCLIPRGN = 26, EMR_EXCLUDECLIPRECT = 29,
  EMR_INTERSECTCLIPRECT = 30, EMR_SELECTCLIPPATH = 67, EMR_FILLRGN = 71, EMR_FRAMERGN = 72,
  EMR_INVERTRGN = 73, EMR_PAINTRGN = 74, EMR_EXTSELECTCLIPRGN = 75, EMR_BITBLT = 76,
  EMR_STRETCHBLT = 77, EMR_MASKBLT = 78, EMR_PLGBLT = 79, EMR_SETDIBITSTODEVICE = 80, EMR_STRETCHDIBITS = 81,
  EMR_EXTTEXTOUTA = 83, EMR_EXTTEXTOUTW = 84, EMR_POLYTEXTOUTA = 96, EMR_POLYTEXTOUTW = 97,
  EMR_SMALLTEXTOUT = 108, EMR_ALPHABLEND = 114, EMR_GRADIENTFILL = 118,
};

// ETO_PDY means the advances come as x,y pairs rather than one value per character.
enum : uint32_t { ETO_OPAQUE = 2, ETO_CLIPPED = 4, ETO_NO_RECT = 0x100, ETO_SMALL_CHARS = 0x200,
                  ETO_PDY = 0x2000 };
constexpr uint32_t kDibPalColors = 1;
// kGeometricPen is a bit of the pen style; kUserStyle is compared with the style's low four bits.
constexpr uint32_t kGeometricPen = 0x10000, kUserStyle = 7;
enum : uint32_t { BS_NULL = 1, BS_PATTERN = 3 };

// One record: its type and its bytes, the 8-byte type and size included.
struct TRecord {
  uint32_t Type;
  // A view of exactly this record, so every offset below is relative to the record's start.
  TByteView Bytes;
  uint32_t Number;  // 1-based, for messages

  // Prefixes every message with the record's number and type, and does not return.
  [[noreturn]] void Fail(const std::string& Reason) const {
    Bytes.Fail("record " + std::to_string(Number) + " (type " + std::to_string(Type) + ") " + Reason);
  }
  // Each fixed-field read below is preceded by a Need that covers its last byte. For example,
  // SETWINDOWEXTEX reads offsets 8 and 12, so it needs 16.
  void Need(size_t Size) const {
    if (Bytes.Size() < Size)
      Fail("has " + std::to_string(Bytes.Size()) + " bytes, fewer than its " + std::to_string(Size) +
           " bytes of fields");
  }
  // Reads a signed 32-bit value and widens it to double, the coordinate type used by TGdiPoint and
  // TGdiBox.
  double I(size_t At) const { return Bytes.I32(At); }
  uint32_t U(size_t At) const { return Bytes.U32(At); }
  TGdiPoint Point(size_t At) const { return {I(At), I(At + 4)}; }
  TGdiBox Box(size_t At) const { return {I(At), I(At + 4), I(At + 8), I(At + 12)}; }
  // Reinterprets the stored bits as an IEEE float. NaN and infinities become 0, so transforms and
  // angles stay finite.
  double Float(size_t At) const {
    const uint32_t bits = U(At);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return std::isfinite(value) ? double(value) : 0.0;
  }
};

// Count points of 8 (POINTL) or 4 (POINTS) bytes at At, checked against the
// record before the storage for them is made.
std::vector<TGdiPoint> Points(const TRecord& R, size_t At, uint64_t Count, bool Short) {
  const size_t stride = Short ? 4 : 8;
  // At is tested first so that Size() - At cannot wrap. The count is compared with a quotient, so
  // Count * stride is never computed. For example, a 44-byte record with 16-bit points at 28 holds
  // at most (44 - 28) / 4 = 4 points.
  if (At > R.Bytes.Size() || Count > (R.Bytes.Size() - At) / stride)
    R.Fail("declares " + std::to_string(Count) + " points, more than it holds");
  // The vector is allocated only after the check, so a huge declared count fails instead of
  // allocating.
  std::vector<TGdiPoint> points(static_cast<size_t>(Count));
  for (size_t i = 0; i < points.size(); ++i) {
    const size_t at = At + i * stride;
    points[i] = Short ? TGdiPoint{double(R.Bytes.I16(at)), double(R.Bytes.I16(at + 2))} : R.Point(at);
  }
  return points;
}

void PlayPoly(const TRecord& R, TGdiSink& Sink, bool Short) {
  // Layout: type, size, bounds at 8–23, point count at 24, points from 28.
  R.Need(28);
  const std::vector<TGdiPoint> points = Points(R, 28, R.U(24), Short);
  // Maps each 16-bit type onto its 32-bit one by subtracting 85 - 2 = 83. For example, POLYLINE16
  // (87) becomes POLYLINE (4).
  switch (Short ? R.Type - (EMR_POLYBEZIER16 - EMR_POLYBEZIER) : R.Type) {
    case EMR_POLYBEZIER: Sink.PolyBezier(points, false); break;
    case EMR_POLYGON: Sink.Polygon(points); break;
    case EMR_POLYLINE: Sink.Polyline(points, false); break;
    case EMR_POLYBEZIERTO: Sink.PolyBezier(points, true); break;
    case EMR_POLYLINETO: Sink.Polyline(points, true); break;
  }
}

void PlayPolyPoly(const TRecord& R, TGdiSink& Sink, bool Short) {
  R.Need(32);
  // The figure count is at 24, the total point count at 28, and the per-figure counts follow from
  // 32.
  const uint64_t polygons = R.U(24), total = R.U(28);
  // Need(32) keeps the subtraction from wrapping.
  if (polygons > (R.Bytes.Size() - 32) / 4)
    R.Fail("declares " + std::to_string(polygons) + " figures, more than it holds");
  std::vector<uint32_t> counts(static_cast<size_t>(polygons));
  uint64_t sum = 0;
  // The sum is kept in 64 bits. At most Size()/4 counts of 32 bits each cannot overflow it.
  for (size_t i = 0; i < counts.size(); ++i) sum += counts[i] = R.U(32 + 4 * i);
  // The counts must add up to the declared total, so the points read afterwards match the figures
  // exactly.
  if (sum != total) R.Fail("has figures of " + std::to_string(sum) + " points in all, not " + std::to_string(total));
  // The points start right after the per-figure counts.
  const std::vector<TGdiPoint> points = Points(R, 32 + 4 * counts.size(), total, Short);
  if (R.Type == EMR_POLYPOLYGON || R.Type == EMR_POLYPOLYGON16)
    Sink.PolyPolygon(points, counts);
  else
    Sink.PolyPolyline(points, counts);
}


// Count items of ItemSize bytes at At, wholly inside the record.
void NeedItems(const TRecord& R, uint64_t At, uint64_t Count, uint64_t ItemSize, const char* What) {
  // Uses the same pattern as Points: first the offset is bounded, then the count is compared with
  // a quotient, so no product can overflow.
  if (At > R.Bytes.Size() || Count > (R.Bytes.Size() - At) / ItemSize)
    R.Fail("declares " + std::to_string(Count) + " " + What + ", more than it holds");
}

// A region's data (RGNDATA) of Size bytes at At: a 32-byte header and its
// rectangles.
TGdiRegion Region(const TRecord& R, uint64_t At, uint64_t Size) {
  if (At > R.Bytes.Size() || Size > R.Bytes.Size() - At) R.Fail("has region data past its end");
  // RGNDATA starts with a 32-byte header whose rectangle count is at offset 8; each rectangle is
  // 16 bytes.
  if (Size < 32) R.Fail("has region data of " + std::to_string(Size) + " bytes");
  const uint64_t count = R.U(size_t(At) + 8);
  // The data size declared by the record, not the record's size, bounds the count.
  if (count > (Size - 32) / 16) R.Fail("declares " + std::to_string(count) + " rectangles, more than it holds");
  TGdiRegion region;
  region.Rects.reserve(size_t(count));
  for (size_t i = 0; i < count; ++i) region.Rects.push_back(R.Box(size_t(At) + 32 + 16 * i));
  return region;
}

// A bitmap given by the offsets and sizes of its header and its pixels in
// the record; null when the record carries none. Usage tells whether its
// colour table holds colours or palette indices.
std::shared_ptr<const TGdiBitmap> Bitmap(const TRecord& R, size_t Fields, uint32_t Usage = 0) {
  // At Fields lie four words: the offset and size of the bitmap header, then the offset and size
  // of its pixels.
  R.Need(Fields + 16);
  const uint64_t offInfo = R.U(Fields), cbInfo = R.U(Fields + 4), offBits = R.U(Fields + 8),
                 cbBits = R.U(Fields + 12);
  // A header size of zero means the record carries no bitmap, whatever the other three words say.
  if (cbInfo == 0) return nullptr;
  return ReadEmbeddedBitmap([&] {
    const uint64_t size = R.Bytes.Size();
    // Each offset is compared with the size before size - offset is formed, so the check cannot
    // wrap.
    if (offInfo > size || cbInfo > size - offInfo || offBits > size || cbBits > size - offBits)
      R.Fail("has a bitmap past its end");
    return DecodeDib(R.Bytes.Sub(size_t(offInfo), size_t(cbInfo)), R.Bytes.Sub(size_t(offBits), size_t(cbBits)),
                     Usage == kDibPalColors);
  });
}

// Count palette entries (colour references) at At, as many as the record
// holds.
std::vector<uint32_t> PaletteEntries(const TRecord& R, size_t At, uint64_t Count) {
  // Unlike the other readers, this one does not fail on a count that is too large. The count is
  // cut to what the record holds and to kMaxPaletteEntries. For example, a count of 256 with 20
  // bytes left gives 5 entries.
  const uint64_t held = At < R.Bytes.Size() ? (R.Bytes.Size() - At) / 4 : 0;
  std::vector<uint32_t> entries(size_t(std::min<uint64_t>({Count, held, kMaxPaletteEntries})));
  for (size_t i = 0; i < entries.size(); ++i) entries[i] = R.U(At + 4 * i);
  return entries;
}

// Text of an EMRTEXT at At: its characters and advances, each checked
// against the record.
TGdiText Text(const TRecord& R, size_t At, bool Wide) {
  // EMRTEXT is 40 bytes: reference point at 0, character count at 8, string offset at 12, options
  // at 16, rectangle at 20, advance offset at 36.
  R.Need(At + 40);
  TGdiText text;
  text.Reference = R.Point(At);
  const uint64_t count = R.U(At + 8), offString = R.U(At + 12);
  text.Options = R.U(At + 16);
  text.Rect = R.Box(At + 20);
  const uint64_t offDx = R.U(At + 36);
  text.Wide = Wide;
  // The string offset is relative to the record, not to the EMRTEXT, so it is checked against the
  // whole record.
  NeedItems(R, offString, count, Wide ? 2 : 1, "characters");
  text.Chars.resize(size_t(count));
  for (size_t i = 0; i < count; ++i)
    text.Chars[i] = Wide ? char16_t(R.Bytes.U16(size_t(offString) + 2 * i)) : char16_t(R.Bytes.U8(size_t(offString) + i));
  // Advances are read only when both an offset and characters exist; otherwise Dx stays empty.
  if (offDx != 0 && count != 0) {
    const uint64_t values = (text.Options & ETO_PDY) ? 2 * count : count;
    NeedItems(R, offDx, values, 4, "advances");
    text.Dx.resize(size_t(values));
    for (size_t i = 0; i < values; ++i) text.Dx[i] = R.I(size_t(offDx) + 4 * i);
  }
  return text;
}

// LOGFONTW at At.
TGdiFont Font(const TRecord& R, size_t At) {
  // LOGFONTW is 92 bytes. The orientation at offset 12 is skipped. The face name is 32 UTF-16
  // units at 28, read up to the first zero, so an unterminated name keeps all 32.
  R.Need(At + 92);
  TGdiFont font;
  font.Height = R.I(At);
  font.Width = R.I(At + 4);
  font.Escapement = R.I(At + 8);
  font.Weight = int32_t(R.I(At + 16));
  font.Italic = R.Bytes.U8(At + 20) != 0;
  font.Underline = R.Bytes.U8(At + 21) != 0;
  font.StrikeOut = R.Bytes.U8(At + 22) != 0;
  font.CharSet = R.Bytes.U8(At + 23);
  font.Quality = R.Bytes.U8(At + 26);
  font.PitchAndFamily = R.Bytes.U8(At + 27);
  for (size_t i = 0; i < 32; ++i) {
    const char16_t c = char16_t(R.Bytes.U16(At + 28 + 2 * i));
    if (c == 0) break;
    font.Face.push_back(c);
  }
  return font;
}

void PlayGradient(const TRecord& R, TGdiSink& Sink) {
  R.Need(36);
  // Vertex count at 24, shape count at 28, mode at 32; a mode above 2 drops the record without
  // failing.
  const uint64_t vertices = R.U(24), shapes = R.U(28), mode = R.U(32);
  if (mode > 2) return;
  NeedItems(R, 36, vertices, 16, "vertices");
  // A triangle names three vertices; a rectangle names two corners.
  const uint64_t perShape = mode == 2 ? 3 : 2;
  // The offset is formed in 64 bits, so 16 * vertices cannot wrap before it is checked.
  NeedItems(R, 36 + 16 * vertices, shapes, 4 * perShape, "gradient shapes");
  std::vector<TGdiVertex> v(static_cast<size_t>(vertices));
  for (size_t i = 0; i < v.size(); ++i) {
    const size_t at = 36 + 16 * i;
    // Each 16-byte vertex gives x and y, then three 16-bit colour channels at 8, 10 and 12; the
    // value at 14 is not read.
    v[i] = {R.Point(at), R.Bytes.U16(at + 8), R.Bytes.U16(at + 10), R.Bytes.U16(at + 12)};
  }
  // The check above already bounds shapes * perShape by the record's size.
  std::vector<uint32_t> indices(size_t(shapes * perShape));
  for (size_t i = 0; i < indices.size(); ++i) {
    indices[i] = R.U(36 + 16 * size_t(vertices) + 4 * i);
    // Every index must name one of the declared vertices.
    if (indices[i] >= vertices) R.Fail("names vertex " + std::to_string(indices[i]) + " of " + std::to_string(vertices));
  }
  Sink.Gradient(mode == 0 ? gdHorizontal : mode == 1 ? gdVertical : gdTriangle, v, indices);
}

void PlayBlit(const TRecord& R, TGdiSink& Sink) {
  TGdiBlit blit;
  switch (R.Type) {
    // Shared layout: destination x, y, width and height at 24–36, operation or blend at 40, source
    // origin at 44 and 48, usage at 80, bitmap words at 84–99. Stretching records add the source
    // width and height at 100 and 104; MASKBLT puts its mask origin and mask words at 100–127
    // instead.
    case EMR_BITBLT: case EMR_STRETCHBLT: case EMR_MASKBLT: case EMR_ALPHABLEND: {
      const bool stretch = R.Type == EMR_STRETCHBLT || R.Type == EMR_ALPHABLEND;
      R.Need(R.Type == EMR_MASKBLT ? 128 : stretch ? 108 : 100);
      const double x = R.I(24), y = R.I(28), cx = R.I(32), cy = R.I(36);
      blit.Dest = {x, y, x + cx, y + cy};
      blit.Bitmap = Bitmap(R, 84, R.U(80));
      const double sx = R.I(44), sy = R.I(48);
      // Without stretching, the source is the destination's size.
      blit.Source = stretch ? TGdiBox{sx, sy, sx + R.I(100), sy + R.I(104)} : TGdiBox{sx, sy, sx + cx, sy + cy};
      if (R.Type == EMR_ALPHABLEND) {
        const uint32_t blend = R.U(40);
        blit.Alpha = true;
        // Byte 2 of the blend word is the constant alpha, and bit 0 of byte 3 says whether the
        // source has per-pixel alpha.
        blit.ConstantAlpha = uint8_t(blend >> 16);
        blit.SourceAlpha = (blend >> 24) & 1;
      } else {
        blit.Rop = R.U(40);
      }
      if (R.Type == EMR_MASKBLT) {
        const auto mask = Bitmap(R, 112, R.U(108));
        // The mask picks the foreground operation (high byte of the
        // operation's word) where it is set; without a mask only the
        // foreground one applies.
        blit.Mask = mask;
        blit.MaskOrigin = {R.I(100), R.I(104)};
      }
      // A record that declares a source bitmap but gets none back is dropped. One that declares no
      // bitmap still reaches the sink, with a null bitmap.
      if (blit.Bitmap == nullptr && R.U(88) != 0) return;
      break;
    }
    case EMR_PLGBLT: {
      R.Need(140);
      blit.Bitmap = Bitmap(R, 96, R.U(92));
      // Without a source there is nothing to copy.
      if (blit.Bitmap == nullptr) return;
      blit.Parallelogram = true;
      // Three destination corners at 24–47.
      for (size_t i = 0; i < 3; ++i) blit.Corners[i] = R.Point(24 + 8 * i);
      const TGdiPoint* c = blit.Corners;
      // The fourth corner completes the parallelogram as c1 + c2 - c0, and Dest bounds all four.
      // For example, (0,0), (10,0) and (0,5) give (10,5) and the box 0,0–10,5.
      blit.Dest = {std::min({c[0].X, c[1].X, c[2].X, c[1].X + c[2].X - c[0].X}),
                   std::min({c[0].Y, c[1].Y, c[2].Y, c[1].Y + c[2].Y - c[0].Y}),
                   std::max({c[0].X, c[1].X, c[2].X, c[1].X + c[2].X - c[0].X}),
                   std::max({c[0].Y, c[1].Y, c[2].Y, c[1].Y + c[2].Y - c[0].Y})};
      const double sx = R.I(48), sy = R.I(52);
      // Source origin at 48 and 52, size at 56 and 60; the mask's origin is at 112 and 116, its
      // bitmap words at 124.
      blit.Source = {sx, sy, sx + R.I(56), sy + R.I(60)};
      // The mask keeps the destination where its bits are clear.
      if (auto mask = Bitmap(R, 124, R.U(120))) {
        blit.Mask = std::move(mask);
        blit.MaskOrigin = {R.I(112), R.I(116)};
        blit.Rop = 0xAACC0020;
      }
      break;
    }
    case EMR_SETDIBITSTODEVICE: {
      R.Need(76);
      blit.Bitmap = Bitmap(R, 48, R.U(64));
      if (blit.Bitmap == nullptr) return;
      // Destination x, y at 24 and 28, source origin at 32 and 36, one shared width and height at
      // 40 and 44, so no scaling occurs.
      const double x = R.I(24), y = R.I(28), sx = R.I(32), sy = R.I(36), cx = R.I(40), cy = R.I(44);
      blit.Dest = {x, y, x + cx, y + cy};
      blit.Source = {sx, sy, sx + cx, sy + cy};
      // The sink learns whether the rows are stored bottom-up.
      blit.FromBottom = blit.Bitmap->BottomUp;
      break;
    }
    case EMR_STRETCHDIBITS: {
      R.Need(80);
      blit.Bitmap = Bitmap(R, 48, R.U(64));
      // The same rule as for the blits above. Here the header size sits at 52, because the bitmap
      // words begin at 48.
      if (blit.Bitmap == nullptr && R.U(52) != 0) return;
      const double x = R.I(24), y = R.I(28), sx = R.I(32), sy = R.I(36), cx = R.I(40), cy = R.I(44);
      // The destination size is at 72 and 76, separate from the source size, so this record can
      // scale.
      blit.Dest = {x, y, x + R.I(72), y + R.I(76)};
      blit.Source = {sx, sy, sx + cx, sy + cy};
      blit.Rop = R.U(68);
      blit.FromBottom = blit.Bitmap != nullptr && blit.Bitmap->BottomUp;
      break;
    }
  }
  Sink.Blit(blit);
}

void PlayRecord(const TRecord& R, TGdiSink& Sink) {
  switch (R.Type) {
    case EMR_POLYBEZIER: case EMR_POLYGON: case EMR_POLYLINE: case EMR_POLYBEZIERTO:
    case EMR_POLYLINETO:
      PlayPoly(R, Sink, false);
      break;
    case EMR_POLYBEZIER16: case EMR_POLYGON16: case EMR_POLYLINE16: case EMR_POLYBEZIERTO16:
    case EMR_POLYLINETO16:
      PlayPoly(R, Sink, true);
      break;
    case EMR_POLYPOLYLINE: case EMR_POLYPOLYGON: PlayPolyPoly(R, Sink, false); break;
    case EMR_POLYPOLYLINE16: case EMR_POLYPOLYGON16: PlayPolyPoly(R, Sink, true); break;
    // For these state records, the fields start right after the 8-byte type and size.
    case EMR_SETWINDOWEXTEX: R.Need(16); Sink.SetWindowExt(R.I(8), R.I(12)); break;
    case EMR_SETWINDOWORGEX: R.Need(16); Sink.SetWindowOrg(R.I(8), R.I(12)); break;
    case EMR_SETVIEWPORTEXTEX: R.Need(16); Sink.SetViewportExt(R.I(8), R.I(12)); break;
    case EMR_SETVIEWPORTORGEX: R.Need(16); Sink.SetViewportOrg(R.I(8), R.I(12)); break;
    case EMR_SCALEVIEWPORTEXTEX:
    case EMR_SCALEWINDOWEXTEX:
      R.Need(24);
      if (R.Type == EMR_SCALEWINDOWEXTEX)
        Sink.ScaleWindowExt(R.I(8), R.I(12), R.I(16), R.I(20));
      else
        Sink.ScaleViewportExt(R.I(8), R.I(12), R.I(16), R.I(20));
      break;
    case EMR_SETPIXELV: R.Need(20); Sink.SetPixel(R.Point(8), R.U(16)); break;
    case EMR_SETMAPMODE: R.Need(12); Sink.SetMapMode(int32_t(R.U(8))); break;
    case EMR_SETBKMODE: R.Need(12); Sink.SetBkMode(R.U(8)); break;
    case EMR_SETROP2: R.Need(12); Sink.SetRop2(R.U(8)); break;
    case EMR_SETPOLYFILLMODE: R.Need(12); Sink.SetPolyFillMode(R.U(8)); break;
    case EMR_SETBKCOLOR: R.Need(12); Sink.SetBkColor(R.U(8)); break;
    case EMR_SETARCDIRECTION: R.Need(12); Sink.SetArcDirection(R.U(8)); break;
    case EMR_MOVETOEX: R.Need(16); Sink.MoveTo(R.Point(8)); break;
    case EMR_LINETO: R.Need(16); Sink.LineTo(R.Point(8)); break;
    case EMR_SAVEDC: Sink.SaveDC(); break;
    case EMR_RESTOREDC: R.Need(12); Sink.RestoreDC(int32_t(R.U(8))); break;
    case EMR_SETWORLDTRANSFORM:
    case EMR_MODIFYWORLDTRANSFORM: {
      // Six floats from 8 to 28. SETWORLDTRANSFORM has no mode word and is passed as mode 4, so
      // one sink call serves both records.
      R.Need(R.Type == EMR_SETWORLDTRANSFORM ? 32 : 36);
      const double m[6] = {R.Float(8), R.Float(12), R.Float(16), R.Float(20), R.Float(24), R.Float(28)};
      Sink.ModifyWorldTransform(m, R.Type == EMR_SETWORLDTRANSFORM ? 4 : R.U(32));
      break;
    }
    case EMR_SELECTOBJECT: R.Need(12); Sink.SelectObject(R.U(8)); break;
    case EMR_DELETEOBJECT: R.Need(12); Sink.DeleteObject(R.U(8)); break;
    case EMR_CREATEPEN:
      R.Need(28);
      // LOGPEN: style at 12, width x at 16 (the y at 20 is not read), colour at 24.
      Sink.CreatePen(R.U(8), TGdiPen{R.U(12), R.I(16), R.U(24)});
      break;
    case EMR_EXTCREATEPEN: {
      R.Need(52);
      // EXTLOGPEN: style at 28, width at 32, brush style at 36, colour at 40, dash count at 48,
      // dashes from 52. The dash count is checked even when the dashes are not used.
      const uint64_t entries = R.U(48);
      if (entries > (R.Bytes.Size() - 52) / 4)
        R.Fail("declares " + std::to_string(entries) + " dash lengths, more than it holds");
      // A pen whose brush is hollow draws nothing; a cosmetic pen is one
      // pixel wide whatever its width says.
      const uint32_t style = R.U(36) == 1 ? (R.U(28) & ~0xFu) | 5 : R.U(28);
      // A cosmetic pen gets width 0.
      TGdiPen pen{style, style & kGeometricPen ? double(R.U(32)) : 0.0, R.U(40)};
      if ((style & 0xF) == kUserStyle)
        for (size_t i = 0; i < entries; ++i) pen.Dashes.push_back(double(R.U(52 + 4 * i)));
      Sink.CreatePen(R.U(8), pen);
      break;
    }
    case EMR_SETMITERLIMIT: {
      R.Need(12);
      // Written as a float by the platform, as a whole number by some
      // writers, whose small values read as floats are denormal.
      const uint32_t bits = R.U(8);
      // For example, a writer that stores the integer 10 leaves bits 10, which are read as 10.0
      // instead of as a tiny denormal float.
      Sink.SetMiterLimit(bits < 0x00800000u ? double(bits) : R.Float(8));
      break;
    }
    case EMR_CREATEBRUSHINDIRECT:
      R.Need(24);
      // LOGBRUSH: style at 12, colour at 16, hatch at 20; this brush has no pattern.
      Sink.CreateBrush(R.U(8), TGdiBrush{R.U(12), R.U(16), R.U(20), nullptr});
      break;
    case EMR_CREATEPALETTE:
      R.Need(16);
      // The 16-bit entry count sits at 14, after the 16-bit version at 12; the entries follow from
      // 16.
      Sink.CreatePalette(R.U(8), TGdiPalette{PaletteEntries(R, 16, R.Bytes.U16(14))});
      break;
    case EMR_SELECTPALETTE: R.Need(12); Sink.SelectPalette(R.U(8)); break;
    case EMR_SETPALETTEENTRIES:
      R.Need(20);
      // Palette handle at 8, first index at 12, count at 16, entries from 20.
      Sink.SetPaletteEntries(R.U(8), R.U(12), PaletteEntries(R, 20, R.U(16)));
      break;
    case EMR_RESIZEPALETTE:
      R.Need(16);
      Sink.ResizePalette(R.U(8), uint32_t(std::min<uint64_t>(R.U(12), kMaxPaletteEntries)));
      break;
    // There is no Need here; Font's own check covers offset 12 + 92 = 104.
    case EMR_EXTCREATEFONTINDIRECTW: Sink.CreateFont(R.U(8), Font(R, 12)); break;
    case EMR_CREATEMONOBRUSH:
    case EMR_CREATEDIBPATTERNBRUSHPT: {
      R.Need(32);
      // Usage at 12, bitmap words at 16–31. A brush whose pattern is missing becomes a hollow one.
      TGdiBrush brush{BS_PATTERN, 0, 0, Bitmap(R, 16, R.U(12))};
      if (brush.Pattern == nullptr) brush.Style = BS_NULL;
      else if (R.Type == EMR_CREATEMONOBRUSH && brush.Pattern->Mono) {
        // The flag is set on a new copy, so the shared decoded bitmap itself is not changed.
        auto mono = std::make_shared<TGdiBitmap>(*brush.Pattern);
        mono->ColoursFromText = true;
        brush.Pattern = std::move(mono);
      }
      Sink.CreateBrush(R.U(8), brush);
      break;
    }
    case EMR_SETTEXTALIGN: R.Need(12); Sink.SetTextAlign(R.U(8)); break;
    case EMR_SETTEXTCOLOR: R.Need(12); Sink.SetTextColor(R.U(8)); break;
    case EMR_EXTTEXTOUTA: case EMR_EXTTEXTOUTW:
      R.Need(36);
      // The EMRTEXT starts at 36, after bounds, graphics mode and scales; Text then needs 76
      // bytes.
      Sink.TextOut(Text(R, 36, R.Type == EMR_EXTTEXTOUTW));
      break;
    case EMR_POLYTEXTOUTA: case EMR_POLYTEXTOUTW: {
      R.Need(40);
      const uint64_t strings = R.U(36);
      // The 40-byte EMRTEXTs lie back to back from 40, and each one's string and advance offsets
      // are checked by Text.
      NeedItems(R, 40, strings, 40, "strings");
      for (size_t i = 0; i < strings; ++i) Sink.TextOut(Text(R, 40 + 40 * i, R.Type == EMR_POLYTEXTOUTW));
      break;
    }
    case EMR_SMALLTEXTOUT: {
      R.Need(36);
      TGdiText text;
      text.Reference = R.Point(8);
      const uint64_t count = R.U(16);
      text.Options = R.U(20);
      // Characters follow at 36, or at 52 when a 16-byte rectangle comes first.
      size_t at = 36;
      if (!(text.Options & ETO_NO_RECT)) {
        R.Need(52);
        text.Rect = R.Box(36);
        at = 52;
      }
      text.Wide = !(text.Options & ETO_SMALL_CHARS);
      NeedItems(R, at, count, text.Wide ? 2 : 1, "characters");
      for (size_t i = 0; i < count; ++i)
        text.Chars.push_back(text.Wide ? char16_t(R.Bytes.U16(at + 2 * i)) : char16_t(R.Bytes.U8(at + i)));
      // Small characters are the low bytes of wide ones, not a character set's.
      if (!text.Wide) text.Wide = true;
      // Both flags only described this record's layout, which has now been resolved.
      text.Options &= ~(ETO_NO_RECT | ETO_SMALL_CHARS);
      Sink.TextOut(text);
      break;
    }
    case EMR_INTERSECTCLIPRECT: R.Need(24); Sink.IntersectClipRect(R.Box(8)); break;
    case EMR_EXCLUDECLIPRECT: R.Need(24); Sink.ExcludeClipRect(R.Box(8)); break;
    case EMR_OFFSETCLIPRGN: R.Need(16); Sink.OffsetClip(R.I(8), R.I(12)); break;
    case EMR_SELECTCLIPPATH:
      R.Need(12);
      // Any mode outside rmAnd..rmCopy drops the record.
      if (R.U(8) >= rmAnd && R.U(8) <= rmCopy) Sink.SelectClipPath(TGdiRegionMode(R.U(8)));
      break;
    case EMR_EXTSELECTCLIPRGN: {
      R.Need(16);
      const uint32_t mode = R.U(12);
      if (mode < rmAnd || mode > rmCopy) break;
      // The region's data size is at 8, the mode at 12, and the data from 16.
      if (R.U(8) == 0) {
        // Without data only a copy means something: it removes the clip.
        if (mode == rmCopy) Sink.SelectClipRegion(nullptr, true, rmCopy);
        break;
      }
      const TGdiRegion region = Region(R, 16, R.U(8));
      Sink.SelectClipRegion(&region, true, TGdiRegionMode(mode));
      break;
    }
    // Region size at 24, brush handle at 28, data at 32. FRAMERGN adds a frame width and height at
    // 32 and 36 and moves the data to 40. INVERTRGN and PAINTRGN have no brush and pass -1.
    case EMR_FILLRGN: R.Need(32); Sink.DrawRegion(rpFill, Region(R, 32, R.U(24)), R.U(28), 0, 0); break;
    case EMR_FRAMERGN:
      R.Need(40);
      Sink.DrawRegion(rpFrame, Region(R, 40, R.U(24)), R.U(28), R.I(32), R.I(36));
      break;
    case EMR_INVERTRGN: R.Need(28); Sink.DrawRegion(rpInvert, Region(R, 28, R.U(24)), -1, 0, 0); break;
    case EMR_PAINTRGN: R.Need(28); Sink.DrawRegion(rpPaint, Region(R, 28, R.U(24)), -1, 0, 0); break;
    case EMR_BITBLT: case EMR_STRETCHBLT: case EMR_MASKBLT: case EMR_PLGBLT: case EMR_ALPHABLEND:
    case EMR_SETDIBITSTODEVICE: case EMR_STRETCHDIBITS:
      PlayBlit(R, Sink);
      break;
    case EMR_GRADIENTFILL: PlayGradient(R, Sink); break;
    case EMR_ANGLEARC:
      R.Need(28);
      // Centre at 8, unsigned radius at 16, start and sweep angles as floats at 20 and 24.
      Sink.AngleArc(R.Point(8), double(R.U(16)), R.Float(20), R.Float(24));
      break;
    case EMR_ELLIPSE: R.Need(24); Sink.Ellipse(R.Box(8)); break;
    case EMR_RECTANGLE: R.Need(24); Sink.Rectangle(R.Box(8)); break;
    case EMR_ROUNDRECT: R.Need(32); Sink.RoundRect(R.Box(8), R.I(24), R.I(28)); break;
    case EMR_ARC: case EMR_ARCTO: case EMR_CHORD: case EMR_PIE: {
      R.Need(40);
      // Bounding box at 8, start point at 24, end point at 32.
      const TGdiArcKind kind = R.Type == EMR_ARC ? akArc : R.Type == EMR_ARCTO ? akArcTo
                               : R.Type == EMR_CHORD ? akChord : akPie;
      Sink.Arc(kind, R.Box(8), R.Point(24), R.Point(32));
      break;
    }
    case EMR_BEGINPATH: Sink.BeginPath(); break;
    case EMR_ENDPATH: Sink.EndPath(); break;
    case EMR_ABORTPATH: Sink.AbortPath(); break;
    case EMR_CLOSEFIGURE: Sink.CloseFigure(); break;
    case EMR_FILLPATH: Sink.DrawPath(peFill); break;
    case EMR_STROKEPATH: Sink.DrawPath(peStroke); break;
    case EMR_STROKEANDFILLPATH: Sink.DrawPath(peStrokeAndFill); break;
    // Palettes, comments (EMF+ among them) and the remaining state records
    // change nothing that is drawn; their records are skipped.
    default: break;
  }
}

}  // namespace

bool IsEmf(const TByteView& File) {
  // Record type 1 at offset 0 with the signature at offset 40, in a view of at least 88 bytes.
  return File.Has(0, kHeaderSize) && File.U32(0) == EMR_HEADER && File.U32(40) == kSignature;
}

TMetafileHeader ReadEmfHeader(const TByteView& File) {
  if (!File.Has(0, kHeaderSize)) File.Fail("the file is too short for a metafile header");
  if (!IsEmf(File)) File.Fail("the file does not start with an enhanced metafile header");
  // The header's own size is at 4 and the whole metafile's size is at 48.
  const uint32_t headerSize = File.U32(4), bytes = File.U32(48);
  // The header must be whole 32-bit words and at least the fixed 88 bytes, and it must lie inside
  // the file. Otherwise the first record would start at a bad place.
  if (headerSize < kHeaderSize || headerSize % 4 != 0 || headerSize > File.Size())
    File.Fail("the header claims " + std::to_string(headerSize) + " bytes");
  if (bytes > File.Size())
    File.Fail("the header claims " + std::to_string(bytes) + " bytes but the file has " +
              std::to_string(File.Size()));
  if (bytes < headerSize) File.Fail("the header claims " + std::to_string(bytes) + " bytes in all");

  // The frame at 24–36 is in hundredths of a millimetre. The reference device's size in pixels is
  // at 72 and 76, and in millimetres at 80 and 84.
  const int64_t left = File.I32(24), top = File.I32(28), right = File.I32(32), bottom = File.I32(36);
  const int64_t deviceX = File.I32(72), deviceY = File.I32(76), mmX = File.I32(80), mmY = File.I32(84);
  if (right < left || bottom < top) File.Fail("its frame is inverted");
  if (deviceX <= 0 || deviceY <= 0 || mmX <= 0 || mmY <= 0)
    File.Fail("its reference device has no size");

  TMetafileHeader h;
  h.Enhanced = true;
  // The frame is in hundredths of a millimetre.
  const double width = std::round(double(right - left) * 96 / 2540);
  const double height = std::round(double(bottom - top) * 96 / 2540);
  // The size is checked as a double before it is narrowed to int32_t, so a huge frame fails
  // instead of wrapping.
  if (width > kMaxMetafileSide || height > kMaxMetafileSide || width * height > double(kMaxMetafilePixels))
    File.Fail("a picture of " + std::to_string(int64_t(width)) + " x " + std::to_string(int64_t(height)) +
              " pixels is too large");
  h.Width = int32_t(width);
  h.Height = int32_t(height);
  // For example, 1920 pixels over 508 mm gives 1920 × 25.4 / 508 = 96 per inch.
  h.DevicePerInchX = double(deviceX) * 25.4 / double(mmX);
  h.DevicePerInchY = double(deviceY) * 25.4 / double(mmY);
  const double toDeviceX = h.DevicePerInchX / 2540, toDeviceY = h.DevicePerInchY / 2540;
  h.Frame = {double(left) * toDeviceX, double(top) * toDeviceY, double(right) * toDeviceX,
             double(bottom) * toDeviceY};
  // The object handle count is at 56.
  h.Handles = File.U16(56);
  h.FirstRecord = headerSize;
  h.End = bytes;
  return h;
}

// Header must come from ReadEmfHeader for this File, whose checks keep End inside the file and
// FirstRecord no greater than End.
void PlayEmf(const TByteView& File, const TMetafileHeader& Header, TGdiSink& Sink) {
  size_t at = Header.FirstRecord;
  uint32_t number = 1;
  while (at < Header.End) {
    // The header counts as record 1, so the first record played is numbered 2.
    ++number;
    if (Header.End - at < 8) File.Fail("record " + std::to_string(number) + " is cut off");
    const uint32_t type = File.U32(at), size = File.U32(at + 4);
    // A size of 0 would never move on; every record holds at least its type
    // and size, in whole 32-bit words.
    if (size < 8 || size % 4 != 0)
      File.Fail("record " + std::to_string(number) + " claims a size of " + std::to_string(size));
    // at < End holds here, so End - at cannot wrap.
    if (size > Header.End - at)
      File.Fail("record " + std::to_string(number) + " of " + std::to_string(size) +
                " bytes runs past the end of the file");
    // An EOF record ends playback even if bytes follow before End.
    if (type == EMR_EOF) return;
    if (type == EMR_HEADER) File.Fail("record " + std::to_string(number) + " is a second header");
    // Only a bad embedded bitmap is caught; the sink is told, and the loop moves on to the next
    // record.
    try {
      PlayRecord(TRecord{type, File.Sub(at, size), number}, Sink);
    } catch (const EBadEmbeddedBitmap&) {
      Sink.RecordSkipped(std::current_exception());
    }
    at += size;
  }
}
