/*
 * Tests TBitmap32's conversions: reading picture files chosen by extension, writing them as 32-bit
 * BMP, Assign from platform bitmaps, pictures and graphics, AssignTo pictures and platform
 * bitmaps, its canvas, the pixel block it streams and its filer property, and SameContent. Many
 * tests install a ChangeCounter after their setup, so only the notifications of the call under
 * test are counted. The three graphic classes steer Assign down different paths: a graphic that
 * paints only what it covers, one that blends and inverts single pixels, and one that throws while
 * drawing. Failure tests snapshot the pixels first and check that size, pixels and notification
 * count are unchanged afterwards.
 */
#include "base/exceptions.h"
#include "base/persistent.h"
#include "pictures/bitmap.h"
#include "pictures/canvas.h"
#include "pictures/graphic_errors.h"
#include "pictures/picture.h"
#include "pictures/picture_formats.h"
#include "raster/bitmap/bitmap32.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <jerror.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Pixel i gets 0x01020304 * (i + 1), so pixel 0 is 0x01020304 and pixel 1 is 0x02040608.
// Neighbouring pixels differ in all four bytes, alpha included, and a wrong pixel order or dropped
// byte shows up in comparisons.
void FillPattern(TBitmap32& B) {
  for (int32_t i = 0; i < B.Width() * B.Height(); ++i) B.PixelData()[i] = 0x01020304u * uint32_t(i + 1);
}

// An empty bitmap gives an empty vector before PixelData is touched, so two empty bitmaps compare
// equal without any storage.
std::vector<TColor32> PixelsOf(const TBitmap32& B) {
  if (B.IsEmpty()) return {};
  return {B.PixelData(), B.PixelData() + size_t(B.Width()) * size_t(B.Height())};
}

// Returns true for an empty bitmap, because the loop has nothing to check.
bool AllAlphaIs(const TBitmap32& B, uint32_t Alpha) {
  for (TColor32 p : PixelsOf(B))
    if (p >> 24 != Alpha) return false;
  return true;
}

// Replaces any earlier OnChange handler with one that captures this, so the counter must stay
// alive while the bitmap can report changes. Changes made before it is constructed are not
// counted.
struct ChangeCounter {
  int Changes = 0;
  explicit ChangeCounter(TBitmap32& B) {
    B.OnChange = [this](TObject*) { ++Changes; };
  }
};

// A graphic that paints only a filled circle and leaves the rest alone, the
// way icons and metafiles draw.
class CircleGraphic : public TGraphic {
public:
  // A fixed 9 x 9 size; Assign takes the bitmap's size from these methods.
  int32_t Width() const override { return 9; }
  int32_t Height() const override { return 9; }
  // True makes a picture holding this graphic take the coverage path that
  // PictureOfAnIconOrMetafile tests, rather than being drawn opaque.
  bool PaintsOnlyWhatItCovers() const override { return true; }
  void Draw(TCanvas& Canvas, const TRect& Rect) override {
    Canvas.BrushColor = TColor(0x3060C0);  // blue C0, green 60, red 30
    // The pen matches the brush, so outline and fill share one colour and each covered pixel is
    // the same value.
    Canvas.PenColor = Canvas.BrushColor;
    Canvas.Ellipse(Rect);
  }
  // The graphic has no stream form; the tests only draw it.
  void LoadFromStream(TStream&) override {}
  void SaveToStream(TStream&) override {}
};

// One row of three pixels drawn as smoothed text draws its edges: the first
// covered whole, the second a quarter, by the colour blended over what lies
// there; the third inverts what lies there, as a drawing that XORs does.
class PartialCoverageGraphic : public TGraphic {
public:
  int32_t Width() const override { return 3; }
  int32_t Height() const override { return 1; }
  bool PaintsOnlyWhatItCovers() const override { return true; }
  void Draw(TCanvas& Canvas, const TRect&) override {
    // Writes the canvas's pixel row directly, so the result depends on what each background pass
    // left there.
    uint32_t* row = Canvas.Handle().Bits;
    // Blends per channel, rounding to nearest, and always writes alpha FF. With colour byte 0x80
    // at alpha 64: over 0xFF, (0x80 * 64 + 0xFF * 191 + 127) / 255 gives 223; over 0, (8192 + 127)
    // / 255 gives 32. The two passes differ by 191 of 255, which leaves a coverage near 64.
    const auto blend = [](uint32_t Under, uint32_t Colour, uint32_t Alpha) {
      uint32_t out = 0xFF000000u;
      for (int shift : {0, 8, 16}) {
        const uint32_t u = (Under >> shift) & 0xFF, c = (Colour >> shift) & 0xFF;
        out |= ((c * Alpha + u * (255 - Alpha) + 127) / 255) << shift;
      }
      return out;
    };
    row[0] = blend(row[0], 0x00204080u, 255);
    row[1] = blend(row[1], 0x00204080u, 64);
    // Inverting gives results over two backgrounds that no single coverage and colour can explain,
    // so the test expects this pixel to come out fully transparent black.
    row[2] ^= 0x00FFFFFFu;
  }
  void LoadFromStream(TStream&) override {}
  void SaveToStream(TStream&) override {}
};

// Keeps the 9 x 9 size of CircleGraphic. Returning false sends it down the opaque drawing path,
// and the throw checks what Assign leaves behind when drawing fails partway.
class FailingGraphic : public CircleGraphic {
public:
  bool PaintsOnlyWhatItCovers() const override { return false; }
  void Draw(TCanvas&, const TRect&) override { throw Exception("drawing failed"); }
};

// The Sample callback's value wraps through uint8_t, so it stays within a byte at any position.
TEST(ReadPictureFile, JpegGivesItsOwnSizeOpaqueWithOneNotification) {
  ScratchFolder folder;
  const auto file = folder.Write("photo.jpg", EncodeJpeg({.Width = 300, .Height = 200, .Sample = [](int X, int Y, int C) {
                                                             return uint8_t(X + Y * C);
                                                           }}));
  TBitmap32 b;
  // Pre-sized to 17 x 5 so the test shows that the file's size replaces it. The single change
  // counted covers both the resize and the pixel fill.
  b.SetDimensions(17, 5);
  ChangeCounter counter(b);
  b.ReadPictureFile(file);
  EXPECT_EQ(b.Width(), 300);
  EXPECT_EQ(b.Height(), 200);
  EXPECT_TRUE(AllAlphaIs(b, 255));
  EXPECT_EQ(counter.Changes, 1);
}

TEST(ReadPictureFile, BmpAlphaFollowsTheBitsPerPixel) {
  ScratchFolder folder;
  // PadRows pads the 6-byte row of the 24-bit file to 4-byte alignment. The bytes are stored blue
  // first, so 1, 2, 3 read as 0x030201.
  const auto rgb24 = folder.Write("a.bmp", BuildBmp({.Width = 2, .Height = 1, .Bits = 24, .Pixels = PadRows({{1, 2, 3, 4, 5, 6}})}));
  const auto rgb32 = folder.Write("b.bmp", BuildBmp({.Width = 2, .Height = 1, .Bits = 32, .Pixels = {1, 2, 3, 0, 4, 5, 6, 0}}));
  TBitmap32 b;
  b.ReadPictureFile(rgb24);
  EXPECT_EQ(PixelsOf(b), (std::vector<TColor32>{0xFF030201, 0xFF060504}));
  b.ReadPictureFile(rgb32);
  // The 32-bit file's fourth byte, 0 here, is kept as alpha instead of being forced opaque.
  EXPECT_EQ(PixelsOf(b), (std::vector<TColor32>{0x00030201, 0x00060504}));
}

TEST(ReadPictureFile, FailuresLeaveTheBitmapAlone) {
  ScratchFolder folder;
  // Three ways to fail: an extension the loader does not know, a file that does not exist, and
  // text named as a JPEG.
  const std::string files[] = {folder.Write("picture.tga", {0, 0, 2, 0}), folder.Path("missing.jpg"),
                               folder.Write("text.jpg", {'h', 'e', 'l', 'l', 'o'})};
  for (const auto& file : files) {
    SCOPED_TRACE(file);
    TBitmap32 b;
    b.SetDimensions(3, 2);
    FillPattern(b);
    const auto before = PixelsOf(b);
    ChangeCounter counter(b);
    EXPECT_THROW(b.ReadPictureFile(file), Exception);
    EXPECT_EQ(b.Width(), 3);
    EXPECT_EQ(PixelsOf(b), before);
    EXPECT_EQ(counter.Changes, 0);
  }
}

TEST(ReadPictureFile, TgaFailsWithTheLoadersError) {
  ScratchFolder folder;
  TBitmap32 b;
  try {
    // The extension is matched without regard to case, and the message shows it in lower case:
    // ".TGA" is reported as ".tga".
    b.ReadPictureFile(folder.Write("texture.TGA", {0, 0, 2, 0}));
    FAIL() << "read";
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(e.Message(), "Unknown picture file extension (.tga)");
  }
}

TEST(ReadPictureFile, NonJpegContentNamedJpgRaisesTheDecoderNumber) {
  ScratchFolder folder;
  TBitmap32 b;
  try {
    // The bytes are a PNG signature, but the .jpg name picks the JPEG decoder, whose error code
    // JERR_NO_SOI appears in the message.
    b.ReadPictureFile(folder.Write("fake.jpg", {0x89, 'P', 'N', 'G', 13, 10, 26, 10}));
    FAIL() << "read";
  } catch (const EJPEG& e) {
    EXPECT_EQ(e.Message(), "JPEG-Fehler #" + std::to_string(JERR_NO_SOI) + ": Not a JPEG file: starts with 0x89 0x50");
  }
}

// A zero-byte file, for each extension the loader knows: an empty picture
// where the format allows one (a zero-byte ".jpg" among them), else the
// reader's error with the bitmap left alone.
TEST(ReadPictureFile, ZeroByteFilesByExtension) {
  struct Case {
    const char* Extension;
    // A null Error means the file must read as an empty bitmap.
    const char* Error;  // the start of the reader's message; null for an empty picture
  };
  const Case cases[] = {
      {"bmp", nullptr},  {"jpg", nullptr},  {"jpeg", nullptr},
      {"png", nullptr},  {"gif", nullptr},  {"webp", nullptr},
      {"tif", nullptr},  {"tiff", nullptr}, {"emf", "Metafile"},
      {"wmf", "Metafile"}, {"ico", "Icon"}, {"cur", "Icon"},
  };
  // Collects each extension with a case, so the loop at the end fails for any registered extension
  // that has none.
  std::set<std::string> covered;
  ScratchFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Extension);
    covered.insert(c.Extension);
    TBitmap32 b;
    b.SetDimensions(4, 4);
    const std::string file = folder.Write(std::string("empty.") + c.Extension, {});
    // An empty picture replaces the 4 x 4 size; the error cases below check that the size survives
    // instead.
    if (c.Error == nullptr) {
      b.ReadPictureFile(file);
      EXPECT_TRUE(b.IsEmpty());
      continue;
    }
    try {
      b.ReadPictureFile(file);
      ADD_FAILURE() << "read";
    } catch (const EInvalidGraphic& e) {
      EXPECT_EQ(e.Message().rfind(c.Error, 0), 0u) << e.Message();
    }
    EXPECT_EQ(b.Width(), 4);
  }
  // Adding a format without adding a case here makes this loop fail.
  for (const TPictureFormat& format : PictureFormats())
    for (const std::string& extension : format.Extensions)
      EXPECT_EQ(covered.count(extension), 1u) << extension << " has no case";
}

TEST(ReadPictureFile, ADecoderErrorWhileDrawingKeepsTheSizeWithZeroPixels) {
  // Without quantisation tables the header reads but the picture cannot be
  // decoded; such a file is made by dropping the tables' segment.
  auto bytes = EncodeJpeg({.Width = 16, .Height = 8, .Sample = [](int, int, int) { return uint8_t(9); }});
  // Walks the JPEG segments from offset 2, just past the start marker. Each segment is 0xFF, a
  // marker byte, then a big-endian length that counts itself but not the marker, so it spans 2 +
  // length bytes; a 67-byte length means 69 bytes. The guard at + 4 < size keeps the length bytes
  // inside the buffer.
  for (size_t at = 2; at + 4 < bytes.size();) {
    const size_t length = size_t(bytes[at + 2]) << 8 | bytes[at + 3];
    if (bytes[at + 1] == 0xDB) {
      // After the erase, at already points at the next segment, so it is not advanced.
      bytes.erase(bytes.begin() + at, bytes.begin() + at + 2 + length);
      continue;
    }
    // The scan stops at start-of-scan (0xDA), because the compressed data after it carries no
    // segment lengths to step over.
    if (bytes[at + 1] == 0xDA) break;
    at += 2 + length;
  }
  ScratchFolder folder;
  TBitmap32 b;
  ChangeCounter counter(b);
  try {
    b.ReadPictureFile(folder.Write("broken.jpg", bytes));
    FAIL() << "read";
  } catch (const EJPEG& e) {
    EXPECT_EQ(e.Message(),
              "JPEG-Fehler #" + std::to_string(JERR_NO_QUANT_TABLE) + ": Quantization table 0x00 was not defined");
  }
  // The header was read and the size set before decoding failed: the bitmap keeps 16 x 8 with
  // all-zero pixels and one notification.
  EXPECT_EQ(b.Width(), 16);
  EXPECT_EQ(b.Height(), 8);
  EXPECT_EQ(PixelsOf(b), std::vector<TColor32>(16 * 8, 0));
  EXPECT_EQ(counter.Changes, 1);
}

// A texture saved under a JPEG name holds bitmap data; reading it back
// must give the texture, not a decoder error.
TEST(WritePictureFile, WritesA32BitBmpWhateverTheNameAndReadsBackTheSame) {
  ScratchFolder folder;
  TBitmap32 b;
  b.SetDimensions(5, 3);
  FillPattern(b);
  // Pixel 0 becomes transparent white, so the round trip must carry a zero alpha byte and not
  // force pixels opaque.
  b.PixelData()[0] = 0x00FFFFFF;
  for (const char* name : {"combined.jpg", "combined.jpeg", "combined.bmp"}) {
    SCOPED_TRACE(name);
    const std::string file = folder.Path(name);
    b.WritePictureFile(file);
    const auto bytes = ReadFileBytes(file);
    // 54 bytes is the 14-byte file header plus the 40-byte info header.
    ASSERT_GT(bytes.size(), 54u);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    // Offset 28 is the bits-per-pixel field: 14 bytes of file header plus 14 into the info header.
    EXPECT_EQ(bytes[28], 32);
    // 54 + 5 * 3 * 4 is 114: no palette, and 5 pixels of 4 bytes already fill a 4-byte-aligned
    // row.
    EXPECT_EQ(bytes.size(), 54u + 5 * 3 * 4);
    TBitmap32 back;
    back.ReadPictureFile(file);
    EXPECT_EQ(back.Width(), 5);
    EXPECT_EQ(back.Height(), 3);
    EXPECT_EQ(PixelsOf(back), PixelsOf(b));
  }
}

TEST(WritePictureFile, ReplacesAnExistingFileAndReportsOneItCannotCreate) {
  ScratchFolder folder;
  const std::string file = folder.Write("out.bmp", std::vector<uint8_t>(1000, 7));
  TBitmap32 b;
  b.SetDimensions(1, 1);
  b.WritePictureFile(file);
  // A 1 x 1 bitmap gives 54 + 4 = 58 bytes, so the 1000 old bytes must be cut off and not merely
  // overwritten.
  EXPECT_EQ(ReadFileBytes(file).size(), 58u);
  // The parent folder does not exist, so the file cannot be created; the bitmap stays as it was.
  EXPECT_THROW(b.WritePictureFile(folder.Path("no/such/folder.bmp")), EFCreateError);
  EXPECT_EQ(b.Width(), 1);
}

TEST(Assign, PlatformBitmapWithTransparencyClearsTheKeyColoursAlpha) {
  TBitmap source;
  source.SetSize(3, 1);
  source.ScanLine(0)[0] = 0xFFFF0000;
  source.ScanLine(0)[1] = 0xFF00FF00;
  source.ScanLine(0)[2] = 0xFFFF0000;
  // The pixels are set while the source is still in its default format, then converted to 24 bits
  // before Assign reads them.
  source.SetPixelFormat(pf24bit);
  source.Transparent = true;
  source.SetTransparentColor(clRed);
  TBitmap32 b;
  b.Assign(&source);
  // Both red pixels match the transparent colour: they keep their RGB and get alpha 0, while green
  // stays opaque.
  EXPECT_EQ(PixelsOf(b), (std::vector<TColor32>{0x00FF0000, 0xFF00FF00, 0x00FF0000}));
}

TEST(Assign, PictureOfAnIconOrMetafileFindsItsCoverageOverTwoBackgrounds) {
  TPicture picture;
  picture.SetGraphic(std::make_unique<CircleGraphic>());
  TBitmap32 b;
  ChangeCounter counter(b);
  b.Assign(&picture);
  ASSERT_EQ(b.Width(), 9);
  // The centre pixel takes the drawn colour, opaque; the corner lies outside the circle and comes
  // out transparent white.
  EXPECT_EQ(*b.PixelAddress(4, 4), 0xFFC06030u);
  EXPECT_EQ(*b.PixelAddress(0, 0), 0x00FFFFFFu);
  // No partial alpha and no third colour may appear: each pixel is either fully covered or left
  // uncovered.
  for (TColor32 p : PixelsOf(b)) EXPECT_TRUE(p == 0xFFC06030u || p == 0x00FFFFFFu) << std::hex << p;
  EXPECT_EQ(counter.Changes, 1);
}

// A pixel covered in part gets that coverage as its alpha and the colour
// that, laid over white, looks as the white pass does.
TEST(Assign, PartlyCoveredPixelsOfAMetafileGetTheirCoverageAsAlpha) {
  TPicture picture;
  picture.SetGraphic(std::make_unique<PartialCoverageGraphic>());
  TBitmap32 b;
  b.Assign(&picture);
  ASSERT_EQ(b.Width(), 3);
  // Pixel 0 is covered fully, so it comes out opaque in the blend colour.
  EXPECT_EQ(PixelsOf(b)[0], 0xFF204080u);
  const TColor32 partial = PixelsOf(b)[1];
  // A tolerance of 1 on alpha and 3 on colour allows for rounding in both the graphic's blend and
  // the coverage recovered from the two passes.
  EXPECT_NEAR(int(partial >> 24), 64, 1);
  for (int shift : {0, 8, 16})
    EXPECT_NEAR(int((partial >> shift) & 0xFF), int((0x00204080u >> shift) & 0xFF), 3) << shift;
  EXPECT_EQ(PixelsOf(b)[2], 0x00000000u) << "passes that differ otherwise show the background";
}

TEST(Assign, OtherGraphicsAreDrawnAndMadeOpaque) {
  // Direct assignment draws opaque, even though this graphic reports that it paints only what it
  // covers; that path applies to pictures only.
  CircleGraphic circle;  // assigned directly, not through a picture
  TBitmap32 b;
  b.Assign(&circle);
  EXPECT_EQ(b.Width(), 9);
  EXPECT_TRUE(AllAlphaIs(b, 255));
  // Outside the circle nothing is drawn, so the pixel is fresh zeroed storage made opaque.
  EXPECT_EQ(*b.PixelAddress(0, 0), 0xFF000000u) << "the background stays what fresh storage holds";
}

TEST(Assign, AGraphicThatFailsToDrawLeavesTheSizeAndNotifies) {
  FailingGraphic failing;
  TBitmap32 b;
  ChangeCounter counter(b);
  // The exception passes through Assign to the caller.
  EXPECT_THROW(b.Assign(&failing), Exception);
  EXPECT_EQ(b.Width(), 9);
  // 81 zero pixels (9 * 9): the size is set before Draw throws, and the pixels are left zeroed.
  EXPECT_EQ(PixelsOf(b), std::vector<TColor32>(81, 0));
  EXPECT_EQ(counter.Changes, 1);
}

// A picture with no graphic empties the bitmap and drops its earlier 2 x 2 size.
TEST(Assign, EmptyPictureEmptiesTheBitmap) {
  TPicture picture;
  TBitmap32 b;
  b.SetDimensions(2, 2);
  b.Assign(&picture);
  EXPECT_TRUE(b.IsEmpty());
}

TEST(AssignTo, PictureAndPlatformBitmapGetEveryByte) {
  TBitmap32 b;
  b.SetDimensions(2, 2);
  FillPattern(b);
  TPicture picture;
  picture.Assign(&b);
  TBitmap* held = picture.Bitmap();
  // The picture holds the copy as a 32-bit platform bitmap, so no byte, alpha included, is lost.
  EXPECT_EQ(held->PixelFormat(), pf32bit);
  ASSERT_EQ(held->Width(), 2);
  EXPECT_EQ(std::vector<uint32_t>(held->Pixels(), held->Pixels() + 4), PixelsOf(b));

  // Into a fresh block, and into the block of one that has the size already.
  for (const int32_t side : {0, 2}) {
    TBitmap target;
    // The target starts at 8 bits so the test can see that both format and palette are replaced;
    // an empty palette shows the old one was dropped.
    target.SetPixelFormat(pf8bit);
    target.SetSize(side, side);
    target.Assign(&b);
    EXPECT_EQ(target.PixelFormat(), pf32bit) << side;
    EXPECT_TRUE(target.Palette().empty()) << side;
    EXPECT_EQ(std::vector<uint32_t>(target.Pixels(), target.Pixels() + 4), PixelsOf(b)) << side;
  }
}

TEST(AssignTo, AnUnknownKindRaisesTheConversionError) {
  // A persistent class that TBitmap32's AssignTo does not know, so the assignment ends in a
  // conversion error naming both classes.
  struct Other : TPersistent {
    const char* ClassName() const override { return "TOther"; }
  } other;
  TBitmap32 b;
  try {
    other.Assign(&b);
    FAIL() << "assigned";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Cannot assign a TBitmap32 to a TOther");
  }
}

TEST(Canvas, IsMadeOnceDrawsOnTheStorageAndFollowsASizeChange) {
  TBitmap32 b;
  b.SetDimensions(4, 4);
  // The canvas is created lazily: it is null until EnsureCanvas is called, and repeated calls
  // return the same one.
  EXPECT_EQ(b.SurfaceCanvas(), nullptr);
  TCanvas* canvas = b.EnsureCanvas();
  EXPECT_EQ(b.EnsureCanvas(), canvas);
  EXPECT_EQ(b.SurfaceCanvas(), canvas);
  EXPECT_EQ(&canvas->Font(), &b.TextFont()) << "the canvas sets text in the bitmap's font";
  ChangeCounter counter(b);
  canvas->BrushColor = clWhite;
  // Drawing through the canvas writes into the bitmap's own storage and sends exactly one
  // notification.
  canvas->FillRect({1, 1, 2, 2});
  EXPECT_EQ(*b.PixelAddress(1, 1), 0xFFFFFFFFu);
  EXPECT_EQ(counter.Changes, 1);
  // Resizing drops the canvas together with the storage, so the pointer held in canvas must not be
  // used after this line.
  b.SetDimensions(6, 6);
  EXPECT_EQ(b.SurfaceCanvas(), nullptr) << "dropped with the storage";
  TCanvas* fresh = b.EnsureCanvas();
  fresh->BrushColor = clWhite;
  fresh->FillRect({5, 5, 6, 6});
  EXPECT_EQ(*b.PixelAddress(5, 5), 0xFFFFFFFFu);
}

TEST(Streaming, WritesWidthHeightAndPixelsLittleEndian) {
  TBitmap32 b;
  b.SetDimensions(2, 1);
  b.PixelData()[0] = 0xFF010203;
  b.PixelData()[1] = 0x80040506;
  TMemoryStream stream;
  b.WritePixelData(stream);
  const std::vector<uint8_t> bytes(stream.Memory(), stream.Memory() + stream.Size());
  // Width and height are written as little-endian int32, then each pixel as four little-endian
  // bytes, so 0xFF010203 becomes 03 02 01 FF.
  EXPECT_EQ(bytes, (std::vector<uint8_t>{2, 0, 0, 0, 1, 0, 0, 0, 3, 2, 1, 0xFF, 6, 5, 4, 0x80}));

  TBitmap32 back;
  ChangeCounter counter(back);
  stream.SetPosition(0);
  back.ReadPixelData(stream);
  EXPECT_EQ(PixelsOf(back), PixelsOf(b));
  // Reading sends two notifications, one for the size change and one at the end.
  EXPECT_EQ(counter.Changes, 2) << "the size change, then the closing notification";
}

TEST(Streaming, NegativeSizesReadAsZeroAndNoPixelBytes) {
  TMemoryStream stream;
  // A width of -3 (0xFFFFFFFD) and a height of 4 give an area of 0, so the trailing 0xAA 0xBB are
  // never read.
  const uint8_t block[] = {0xFD, 0xFF, 0xFF, 0xFF, 4, 0, 0, 0, 0xAA, 0xBB};
  stream.WriteBuffer(block, sizeof block);
  stream.SetPosition(0);
  TBitmap32 b;
  b.ReadPixelData(stream);
  EXPECT_EQ(b.Width(), 0);
  EXPECT_EQ(b.Height(), 4);
  // Only the eight header bytes are consumed.
  EXPECT_EQ(stream.Position(), 8);
}

TEST(Streaming, AShortBlockFailsWithTheReadErrorAndStillNotifies) {
  TMemoryStream stream;
  // The header claims 2 x 2 pixels, which need 16 bytes, but only 4 follow.
  const uint8_t block[] = {2, 0, 0, 0, 2, 0, 0, 0, 1, 2, 3, 4};
  stream.WriteBuffer(block, sizeof block);
  stream.SetPosition(0);
  TBitmap32 b;
  b.SetDimensions(1, 1);
  ChangeCounter counter(b);
  // The short block fails before the new size takes effect, yet still sends one notification.
  EXPECT_THROW(b.ReadPixelData(stream), EReadError);
  EXPECT_EQ(b.Width(), 1) << "nothing is allocated for pixels the block does not hold";
  EXPECT_EQ(counter.Changes, 1);
}

TEST(Streaming, DataIsStoredOnlyWhenItDiffersFromWhatIsInherited) {
  struct Derived : TBitmap32 {};
  TBitmap32 empty, picture, same, other;
  picture.SetDimensions(2, 2);
  FillPattern(picture);
  same.Assign(&picture);
  other.Assign(&picture);
  // Flips one alpha bit of pixel 3, so the comparison has to include alpha bytes.
  other.PixelData()[3] ^= 0x01000000;  // differs in one alpha byte
  Derived derived;
  derived.Assign(&picture);
  TPicture notABitmap;

  struct Case {
    const char* Name;
    TBitmap32* Bitmap;
    TPersistent* Ancestor;
    bool Stored;
  };
  const Case cases[] = {
      {"empty, no ancestor", &empty, nullptr, false},
      {"picture, no ancestor", &picture, nullptr, true},
      {"equal to its ancestor", &same, &picture, false},
      {"one byte off its ancestor", &other, &picture, true},
      {"ancestor of another class", &picture, &derived, true},
      {"ancestor that is no bitmap", &picture, &notABitmap, true},
      {"both empty", &empty, &empty, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The filer's ancestor decides whether Data counts as inherited. Only an ancestor of the same
    // class with the same pixels suppresses it; a derived class or a non-bitmap ancestor always
    // stores it.
    TFiler filer(c.Ancestor);
    c.Bitmap->DefineProperties(&filer);
    const TFiler::TBinaryProperty* data = filer.FindBinaryProperty("Data");
    ASSERT_NE(data, nullptr);
    // The property is always defined; HasData alone says whether its bytes are written.
    EXPECT_EQ(data->HasData, c.Stored);
  }
}

TEST(Streaming, TheFilersDataPropertyRoundTrips) {
  TBitmap32 source, target;
  source.SetDimensions(3, 2);
  FillPattern(source);
  TFiler writer, reader;
  // Neither filer has an ancestor, so Data is stored and written out in full.
  source.DefineProperties(&writer);
  target.DefineProperties(&reader);
  TMemoryStream stream;
  writer.FindBinaryProperty("Data")->WriteData(stream);
  stream.SetPosition(0);
  reader.FindBinaryProperty("Data")->ReadData(stream);
  EXPECT_EQ(PixelsOf(target), PixelsOf(source));
}

// Checks the order of comparison: two empty bitmaps are equal whatever their class; equal pixels
// in different classes are not equal; and with class and size equal, a single changed bit decides.
TEST(SameContent, EmptinessDecidesBeforeClassAndClassBeforePixels) {
  struct Derived : TBitmap32 {};
  TBitmap32 a, b, empty;
  Derived derivedEmpty, derived;
  a.SetDimensions(2, 2);
  FillPattern(a);
  b.Assign(&a);
  derived.Assign(&a);
  EXPECT_TRUE(a.SameContent(&b));
  EXPECT_TRUE(empty.SameContent(&derivedEmpty));
  EXPECT_FALSE(a.SameContent(&empty));
  EXPECT_FALSE(a.SameContent(&derived));
  b.PixelData()[0] ^= 1;
  EXPECT_FALSE(a.SameContent(&b));
}

}  // namespace
