#include "pictures/metafile/metafile_format.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

namespace {

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr size_t kPlaceableSize = 22;
constexpr size_t kHeaderSize = 18;

enum : uint16_t {
  META_EOF = 0x0000, META_SAVEDC = 0x001E, META_CREATEPALETTE = 0x00F7, META_SETBKMODE = 0x0102,
  META_SETMAPMODE = 0x0103, META_SETROP2 = 0x0104, META_SETPOLYFILLMODE = 0x0106, META_RESTOREDC = 0x0127,
  META_SELECTOBJECT = 0x012D, META_DIBCREATEPATTERNBRUSH = 0x0142, META_DELETEOBJECT = 0x01F0,
  META_CREATEPATTERNBRUSH = 0x01F9, META_SETBKCOLOR = 0x0201, META_SETWINDOWORG = 0x020B,
  META_SETWINDOWEXT = 0x020C, META_SETVIEWPORTORG = 0x020D, META_SETVIEWPORTEXT = 0x020E,
  META_OFFSETWINDOWORG = 0x020F, META_OFFSETVIEWPORTORG = 0x0211, META_LINETO = 0x0213,
  META_MOVETO = 0x0214, META_CREATEPENINDIRECT = 0x02FA, META_CREATEFONTINDIRECT = 0x02FB,
  META_CREATEBRUSHINDIRECT = 0x02FC, META_POLYGON = 0x0324, META_POLYLINE = 0x0325,
  META_SCALEWINDOWEXT = 0x0410, META_SCALEVIEWPORTEXT = 0x0412, META_ELLIPSE = 0x0418,
  META_RECTANGLE = 0x041B, META_SETPIXEL = 0x041F, META_POLYPOLYGON = 0x0538,
  META_ROUNDRECT = 0x061C, META_CREATEREGION = 0x06FF, META_ARC = 0x0817, META_PIE = 0x081A,
  META_CHORD = 0x0830, META_SETTEXTCHAREXTRA = 0x0108, META_INVERTREGION = 0x012A,
  META_PAINTREGION = 0x012B, META_SELECTCLIPREGION = 0x012C, META_SETTEXTALIGN = 0x012E,
  META_SETTEXTCOLOR = 0x0209, META_OFFSETCLIPRGN = 0x0220, META_FILLREGION = 0x0228,
  META_EXCLUDECLIPRECT = 0x0415, META_INTERSECTCLIPRECT = 0x0416, META_FRAMEREGION = 0x0429,
  META_TEXTOUT = 0x0521, META_PATBLT = 0x061D, META_EXTTEXTOUT = 0x0A32, META_BITBLT = 0x0922,
  META_STRETCHBLT = 0x0B23, META_DIBBITBLT = 0x0940, META_SELECTPALETTE = 0x0234, META_SETPALENTRIES = 0x0037,
  META_RESIZEPALETTE = 0x0139,
  META_DIBSTRETCHBLT = 0x0B41, META_SETDIBTODEV = 0x0D33, META_STRETCHDIB = 0x0F43,
};

enum : uint16_t { ETO_OPAQUE = 2, ETO_CLIPPED = 4 };
enum : uint32_t { BS_NULL = 1, BS_PATTERN = 3 };
constexpr uint16_t kDibPalColors = 1;

// One record: its function and its parameter words. The reversed order of
// the parameters is the file's: the last argument of the call comes first.
struct TRecord {
  uint16_t Function;
  TByteView Params;
  uint32_t Number;

  [[noreturn]] void Fail(const std::string& Reason) const {
    Params.Fail("record " + std::to_string(Number) + " (function " + std::to_string(Function) + ") " +
                Reason);
  }
  void Need(size_t Words) const {
    if (Params.Size() < Words * 2)
      Fail("has " + std::to_string(Params.Size() / 2) + " parameter words, fewer than " +
           std::to_string(Words));
  }
  double S(size_t Word) const { return Params.I16(Word * 2); }
  uint16_t W(size_t Word) const { return Params.U16(Word * 2); }
  uint32_t Color(size_t Word) const { return Params.U32(Word * 2); }
  // Four words in the order bottom, right, top, left.
  TGdiBox Box(size_t Word) const { return {S(Word + 3), S(Word + 2), S(Word + 1), S(Word)}; }
  // Two words in the order y, x.
  TGdiPoint YX(size_t Word) const { return {S(Word + 1), S(Word)}; }
};

std::vector<TGdiPoint> Points(const TRecord& R, size_t Word, uint64_t Count) {
  if (Word * 2 > R.Params.Size() || Count > (R.Params.Size() - Word * 2) / 4)
    R.Fail("declares " + std::to_string(Count) + " points, more than it holds");
  std::vector<TGdiPoint> points(static_cast<size_t>(Count));
  for (size_t i = 0; i < points.size(); ++i) points[i] = {R.S(Word + 2 * i), R.S(Word + 2 * i + 1)};
  return points;
}

// Walks the records from First to End, checking each record's size, and
// stops at the end-of-file record.
void ForEachRecord(const TByteView& File, size_t First, size_t End,
                   const std::function<void(const TRecord&)>& Visit) {
  size_t at = First;
  uint32_t number = 0;
  while (at < End) {
    ++number;
    if (End - at < 6) File.Fail("record " + std::to_string(number) + " is cut off");
    const uint64_t size = uint64_t(File.U32(at)) * 2;
    const uint16_t function = File.U16(at + 4);
    // A size below the record's own fields would never move on.
    if (size < 6) File.Fail("record " + std::to_string(number) + " claims a size of " + std::to_string(size));
    if (size > End - at)
      File.Fail("record " + std::to_string(number) + " of " + std::to_string(size) +
                " bytes runs past the end of the file");
    if (function == META_EOF) return;
    Visit(TRecord{function, File.Sub(at + 6, size_t(size) - 6), number});
    at += size_t(size);
  }
}


uint32_t Rop(const TRecord& R, size_t Word) { return uint32_t(R.W(Word)) | uint32_t(R.W(Word + 1)) << 16; }

// A packed bitmap (header, colour table, pixels) from Word to the record's
// end; Usage tells whether its colour table holds colours or palette
// indices.
std::shared_ptr<const TGdiBitmap> PackedDib(const TRecord& R, size_t Word, uint16_t Usage = 0) {
  R.Need(Word);
  return ReadEmbeddedBitmap([&] {
    const TByteView dib = R.Params.Sub(Word * 2, R.Params.Size() - Word * 2);
    const bool indices = Usage == kDibPalColors;
    const size_t header = PackedDibHeaderSize(dib, indices);
    return DecodeDib(dib.Sub(0, header), dib.Sub(header, dib.Size() - header), indices);
  });
}

// A device-dependent bitmap (BITMAP16) from Word to the record's end: its
// width, height, bytes a row, planes and bits a pixel, then the rows top
// row first. A monochrome one is drawn in the text and background colours;
// 24 and 32 bits are blue, green and red bytes. Other depths hold colours
// of a device's palette, which a metafile does not carry.
std::shared_ptr<const TGdiBitmap> DeviceBitmap(const TRecord& R, size_t Word) {
  R.Need(Word + 5);
  return ReadEmbeddedBitmap([&] {
    const int32_t width = R.S(Word + 1), height = R.S(Word + 2), rowBytes = R.S(Word + 3);
    const uint8_t planes = R.Params.U8(Word * 2 + 8), bits = R.Params.U8(Word * 2 + 9);
    if (width <= 0 || height <= 0 || uint64_t(width) * uint64_t(height) > kMaxEmbeddedPixels)
      R.Fail("holds a device bitmap of " + std::to_string(width) + " x " + std::to_string(height) + " pixels");
    if (planes != 1 || (bits != 1 && bits != 24 && bits != 32))
      R.Fail("holds a device bitmap of " + std::to_string(planes) + " planes of " + std::to_string(bits) +
             " bits, whose colours belong to the device that wrote it");
    if (rowBytes <= 0 || uint64_t(rowBytes) * 8 < uint64_t(width) * bits)
      R.Fail("holds a device bitmap whose rows of " + std::to_string(rowBytes) + " bytes are too short");
    const TByteView rows = R.Params.Sub((Word + 5) * 2, R.Params.Size() - (Word + 5) * 2);
    if (uint64_t(rowBytes) * uint64_t(height) > rows.Size()) R.Fail("holds a device bitmap past its end");
    auto bitmap = std::make_shared<TGdiBitmap>();
    bitmap->Width = width;
    bitmap->Height = height;
    bitmap->BottomUp = false;
    bitmap->Pixels.resize(size_t(width) * size_t(height));
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) {
        const size_t at = size_t(y) * size_t(rowBytes);
        uint32_t& p = bitmap->Pixels[size_t(y) * size_t(width) + size_t(x)];
        if (bits == 1) {
          p = (rows.U8(at + size_t(x) / 8) >> (7 - x % 8) & 1) ? 0xFFFFFFFFu : 0xFF000000u;
        } else {
          const size_t px = at + size_t(x) * (bits / 8);
          p = 0xFF000000u | uint32_t(rows.U8(px + 2)) << 16 | uint32_t(rows.U8(px + 1)) << 8 | rows.U8(px);
        }
      }
    if (bits == 1) {
      bitmap->Mono = true;
      bitmap->MonoZero = 0xFF000000u;
      bitmap->ColoursFromText = true;
    }
    return std::shared_ptr<const TGdiBitmap>(std::move(bitmap));
  });
}

// A palette object: its first entry's number, the count, then the entries,
// as many as the record holds.
TGdiPalette PaletteObject(const TRecord& R, uint16_t& Start) {
  R.Need(2);
  Start = R.W(0);
  TGdiPalette palette;
  const size_t held = (R.Params.Size() - 4) / 4;
  palette.Entries.resize(std::min<size_t>(R.W(1), held));
  for (size_t i = 0; i < palette.Entries.size(); ++i) palette.Entries[i] = R.Params.U32(4 + 4 * i);
  return palette;
}

// Narrow characters from byte At, Count of them.
std::u16string Chars(const TRecord& R, size_t At, size_t Count) {
  if (At > R.Params.Size() || Count > R.Params.Size() - At)
    R.Fail("declares " + std::to_string(Count) + " characters, more than it holds");
  std::u16string chars(Count, u'\0');
  for (size_t i = 0; i < Count; ++i) chars[i] = char16_t(R.Params.U8(At + i));
  return chars;
}

TGdiFont Font(const TRecord& R) {
  R.Need(9);
  TGdiFont font;
  font.Height = R.S(0);
  font.Width = R.S(1);
  font.Escapement = R.S(2);
  font.Weight = R.S(4);
  font.Italic = R.Params.U8(10) != 0;
  font.Underline = R.Params.U8(11) != 0;
  font.StrikeOut = R.Params.U8(12) != 0;
  font.CharSet = R.Params.U8(13);
  font.Quality = R.Params.Size() > 16 ? R.Params.U8(16) : 0;
  font.PitchAndFamily = R.Params.Size() > 17 ? R.Params.U8(17) : 0;
  // The face name ends at its first 0 byte or at the record's end.
  for (size_t at = 18; at < R.Params.Size() && at < 50 && R.Params.U8(at) != 0; ++at)
    font.Face.push_back(char16_t(R.Params.U8(at)));
  return font;
}

// A region object: a header of 11 words, then scans of a top, a bottom and
// pairs of left and right.
TGdiRegion Region(const TRecord& R) {
  R.Need(11);
  const size_t scans = R.W(5);
  TGdiRegion region;
  size_t word = 11;
  for (size_t i = 0; i < scans; ++i) {
    R.Need(word + 3);
    const size_t count = R.W(word);
    const double top = R.S(word + 1), bottom = R.S(word + 2);
    R.Need(word + 3 + count + 1);
    for (size_t j = 0; j + 1 < count; j += 2)
      region.Rects.push_back({R.S(word + 3 + j), top, R.S(word + 4 + j), bottom});
    word += 3 + count + 1;
  }
  return region;
}

TGdiText ExtText(const TRecord& R) {
  R.Need(4);
  TGdiText text;
  text.Wide = false;
  text.Reference = R.YX(0);
  const size_t count = R.W(2);
  text.Options = R.W(3);
  size_t at = 8;
  if (text.Options & (ETO_OPAQUE | ETO_CLIPPED)) {
    R.Need(8);
    text.Rect = {R.S(4), R.S(5), R.S(6), R.S(7)};
    at = 16;
  }
  text.Chars = Chars(R, at, count);
  at += count + (count & 1);
  // Writers leave the advances out; when present there is one per character.
  if (at < R.Params.Size() && (R.Params.Size() - at) / 2 >= count) {
    text.Dx.resize(count);
    for (size_t i = 0; i < count; ++i) text.Dx[i] = R.Params.I16(at + 2 * i);
  }
  return text;
}

void PlayBlit(const TRecord& R, TGdiSink& Sink) {
  TGdiBlit blit;
  // The forms without a bitmap have (function >> 8) parameter words: the
  // operation then works on the brush and the destination alone.
  const bool hasBitmap = R.Params.Size() / 2 != size_t(R.Function >> 8);
  switch (R.Function) {
    case META_PATBLT: {
      R.Need(6);
      blit.Rop = Rop(R, 0);
      const TGdiPoint at = R.YX(4);
      blit.Dest = {at.X, at.Y, at.X + R.S(3), at.Y + R.S(2)};
      break;
    }
    // The older forms carry a device bitmap where the newer carry a
    // device-independent one; their fields are the same.
    case META_BITBLT:
    case META_DIBBITBLT: {
      blit.Rop = Rop(R, 0);
      R.Need(hasBitmap ? 8 : 9);
      const size_t d = hasBitmap ? 4 : 5;
      const double w = R.S(d + 1), h = R.S(d);
      const TGdiPoint dest = R.YX(d + 2), source = R.YX(2);
      blit.Dest = {dest.X, dest.Y, dest.X + w, dest.Y + h};
      blit.Source = {source.X, source.Y, source.X + w, source.Y + h};
      if (hasBitmap) blit.Bitmap = R.Function == META_BITBLT ? DeviceBitmap(R, 8) : PackedDib(R, 8);
      break;
    }
    case META_STRETCHBLT:
    case META_DIBSTRETCHBLT: {
      blit.Rop = Rop(R, 0);
      R.Need(hasBitmap ? 10 : 11);
      const size_t d = hasBitmap ? 6 : 7;
      const TGdiPoint dest = R.YX(d + 2), source = R.YX(4);
      blit.Dest = {dest.X, dest.Y, dest.X + R.S(d + 1), dest.Y + R.S(d)};
      blit.Source = {source.X, source.Y, source.X + R.S(3), source.Y + R.S(2)};
      if (hasBitmap) blit.Bitmap = R.Function == META_STRETCHBLT ? DeviceBitmap(R, 10) : PackedDib(R, 10);
      break;
    }
    case META_STRETCHDIB: {
      R.Need(11);
      blit.Rop = Rop(R, 0);
      const TGdiPoint dest = R.YX(9), source = R.YX(5);
      blit.Dest = {dest.X, dest.Y, dest.X + R.S(8), dest.Y + R.S(7)};
      blit.Source = {source.X, source.Y, source.X + R.S(4), source.Y + R.S(3)};
      blit.Bitmap = PackedDib(R, 11, R.W(2));
      if (blit.Bitmap == nullptr) return;
      blit.FromBottom = blit.Bitmap->BottomUp;
      break;
    }
    case META_SETDIBTODEV: {
      R.Need(9);
      const TGdiPoint dest = R.YX(7), source = R.YX(3);
      const double w = R.S(6), h = R.S(5);
      blit.Dest = {dest.X, dest.Y, dest.X + w, dest.Y + h};
      blit.Source = {source.X, source.Y, source.X + w, source.Y + h};
      blit.Bitmap = PackedDib(R, 9, R.W(0));
      if (blit.Bitmap == nullptr) return;
      blit.FromBottom = blit.Bitmap->BottomUp;
      break;
    }
  }
  Sink.Blit(blit);
}

void PlayRecord(const TRecord& R, TGdiSink& Sink) {
  switch (R.Function) {
    case META_SAVEDC: Sink.SaveDC(); break;
    case META_RESTOREDC: R.Need(1); Sink.RestoreDC(int32_t(R.S(0))); break;
    case META_SETBKMODE: R.Need(1); Sink.SetBkMode(R.W(0)); break;
    case META_SETROP2: R.Need(1); Sink.SetRop2(R.W(0)); break;
    case META_SETMAPMODE: R.Need(1); Sink.SetMapMode(R.W(0)); break;
    case META_SETPOLYFILLMODE: R.Need(1); Sink.SetPolyFillMode(R.W(0)); break;
    case META_SETBKCOLOR: R.Need(2); Sink.SetBkColor(R.Color(0)); break;
    case META_SELECTOBJECT: R.Need(1); Sink.SelectObject(R.W(0)); break;
    case META_DELETEOBJECT: R.Need(1); Sink.DeleteObject(R.W(0)); break;
    case META_CREATEPENINDIRECT:
      R.Need(5);
      Sink.CreatePen(-1, TGdiPen{R.W(0), R.S(1), R.Color(3)});
      break;
    case META_CREATEBRUSHINDIRECT:
      R.Need(4);
      Sink.CreateBrush(-1, TGdiBrush{R.W(0), R.Color(1), R.W(3), nullptr});
      break;
    case META_CREATEPALETTE: {
      uint16_t start = 0;
      Sink.CreatePalette(-1, PaletteObject(R, start));
      break;
    }
    case META_SELECTPALETTE: R.Need(1); Sink.SelectPalette(R.W(0)); break;
    case META_SETPALENTRIES: {
      uint16_t start = 0;
      const TGdiPalette entries = PaletteObject(R, start);
      Sink.SetPaletteEntries(-1, start, entries.Entries);
      break;
    }
    case META_RESIZEPALETTE: R.Need(1); Sink.ResizePalette(-1, R.W(0)); break;
    case META_CREATEPATTERNBRUSH: Sink.CreateOther(-1); break;
    case META_CREATEFONTINDIRECT: Sink.CreateFont(-1, Font(R)); break;
    case META_CREATEREGION: Sink.CreateRegion(-1, Region(R)); break;
    case META_DIBCREATEPATTERNBRUSH: {
      R.Need(2);
      const uint16_t style = R.W(0);
      // BS_PATTERN stands for a pattern brush of a device bitmap; its
      // colour table is of colours whatever the usage says, and a
      // monochrome one takes the text and background colours, as device
      // bitmaps of one bit do.
      TGdiBrush brush{BS_PATTERN, 0, 0, nullptr};
      try {
        brush.Pattern = PackedDib(R, 2, style == BS_PATTERN ? 0 : R.W(1));
      } catch (const EBadEmbeddedBitmap&) {
        // The brush's slot is taken all the same, so that the objects
        // after it keep theirs.
        Sink.CreateOther(-1);
        throw;
      }
      if (brush.Pattern == nullptr) {
        brush.Style = BS_NULL;
      } else if (style == BS_PATTERN && brush.Pattern->Mono) {
        auto mono = std::make_shared<TGdiBitmap>(*brush.Pattern);
        mono->ColoursFromText = true;
        brush.Pattern = std::move(mono);
      }
      Sink.CreateBrush(-1, brush);
      break;
    }
    case META_SETTEXTCOLOR: R.Need(2); Sink.SetTextColor(R.Color(0)); break;
    case META_SETTEXTALIGN: R.Need(1); Sink.SetTextAlign(R.W(0)); break;
    case META_SETTEXTCHAREXTRA: R.Need(1); Sink.SetTextCharacterExtra(R.S(0)); break;
    case META_TEXTOUT: {
      R.Need(1);
      const size_t count = R.W(0);
      TGdiText text;
      text.Wide = false;
      text.Chars = Chars(R, 2, count);
      const size_t after = 1 + (count + 1) / 2;
      R.Need(after + 2);
      text.Reference = R.YX(after);
      Sink.TextOut(text);
      break;
    }
    case META_EXTTEXTOUT: Sink.TextOut(ExtText(R)); break;
    case META_INTERSECTCLIPRECT: R.Need(4); Sink.IntersectClipRect(R.Box(0)); break;
    case META_EXCLUDECLIPRECT: R.Need(4); Sink.ExcludeClipRect(R.Box(0)); break;
    case META_OFFSETCLIPRGN: R.Need(2); Sink.OffsetClip(R.S(1), R.S(0)); break;
    case META_SELECTCLIPREGION: R.Need(1); Sink.SelectClipRegionObject(R.W(0)); break;
    case META_FILLREGION: R.Need(2); Sink.DrawRegionObject(rpFill, R.W(0), R.W(1), 0, 0); break;
    case META_FRAMEREGION: R.Need(4); Sink.DrawRegionObject(rpFrame, R.W(0), R.W(1), R.S(3), R.S(2)); break;
    case META_PAINTREGION: R.Need(1); Sink.DrawRegionObject(rpPaint, R.W(0), -1, 0, 0); break;
    case META_INVERTREGION: R.Need(1); Sink.DrawRegionObject(rpInvert, R.W(0), -1, 0, 0); break;
    case META_PATBLT: case META_BITBLT: case META_STRETCHBLT: case META_DIBBITBLT: case META_DIBSTRETCHBLT:
    case META_STRETCHDIB: case META_SETDIBTODEV:
      PlayBlit(R, Sink);
      break;
    case META_SETWINDOWORG: R.Need(2); Sink.SetWindowOrg(R.S(1), R.S(0)); break;
    case META_SETWINDOWEXT: R.Need(2); Sink.SetWindowExt(R.S(1), R.S(0)); break;
    case META_SETVIEWPORTORG: R.Need(2); Sink.SetViewportOrg(R.S(1), R.S(0)); break;
    case META_SETVIEWPORTEXT: R.Need(2); Sink.SetViewportExt(R.S(1), R.S(0)); break;
    case META_OFFSETWINDOWORG: R.Need(2); Sink.OffsetWindowOrg(R.S(1), R.S(0)); break;
    case META_OFFSETVIEWPORTORG: R.Need(2); Sink.OffsetViewportOrg(R.S(1), R.S(0)); break;
    case META_SCALEWINDOWEXT: R.Need(4); Sink.ScaleWindowExt(R.S(3), R.S(2), R.S(1), R.S(0)); break;
    case META_SCALEVIEWPORTEXT: R.Need(4); Sink.ScaleViewportExt(R.S(3), R.S(2), R.S(1), R.S(0)); break;
    case META_MOVETO: R.Need(2); Sink.MoveTo(R.YX(0)); break;
    case META_LINETO: R.Need(2); Sink.LineTo(R.YX(0)); break;
    case META_SETPIXEL: R.Need(4); Sink.SetPixel(R.YX(2), R.Color(0)); break;
    case META_RECTANGLE: R.Need(4); Sink.Rectangle(R.Box(0)); break;
    case META_ELLIPSE: R.Need(4); Sink.Ellipse(R.Box(0)); break;
    case META_ROUNDRECT: R.Need(6); Sink.RoundRect(R.Box(2), R.S(1), R.S(0)); break;
    case META_ARC: case META_PIE: case META_CHORD:
      R.Need(8);
      Sink.Arc(R.Function == META_ARC ? akArc : R.Function == META_PIE ? akPie : akChord, R.Box(4),
               R.YX(2), R.YX(0));
      break;
    case META_POLYGON:
    case META_POLYLINE: {
      R.Need(1);
      const std::vector<TGdiPoint> points = Points(R, 1, R.W(0));
      if (R.Function == META_POLYGON)
        Sink.Polygon(points);
      else
        Sink.Polyline(points, false);
      break;
    }
    case META_POLYPOLYGON: {
      R.Need(1);
      const size_t polygons = R.W(0);
      R.Need(1 + polygons);
      std::vector<uint32_t> counts(polygons);
      uint64_t total = 0;
      for (size_t i = 0; i < polygons; ++i) total += counts[i] = R.W(1 + i);
      Sink.PolyPolygon(Points(R, 1 + polygons, total), counts);
      break;
    }
    // Palettes, escapes, device-bitmap records and the remaining state
    // records are not drawn; their records are skipped.
    default: break;
  }
}

// Plays R, or skips it when its embedded bitmap cannot be read.
void PlaySkipping(const TRecord& R, TGdiSink& Sink) {
  try {
    PlayRecord(R, Sink);
  } catch (const EBadEmbeddedBitmap&) {
    Sink.RecordSkipped(std::current_exception());
  }
}

// The position after the end-of-file record when the records from First on
// are whole and end in one, else 0.
size_t EndOfRecords(const TByteView& File, size_t First) {
  size_t at = First;
  while (File.Has(at, 6)) {
    const uint64_t size = uint64_t(File.U32(at)) * 2;
    if (size < 6 || size > File.Size() - at) return 0;
    at += size_t(size);
    if (File.U16(at - size_t(size) + 4) == META_EOF) return at;
  }
  return 0;
}

// The box around what a file draws, in device units of a window whose
// origin and extent the file never sets to scale: each logical point moved
// by the window and viewport origins.
class TBoundsSink : public TGdiSink {
public:
  bool Empty() const { return !any_ || box_.Right <= box_.Left || box_.Bottom <= box_.Top; }
  const TGdiBox& Box() const { return box_; }

  void CreateFont(int64_t, const TGdiFont& Font) override { fontHeight_ = std::abs(Font.Height); }
  void SetWindowOrg(double X, double Y) override { window_ = {X, Y}; }
  void SetViewportOrg(double X, double Y) override { viewport_ = {X, Y}; }
  void OffsetWindowOrg(double X, double Y) override { window_ = {window_.X + X, window_.Y + Y}; }
  void OffsetViewportOrg(double X, double Y) override { viewport_ = {viewport_.X + X, viewport_.Y + Y}; }
  void MoveTo(const TGdiPoint& P) override { position_ = P; }
  void LineTo(const TGdiPoint& P) override {
    Add(position_);
    Add(P);
    position_ = P;
  }
  void SetPixel(const TGdiPoint& P, uint32_t) override {
    Add(P);
    Add(TGdiPoint{P.X + 1, P.Y + 1});
  }
  void Rectangle(const TGdiBox& B) override { Add(B); }
  void RoundRect(const TGdiBox& B, double, double) override { Add(B); }
  void Ellipse(const TGdiBox& B) override { Add(B); }
  void Arc(TGdiArcKind, const TGdiBox& B, const TGdiPoint&, const TGdiPoint&) override { Add(B); }
  void Polygon(const std::vector<TGdiPoint>& Points) override { Add(Points); }
  void Polyline(const std::vector<TGdiPoint>& Points, bool) override { Add(Points); }
  void PolyPolygon(const std::vector<TGdiPoint>& Points, const std::vector<uint32_t>&) override { Add(Points); }
  // Text reaches about as far as its characters at the font's height.
  void TextOut(const TGdiText& Text) override {
    const double h = fontHeight_ > 0 ? fontHeight_ : 12;
    Add({Text.Reference.X, Text.Reference.Y, Text.Reference.X + h * 0.6 * double(Text.Chars.size()),
         Text.Reference.Y + h});
  }
  void Blit(const TGdiBlit& B) override { Add(B.Dest); }

private:
  void Add(const TGdiPoint& P) {
    const double x = P.X - window_.X + viewport_.X, y = P.Y - window_.Y + viewport_.Y;
    if (!any_) box_ = {x, y, x, y};
    box_ = {std::min(box_.Left, x), std::min(box_.Top, y), std::max(box_.Right, x), std::max(box_.Bottom, y)};
    any_ = true;
  }
  void Add(const TGdiBox& B) {
    Add(TGdiPoint{B.Left, B.Top});
    Add(TGdiPoint{B.Right, B.Bottom});
  }
  void Add(const std::vector<TGdiPoint>& Points) {
    for (const TGdiPoint& p : Points) Add(p);
  }

  bool any_ = false;
  TGdiBox box_;
  TGdiPoint window_, viewport_, position_;
  double fontHeight_ = 0;
};

size_t HeaderStart(const TByteView& File) { return IsPlaceableWmf(File) ? kPlaceableSize : 0; }

}  // namespace

bool IsPlaceableWmf(const TByteView& File) { return File.Has(0, 4) && File.U32(0) == kPlaceableKey; }

TMetafileHeader ReadWmfHeader(const TByteView& File) {
  const size_t start = HeaderStart(File);
  if (!File.Has(start, kHeaderSize)) File.Fail("the file is too short for a metafile header");
  const uint16_t type = File.U16(start), headerWords = File.U16(start + 2);
  if ((type != 1 && type != 2) || headerWords != kHeaderSize / 2)
    File.Fail("the file is neither an enhanced nor a Windows metafile");
  const uint64_t bytes = uint64_t(File.U32(start + 6)) * 2;

  TMetafileHeader h;
  h.Enhanced = false;
  h.WindowOnFrame = true;
  h.Handles = File.U16(start + 10);
  h.FirstRecord = start + kHeaderSize;
  if (bytes >= kHeaderSize && bytes <= File.Size() - start) {
    h.End = start + size_t(bytes);
  } else if (const size_t end = EndOfRecords(File, h.FirstRecord); end != 0) {
    // Writers count the placeable header in, or round the size up: records
    // that are whole and end in the end-of-file record are the file.
    h.End = end;
  } else {
    File.Fail("the header claims " + std::to_string(bytes) + " bytes but the file has " +
              std::to_string(File.Size() - start) + " after it starts");
  }

  double unitsPerInch = 96;
  TGdiBox box;
  if (start != 0) {
    box = {double(File.I16(6)), double(File.I16(8)), double(File.I16(10)), double(File.I16(12))};
    unitsPerInch = File.U16(14);
    if (unitsPerInch == 0) File.Fail("its placeable header gives 0 units per inch");
  } else {
    // Without a placeable header the window the file sets first is the
    // picture, taken at 96 units per inch.
    bool hasExtent = false, hasOrigin = false;
    ForEachRecord(File, h.FirstRecord, h.End, [&](const TRecord& R) {
      if (R.Function == META_SETWINDOWEXT && !hasExtent && R.Params.Size() >= 4) {
        box.Right = R.S(1);
        box.Bottom = R.S(0);
        hasExtent = true;
      } else if (R.Function == META_SETWINDOWORG && !hasOrigin && R.Params.Size() >= 4) {
        box.Left = R.S(1);
        box.Top = R.S(0);
        hasOrigin = true;
      }
    });
    if (hasExtent) {
      box.Right += box.Left;
      box.Bottom += box.Top;
    } else {
      // Nor a window: the picture is what the file draws, one unit a pixel.
      TBoundsSink bounds;
      ForEachRecord(File, h.FirstRecord, h.End, [&](const TRecord& R) { PlaySkipping(R, bounds); });
      if (bounds.Empty())
        File.Fail("it has no placeable header, sets no window extent and draws nothing, so it has no size");
      box = bounds.Box();
      h.WindowOnFrame = false;
    }
  }
  // The window starts on the box as given, so a box with y going up draws
  // upright; the frame is the same area with its sides in order.
  h.Frame = {std::min(box.Left, box.Right), std::min(box.Top, box.Bottom),
             std::max(box.Left, box.Right), std::max(box.Top, box.Bottom)};
  h.WindowBox = box;
  h.DevicePerInchX = h.DevicePerInchY = unitsPerInch;
  const double width = std::round((h.Frame.Right - h.Frame.Left) * 96 / unitsPerInch);
  const double height = std::round((h.Frame.Bottom - h.Frame.Top) * 96 / unitsPerInch);
  if (width > kMaxMetafileSide || height > kMaxMetafileSide || width * height > double(kMaxMetafilePixels))
    File.Fail("a picture of " + std::to_string(int64_t(width)) + " x " + std::to_string(int64_t(height)) +
              " pixels is too large");
  h.Width = int32_t(width);
  h.Height = int32_t(height);
  return h;
}

void PlayWmf(const TByteView& File, const TMetafileHeader& Header, TGdiSink& Sink) {
  ForEachRecord(File, Header.FirstRecord, Header.End, [&](const TRecord& R) { PlaySkipping(R, Sink); });
}
