/*
 * Tests the JPEG reader: loading a TJPEGImage from a memory stream, decoding it through Bitmap(),
 * the reduced preview decode DecodeJpegReduced, and ReadPicturePreview. Inputs come from
 * EncodeJpeg and are edited by WithoutSegments and WithFrameSize. ReferenceDecode runs libjpeg
 * directly with the reader's settings so whole decodes can be compared pixel for pixel. ErrorOf
 * catches EJPEG and returns its message, and libjpeg errors are expected in the FehlerText
 * wording. The fixture resets the simulated screen depth after each test, because one test sets it
 * to 8 bits and the pixel format the reader picks depends on it.
 */
#include "base/streams.h"
#include "pictures/graphic_errors.h"
#include "pictures/jpeg/jpeg_decoder.h"
#include "pictures/jpeg/jpeg_image.h"
#include "pictures/picture_preview.h"
#include "raster/bitmap/bitmap32.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <jerror.h>
#include <jpeglib.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

// Sample function for EncodeJpeg: a fixed byte per column, row and component, cut to 8 bits by the
// cast. The X*Y term breaks up the linear ramps so the blocks hold detail. For example (1, 2, 0)
// gives 7 + 26 + 0 = 33, XOR 2 = 35.
uint8_t Pattern(int X, int Y, int C) { return uint8_t((X * 7 + Y * 13 + C * 85) ^ (X * Y)); }

// Header errors thrown by LoadFromStream reach the caller, which is how ErrorOf sees them in the
// load tests.
std::unique_ptr<TJPEGImage> Load(const std::vector<uint8_t>& Bytes) {
  TMemoryStream stream;
  stream.WriteBuffer(Bytes.data(), int64_t(Bytes.size()));
  // Rewinds so the loader reads from the first byte written.
  stream.SetPosition(0);
  auto image = std::make_unique<TJPEGImage>();
  image->LoadFromStream(stream);
  return image;
}

// Any exception other than EJPEG propagates and fails the test; "no error" is returned when Action
// finishes normally.
std::string ErrorOf(const std::function<void()>& Action) {
  try {
    Action();
  } catch (const EJPEG& e) {
    return e.Message();
  }
  return "no error";
}

// Expected message for a libjpeg error code; code 5, for instance, gives "JPEG-Fehler #5".
std::string FehlerText(int Code) { return "JPEG-Fehler #" + std::to_string(Code); }

// The library on its own with the same settings, into a plain buffer of
// 32-bit pixels (indices mapped through the colour map when quantising).
std::vector<uint32_t> ReferenceDecode(const std::vector<uint8_t>& Bytes, bool Quantize,
                                      int* Colors = nullptr) {
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, Bytes.data(), static_cast<unsigned long>(Bytes.size()));
  // The header must be read before the settings below: it gives out_color_space for the grey check
  // and sets default decompression parameters that would otherwise replace them.
  jpeg_read_header(&info, TRUE);
  // Float DCT and block smoothing must match the reader's settings, or the exact comparisons with
  // its bitmaps fail.
  info.dct_method = JDCT_FLOAT;
  info.do_block_smoothing = TRUE;
  // Grey files are always quantised, as GrayscaleFilesGetAtMost236GreyLevels expects; colour files
  // are quantised only when the caller asks, as the reader does on an 8-bit screen.
  if (Quantize || info.out_color_space == JCS_GRAYSCALE) {
    info.quantize_colors = TRUE;
    info.desired_number_of_colors = 236;
  }
  // Starting decompression fixes output_width and output_components and, when quantising, builds
  // colormap and actual_number_of_colors.
  jpeg_start_decompress(&info);
  // One index per pixel when quantising, otherwise three RGB samples for the colour files passed
  // here.
  const int comps = info.output_components;
  std::vector<JSAMPLE> row(size_t(info.output_width) * comps);
  std::vector<uint32_t> out;
  while (info.output_scanline < info.output_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_read_scanlines(&info, rows, 1);
    for (JDIMENSION x = 0; x < info.output_width; ++x) {
      uint32_t r, g, b;
      if (info.quantize_colors) {
        const int i = row[x];
        r = info.colormap[0][i];
        // A grey source has a one-row colour map, so its single level is copied into all three
        // channels.
        g = info.out_color_components == 1 ? r : info.colormap[1][i];
        b = info.out_color_components == 1 ? r : info.colormap[2][i];
      } else {
        r = row[x * 3];
        g = row[x * 3 + 1];
        b = row[x * 3 + 2];
      }
      // Packs opaque 0xAARRGGBB, the layout PixelsOf reads from TBitmap; r = 1, g = 2, b = 3 gives
      // 0xFF010203.
      out.push_back(0xFF000000u | r << 16 | g << 8 | b);
    }
  }
  // Read before jpeg_finish_decompress; it lets the caller check the bitmap's palette size, and
  // stays 0 when nothing was quantised.
  if (Colors) *Colors = info.quantize_colors ? info.actual_number_of_colors : 0;
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return out;
}

std::vector<uint32_t> PixelsOf(const TBitmap& B) {
  // Reads Width*Height consecutive 32-bit pixels, the same top-to-bottom order ReferenceDecode
  // produces.
  return {B.Pixels(), B.Pixels() + size_t(B.Width()) * size_t(B.Height())};
}

// Drops every segment with the given marker before the first scan.
std::vector<uint8_t> WithoutSegments(const std::vector<uint8_t>& Bytes, uint8_t Marker) {
  // Keeps the two SOI bytes, then walks the marker segments. Each is FF, a marker byte, and a
  // big-endian length that counts itself but not the marker, so FF DB 00 43 spans 2 + 0x43 = 69
  // bytes.
  std::vector<uint8_t> out(Bytes.begin(), Bytes.begin() + 2);
  size_t at = 2;
  // Needs four bytes to read the marker and length, and stops at the first SOS (0xDA).
  while (at + 4 <= Bytes.size() && Bytes[at + 1] != 0xDA) {
    const size_t length = size_t(Bytes[at + 2]) << 8 | Bytes[at + 3];
    if (Bytes[at + 1] != Marker) out.insert(out.end(), Bytes.begin() + at, Bytes.begin() + at + 2 + length);
    at += 2 + length;
  }
  // From the first scan on, everything is copied unchanged, including a tail too short to parse.
  out.insert(out.end(), Bytes.begin() + at, Bytes.end());
  return out;
}

class JpegReader : public ::testing::Test {
protected:
  // Passing 0 removes the depth a test set, so the next test sees the default again (32 bits
  // without a display, as tested below).
  void TearDown() override { SetScreenBitsPerPixelForTesting(0); }
};

TEST_F(JpegReader, ColourFilesDecodeLikeTheLibraryWithTheReaderSettings) {
  // Width 37 and height 21 leave partial blocks at the right and bottom edges in both the baseline
  // and the progressive encoding.
  for (bool progressive : {false, true}) {
    SCOPED_TRACE(progressive ? "progressive" : "baseline");
    const auto bytes = EncodeJpeg({.Width = 37, .Height = 21, .Progressive = progressive, .Sample = Pattern});
    auto image = Load(bytes);
    EXPECT_EQ(image->Width(), 37);
    EXPECT_EQ(image->Height(), 21);
    const TBitmap& decoded = image->Bitmap();
    EXPECT_EQ(decoded.PixelFormat(), pf24bit);
    EXPECT_EQ(PixelsOf(decoded), ReferenceDecode(bytes, false));
  }
}

TEST_F(JpegReader, GrayscaleFilesGetAtMost236GreyLevels) {
  // A 256-wide ramp holds every grey level once per row. Quantising keeps at most 236 levels, but
  // more than 200 survive, and R, G and B stay equal.
  const auto bytes = EncodeJpeg({.Width = 256, .Height = 4, .Components = 1, .Quality = 100,
                                 .Sample = [](int X, int, int) { return uint8_t(X); }});
  auto image = Load(bytes);
  EXPECT_TRUE(image->Grayscale());
  const TBitmap& decoded = image->Bitmap();
  EXPECT_EQ(decoded.PixelFormat(), pf8bit);
  EXPECT_LE(decoded.Palette().size(), 236u);
  std::set<uint32_t> levels;
  for (uint32_t p : PixelsOf(decoded)) {
    EXPECT_EQ(p & 0xFF, (p >> 8) & 0xFF);
    EXPECT_EQ(p & 0xFF, (p >> 16) & 0xFF);
    levels.insert(p);
  }
  EXPECT_LE(levels.size(), 236u);
  EXPECT_GT(levels.size(), 200u) << "a full ramp keeps nearly every level";
  EXPECT_EQ(PixelsOf(decoded), ReferenceDecode(bytes, true));
}

TEST_F(JpegReader, WithoutADisplayTheScreenCountsAsDeeperThanEightBits) {
  // With no override and no display the depth is 32, so a colour file keeps 24 bits.
  EXPECT_EQ(ScreenBitsPerPixel(), 32);
  auto image = Load(EncodeJpeg({.Sample = Pattern}));
  EXPECT_EQ(image->Bitmap().PixelFormat(), pf24bit);
}

TEST_F(JpegReader, AScreenOfEightBitsQuantisesColourFilesToo) {
  // An 8-bit screen quantises colour files as well. The palette then has exactly libjpeg's
  // actual_number_of_colors entries.
  SetScreenBitsPerPixelForTesting(8);
  const auto bytes = EncodeJpeg({.Width = 40, .Height = 30, .Sample = Pattern});
  auto image = Load(bytes);
  const TBitmap& decoded = image->Bitmap();
  EXPECT_EQ(decoded.PixelFormat(), pf8bit);
  int colors = 0;
  EXPECT_EQ(PixelsOf(decoded), ReferenceDecode(bytes, true, &colors));
  EXPECT_EQ(decoded.Palette().size(), size_t(colors));
  EXPECT_LE(colors, 236);
}

TEST_F(JpegReader, CmykFilesBecomeRgbInvertedOrNot) {
  // Flat colours survive compression within a step or two.
  const uint8_t c = 200, m = 100, y = 50, k = 220;
  for (bool adobe : {true, false}) {
    SCOPED_TRACE(adobe ? "Adobe (inverted)" : "plain");
    const auto bytes = EncodeJpeg({.Width = 16, .Height = 16, .Components = 4, .AdobeMarker = adobe,
                                   .Quality = 100, .Sample = [&](int, int, int C) {
                                     return C == 0 ? c : C == 1 ? m : C == 2 ? y : k;
                                   }});
    auto image = Load(bytes);
    const TBitmap& decoded = image->Bitmap();
    EXPECT_EQ(decoded.PixelFormat(), pf24bit);
    // Adobe-marked CMYK stores inverted ink, so a channel is ink * K / 255: c gives 200 * 220 /
    // 255 = 172. Plain CMYK inverts both: (255 - 200) * (255 - 220) / 255 = 7.
    auto expect = [&](uint32_t ink) {
      return adobe ? ink * k / 255 : (255 - ink) * (255 - k) / 255;
    };
    // Pixel (5, 5) of the 16-wide bitmap, well inside the flat field.
    const uint32_t p = decoded.Pixels()[5 * 16 + 5];
    EXPECT_NEAR(int((p >> 16) & 0xFF), int(expect(c)), 2);
    EXPECT_NEAR(int((p >> 8) & 0xFF), int(expect(m)), 2);
    EXPECT_NEAR(int(p & 0xFF), int(expect(y)), 2);
    EXPECT_EQ(p >> 24, 0xFFu);
  }
}

TEST_F(JpegReader, LoadingReadsTheHeaderOnlyAndDecodingRaisesTheLibraryNumber) {
  // With the quantisation tables removed the header still parses, so the load succeeds with
  // EncodeJpeg's default width of 8. The missing tables only fail at decode time, with the
  // library's error number.
  const auto bytes = WithoutSegments(EncodeJpeg({.Sample = Pattern}), 0xDB);  // no quantisation tables
  auto image = Load(bytes);
  EXPECT_EQ(image->Width(), 8);
  EXPECT_EQ(ErrorOf([&] { image->Bitmap(); }), FehlerText(JERR_NO_QUANT_TABLE));
}

TEST_F(JpegReader, HeaderErrorsRaiseAtLoad) {
  // Bytes that do not start with SOI fail at once; SOI alone fails because no image follows.
  EXPECT_EQ(ErrorOf([] { Load({'B', 'M', 1, 2, 3}); }), FehlerText(JERR_NO_SOI));
  EXPECT_EQ(ErrorOf([] { Load({0xFF, 0xD8}); }), FehlerText(JERR_NO_IMAGE));
}

TEST_F(JpegReader, EmptyFileIsAnEmptyPicture) {
  // Zero bytes are no error: the picture and its bitmap are both empty.
  auto image = Load({});
  EXPECT_TRUE(image->Empty());
  EXPECT_TRUE(image->Bitmap().Empty());
}

TEST_F(JpegReader, TruncatedFileStillDecodesAtFullSize) {
  auto bytes = EncodeJpeg({.Width = 64, .Height = 64, .Sample = Pattern});
  // Cuts the file in half. Bitmap() must still succeed (an EJPEG would fail the test) and keep the
  // size from the header.
  bytes.resize(bytes.size() / 2);
  auto image = Load(bytes);
  const TBitmap& decoded = image->Bitmap();
  EXPECT_EQ(decoded.Width(), 64);
  EXPECT_EQ(decoded.Height(), 64);
}

// Previews decode with libjpeg's scaling: the smallest of 1/8, 1/4, 1/2 and
// 1 that still covers the picture fitted into the box.
TEST_F(JpegReader, ReducedDecodeCoversThePreviewBoxAtTheSmallestScale) {
  const struct {
    int Width, Height, BoxWidth, BoxHeight, ExpectWidth, ExpectHeight;
  } cases[] = {
      {2048, 2048, 160, 160, 256, 256},  // 1/8
      {1000, 500, 160, 160, 250, 125},   // fitted 160 x 80: 1/8 gives 125 wide, 1/4 covers it
      {1001, 9, 160, 160, 251, 3},       // sides rounded up, by the fitted width alone
      {200, 100, 160, 160, 200, 100},    // even 1/2 is too small: full size
      {100, 50, 160, 160, 100, 50},      // never enlarged
  };
  // Example: a 1001 x 9 picture fitted into 160 x 160 is about 160 x 1.4. An eighth gives 125
  // wide, too narrow; a quarter gives 250.25, rounded up to 251, by 2.25, rounded up to 3.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Width) + " x " + std::to_string(c.Height));
    const auto bytes = EncodeJpeg({.Width = c.Width, .Height = c.Height, .Quality = 50,
                                   .Sample = [](int, int, int C) { return uint8_t(60 + 50 * C); }});
    const TReducedJpeg reduced = DecodeJpegReduced(bytes.data(), bytes.size(), c.BoxWidth, c.BoxHeight);
    ASSERT_EQ(reduced.Width, c.ExpectWidth);
    ASSERT_EQ(reduced.Height, c.ExpectHeight);
    // One pixel per cell, with no row padding.
    ASSERT_EQ(reduced.Pixels.size(), size_t(c.ExpectWidth) * c.ExpectHeight);
    // A flat colour stays that colour (rgb 60, 110, 160), opaque.
    for (uint32_t p : {reduced.Pixels.front(), reduced.Pixels[reduced.Pixels.size() / 2], reduced.Pixels.back()}) {
      EXPECT_EQ(p >> 24, 0xFFu);
      EXPECT_NEAR(int(p >> 16 & 0xFF), 60, 2);
      EXPECT_NEAR(int(p >> 8 & 0xFF), 110, 2);
      EXPECT_NEAR(int(p & 0xFF), 160, 2);
    }
  }
}

// A progressive file previewed at an eighth is read only until each block
// has its first coefficient, here its first scan: a broken second scan does
// not stop the preview, which is within rounding of the same picture stored
// plainly, while a full decode reports it.
TEST_F(JpegReader, ProgressivePreviewReadsOnlyTheFirstScan) {
  // A slow gradient, so a decode built from each block's first coefficient stays within 4 of the
  // full baseline decode.
  const auto sample = [](int X, int Y, int C) { return uint8_t((X + 2 * Y) / 6 + C * 40); };
  const auto progressive =
      EncodeJpeg({.Width = 512, .Height = 256, .Progressive = true, .Quality = 95, .Sample = sample});
  const auto baseline = EncodeJpeg({.Width = 512, .Height = 256, .Quality = 95, .Sample = sample});
  std::vector<uint8_t> broken = progressive;
  size_t secondScan = 0;
  // Counts SOS markers (FF DA). Byte stuffing puts 00 after every FF in entropy data, so the pair
  // occurs only as a marker.
  for (size_t i = 0, scans = 0; i + 4 < broken.size() && secondScan == 0; ++i)
    if (broken[i] == 0xFF && broken[i + 1] == 0xDA && ++scans == 2) secondScan = i;
  ASSERT_GT(secondScan, 0u);
  // The byte after FF DA and the two length bytes is the scan's component count.
  broken[secondScan + 4] = 0;  // a scan of no components

  // 512 x 256 fitted into 64 x 64 is 64 x 32, exactly an eighth, so all three decodes use the
  // DC-only scale.
  const TReducedJpeg whole = DecodeJpegReduced(progressive.data(), progressive.size(), 64, 64);
  const TReducedJpeg first = DecodeJpegReduced(broken.data(), broken.size(), 64, 64);
  const TReducedJpeg plain = DecodeJpegReduced(baseline.data(), baseline.size(), 64, 64);
  ASSERT_EQ(whole.Width, 64);
  ASSERT_EQ(whole.Height, 32);
  // The damaged second scan is never read, so the output matches the intact file exactly.
  EXPECT_EQ(first.Pixels, whole.Pixels);
  ASSERT_EQ(plain.Pixels.size(), whole.Pixels.size());
  for (size_t i = 0; i < whole.Pixels.size(); ++i)
    for (int shift : {0, 8, 16, 24})
      ASSERT_NEAR(int(whole.Pixels[i] >> shift & 0xFF), int(plain.Pixels[i] >> shift & 0xFF), 4) << i;
  // Only the prefix is checked, with rfind at position 0, because the library's error code for the
  // broken scan is not pinned down.
  EXPECT_EQ(ErrorOf([&] { Load(broken)->Bitmap(); }).rfind("JPEG-Fehler #", 0), 0u);
}

// A camera's thumbnail is previewed instead of the picture when it has the
// picture's proportions and covers the fitted size; otherwise, and when it
// is broken, the picture itself is decoded. The picture is red, its
// thumbnails blue.
TEST_F(JpegReader, PreviewTakesACameraThumbnailThatFits) {
  const auto red = [](int, int, int C) { return uint8_t(C == 0 ? 220 : 20); };
  const auto blue = [](int, int, int C) { return uint8_t(C == 2 ? 220 : 20); };
  const auto picture = EncodeJpeg({.Width = 1024, .Height = 768, .Sample = red});
  const auto thumbnail = EncodeJpeg({.Width = 160, .Height = 120, .Sample = blue});
  std::vector<uint8_t> broken = thumbnail;
  // Forty bytes: the thumbnail's header is cut off before its image data.
  broken.resize(40);
  const struct {
    const char* What;
    std::vector<uint8_t> Thumbnail;
    bool BigEndian;
    int Width, Height;  // of the preview
    bool Blue;
  } cases[] = {
      {"fits", thumbnail, false, 160, 120, true},
      {"fits, big-endian", thumbnail, true, 160, 120, true},
      {"square", EncodeJpeg({.Width = 160, .Height = 160, .Sample = blue}), false, 256, 192, false},
      {"too small", EncodeJpeg({.Width = 80, .Height = 60, .Sample = blue}), false, 256, 192, false},
      {"larger, scaled", EncodeJpeg({.Width = 640, .Height = 480, .Sample = blue}), false, 160, 120, true},
      {"broken", broken, false, 256, 192, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const auto file = WithExifThumbnail(picture, c.Thumbnail, c.BigEndian);
    // 1024 x 768 fitted into 160 x 160 is 160 x 120. The 160 x 120 thumbnail matches and covers
    // that, so it is used. Otherwise the picture is decoded at a quarter, 256 x 192, because an
    // eighth (128 x 96) is too small. The 640 x 480 thumbnail is itself reduced by a quarter to
    // 160 x 120.
    const TReducedJpeg preview = DecodeJpegReduced(file.data(), file.size(), 160, 160);
    ASSERT_EQ(preview.Width, c.Width);
    ASSERT_EQ(preview.Height, c.Height);
    const uint32_t middle = preview.Pixels[preview.Pixels.size() / 2];
    // Blue sits in the low byte and red in bits 16 to 23.
    EXPECT_NEAR(int(middle & 0xFF), c.Blue ? 220 : 20, 4);
    EXPECT_NEAR(int(middle >> 16 & 0xFF), c.Blue ? 20 : 220, 4);
    // The full read never looks at the thumbnail.
    EXPECT_EQ(Load(file)->Width(), 1024);
  }
}

TEST_F(JpegReader, ReducedDecodeOfGreyIsGreyWithoutQuantising) {
  const auto bytes = EncodeJpeg({.Width = 512, .Height = 64, .Components = 1,
                                 .Sample = [](int X, int, int) { return uint8_t(X / 2); }});
  // 512 x 64 fitted into 64 x 64 is 64 x 8, exactly an eighth.
  const TReducedJpeg reduced = DecodeJpegReduced(bytes.data(), bytes.size(), 64, 64);
  ASSERT_EQ(reduced.Width, 64);
  std::set<uint32_t> levels;
  for (uint32_t p : reduced.Pixels) {
    // R, G and B are equal, and more than 32 distinct levels show that no palette reduction took
    // place.
    EXPECT_EQ(p & 0xFFFFFF, (p & 0xFF) * 0x010101u);
    levels.insert(p);
  }
  EXPECT_GT(levels.size(), 32u);
  // A null buffer of length 0 is reported with the library's empty-input code.
  EXPECT_EQ(ErrorOf([] { DecodeJpegReduced(nullptr, 0, 64, 64); }), FehlerText(JERR_INPUT_EMPTY));
}

// The preview read goes through the loader: a file it reads as a JPEG is
// decoded reduced; any other file, bitmap data under a JPEG name included,
// is read whole; an empty JPEG gives an empty preview.
TEST_F(JpegReader, PreviewReadsReducedOnlyWhatTheLoaderReadsAsJpeg) {
  const ScratchFolder folder;
  const auto jpeg = EncodeJpeg({.Width = 64, .Height = 32, .Sample = Pattern});
  TBitmap32 preview;
  // 64 x 32 fitted into 16 x 16 gives 16 x 8, with opaque pixels.
  ReadPicturePreview(folder.Write("photo.JPG", jpeg), 16, 16, preview);
  EXPECT_EQ(preview.Width(), 16);
  EXPECT_EQ(preview.Height(), 8);
  EXPECT_EQ(preview.PixelData()[0] >> 24, 0xFFu);
  // A 1 x 1 BMP stores blue, green, red, so bytes 3, 2, 1 become 0xFF010203 despite the .jpg name.
  ReadPicturePreview(folder.Write("saved.jpg", BuildBmp({.Width = 1, .Height = 1, .Pixels = {3, 2, 1, 0}})), 16,
                     16, preview);
  ASSERT_EQ(preview.Width(), 1);
  EXPECT_EQ(preview.PixelData()[0], 0xFF010203u);
  ReadPicturePreview(folder.Write("empty.jpg", {}), 16, 16, preview);
  EXPECT_TRUE(preview.IsEmpty());
  // The .bmp name sends the JPEG bytes to a reader that rejects them with EInvalidGraphic.
  EXPECT_THROW(ReadPicturePreview(folder.Write("photo.bmp", jpeg), 16, 16, preview), EInvalidGraphic);
  EXPECT_EQ(ErrorOf([&] { ReadPicturePreview(folder.Write("broken.jpg", {0xFF, 0xD8}), 16, 16, preview); }),
            FehlerText(JERR_NO_IMAGE));
}

// The frame header's height and width, right after its precision byte.
std::vector<uint8_t> WithFrameSize(std::vector<uint8_t> Bytes, uint16_t Width, uint16_t Height) {
  // Finds the first SOF0 (C0) or SOF2 (C2) marker. After FF Cx come two length bytes and a
  // precision byte, so height is at +5 and +6 and width at +7 and +8, both big-endian. The bound
  // keeps +8 inside the buffer.
  for (size_t at = 2; at + 9 < Bytes.size(); ++at)
    if (Bytes[at] == 0xFF && (Bytes[at + 1] == 0xC0 || Bytes[at + 1] == 0xC2)) {
      Bytes[at + 5] = uint8_t(Height >> 8);
      Bytes[at + 6] = uint8_t(Height);
      Bytes[at + 7] = uint8_t(Width >> 8);
      Bytes[at + 8] = uint8_t(Width);
      break;
    }
  return Bytes;
}

// Sizes are read from the header at load. A big photo is allowed up to
// what a bitmap can hold (2^28 pixels); refusals say why, with the size.
TEST_F(JpegReader, SizeLimitsAreCheckedAtLoadAndWordedWithTheSize) {
  // Noise at full quality: about 56 KB, enough bytes for 12000 x 12000
  // pixels at the guard's 4096 pixels per byte.
  const auto big = EncodeJpeg({.Width = 192, .Height = 192, .Quality = 100, .Sample = [](int X, int Y, int C) {
                                 // Noise compresses poorly, which makes the file big enough for
                                 // the byte guard.
                                 return uint8_t((X * 2654435761u ^ Y * 40503u ^ C * 977u) >> 7);
                               }});
  // 12000 * 12000 / 4096 = 35156 bytes are required; the file must exceed that for the
  // 12000-square claim to load.
  ASSERT_GT(big.size(), size_t(12000) * 12000 / 4096);
  const auto photo = Load(WithFrameSize(big, 12000, 12000));
  EXPECT_EQ(photo->Width(), 12000);
  EXPECT_EQ(photo->Height(), 12000);

  // 30000 * 30000 = 900,000,000 pixels exceeds 2^28 = 268,435,456, so the bitmap limit refuses it
  // whatever the file size.
  EXPECT_EQ(ErrorOf([&] { Load(WithFrameSize(big, 30000, 30000)); }),
            "The picture is 30000 x 30000 pixels; at most 268,435,456 pixels can be read");
  const auto small = EncodeJpeg({.Sample = Pattern});
  // 4000 * 4000 / 4096 = 3906 bytes would be required, more than the small default file has, so
  // the byte guard refuses it.
  EXPECT_EQ(ErrorOf([&] { Load(WithFrameSize(small, 4000, 4000)); }),
            "The picture claims 4000 x 4000 pixels, more than a JPEG file of " + std::to_string(small.size()) +
                " bytes can hold");
}

}  // namespace
