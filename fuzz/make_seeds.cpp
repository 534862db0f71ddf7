// Writes the seed files of the BMP, JPEG, PNG and "Data" fuzzers, and those of
// the metafile fuzzer for its pens, bitmap records and raster operations
// of pens and brushes, into the folder
// given on the command line (fuzz/seeds): one small file per layout the
// readers tell apart, so that a campaign starts from every branch of the
// header parsing instead of from nothing. Run it again after changing a
// layout here; the files are kept in the repository.

#include "../tests/pictures/metafile_writer.h"
#include "support/fixtures.h"
#include "support/png_fixtures.h"

#include <QBuffer>
#include <QImage>

#include <bit>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

void Write(const std::filesystem::path& Path, const std::vector<uint8_t>& Bytes) {
  std::filesystem::create_directories(Path.parent_path());
  std::ofstream(Path, std::ios::binary)
      .write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
}

// Rows of Width pixels whose bytes count up, padded to 4 bytes.
std::vector<uint8_t> Ramp(int Width, int Height, int BytesPerPixel) {
  std::vector<std::vector<uint8_t>> rows;
  for (int y = 0; y < Height; ++y) {
    std::vector<uint8_t> row;
    for (int x = 0; x < Width * BytesPerPixel; ++x) row.push_back(uint8_t(x * 37 + y * 11));
    rows.push_back(row);
  }
  return PadRows(rows);
}

// Rows of Width palette indices of Bits each, all below Colours.
std::vector<uint8_t> Indexed(int Width, int Height, int Bits, int Colours) {
  std::vector<std::vector<uint8_t>> rows;
  for (int y = 0; y < Height; ++y) {
    std::vector<uint8_t> row((Width * Bits + 7) / 8, 0);
    for (int x = 0; x < Width; ++x) {
      const int index = (x * 3 + y) % Colours, bit = x * Bits;
      row[size_t(bit / 8)] |= uint8_t(index << (8 - Bits - bit % 8));
    }
    rows.push_back(row);
  }
  return PadRows(rows);
}

std::vector<uint32_t> Grey(int Count) {
  std::vector<uint32_t> palette;
  for (int i = 0; i < Count; ++i) palette.push_back(uint32_t(i * 255 / (Count - 1)) * 0x010101u);
  return palette;
}

void WriteBmps(const std::filesystem::path& Dir) {
  Write(Dir / "core-8bit.bmp", BuildBmp({.HeaderSize = 12, .Width = 4, .Height = 2, .Bits = 8,
                                         .Palette = Grey(4), .Pixels = Indexed(4, 2, 8, 4)}));
  Write(Dir / "pal-1bit.bmp", BuildBmp({.Width = 9, .Height = 2, .Bits = 1, .Palette = {0x000000, 0xFFFFFF},
                                        .Pixels = Indexed(9, 2, 1, 2)}));
  Write(Dir / "pal-4bit.bmp", BuildBmp({.Width = 5, .Height = 2, .Bits = 4, .ColorsUsed = 6,
                                        .Palette = Grey(6), .Pixels = Indexed(5, 2, 4, 6)}));
  Write(Dir / "pal-8bit-topdown.bmp", BuildBmp({.Width = 3, .Height = -2, .Bits = 8, .Palette = Grey(16),
                                                .Pixels = Indexed(3, 2, 8, 16)}));
  // RLE8: a run, an absolute block, end of line, a delta, end of picture.
  Write(Dir / "rle8.bmp",
        BuildBmp({.Width = 8, .Height = 3, .Bits = 8, .Compression = 1, .Palette = Grey(8),
                  .Pixels = {3, 1, 0, 3, 2, 4, 5, 0, 0, 0, 0, 2, 1, 1, 4, 6, 0, 1}}));
  Write(Dir / "rle4.bmp",
        BuildBmp({.Width = 8, .Height = 2, .Bits = 4, .Compression = 2, .Palette = Grey(16),
                  .Pixels = {4, 0x12, 0, 4, 0x34, 0x56, 0, 0, 6, 0x78, 0, 1}}));
  Write(Dir / "rgb16-555.bmp", BuildBmp({.Width = 3, .Height = 2, .Bits = 16, .Pixels = Ramp(3, 2, 2)}));
  Write(Dir / "rgb16-565-fields.bmp",
        BuildBmp({.Width = 3, .Height = 2, .Bits = 16, .Compression = 3,
                  .Masks = {0xF800, 0x07E0, 0x001F}, .Pixels = Ramp(3, 2, 2)}));
  Write(Dir / "rgba16-4444-v5.bmp",
        BuildBmp({.HeaderSize = 124, .Width = 3, .Height = 2, .Bits = 16, .Compression = 3,
                  .Masks = {0x0F00, 0x00F0, 0x000F, 0xF000}, .Pixels = Ramp(3, 2, 2)}));
  Write(Dir / "rgb24.bmp", BuildBmp({.Width = 3, .Height = 2, .Bits = 24, .Pixels = Ramp(3, 2, 3)}));
  Write(Dir / "rgba32.bmp", BuildBmp({.Width = 2, .Height = 2, .Bits = 32, .Pixels = Ramp(2, 2, 4)}));
  Write(Dir / "rgba32-fields-v4.bmp",
        BuildBmp({.HeaderSize = 108, .Width = 2, .Height = -2, .Bits = 32, .Compression = 3,
                  .Masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, .Pixels = Ramp(2, 2, 4)}));
  Write(Dir / "rgb32-10bit-fields.bmp",
        BuildBmp({.HeaderSize = 56, .Width = 2, .Height = 2, .Bits = 32, .Compression = 3,
                  .Masks = {0x3FF00000, 0x000FFC00, 0x000003FF}, .Pixels = Ramp(2, 2, 4)}));
}

void WriteJpegs(const std::filesystem::path& Dir) {
  const auto sample = [](int X, int Y, int C) { return uint8_t(X * 23 + Y * 41 + C * 80); };
  Write(Dir / "baseline.jpg", EncodeJpeg({.Width = 17, .Height = 9, .Quality = 75, .Sample = sample}));
  Write(Dir / "progressive.jpg",
        EncodeJpeg({.Width = 16, .Height = 16, .Progressive = true, .Quality = 60, .Sample = sample}));
  Write(Dir / "grey.jpg", EncodeJpeg({.Width = 9, .Height = 7, .Components = 1, .Sample = sample}));
  Write(Dir / "cmyk-adobe.jpg", EncodeJpeg({.Width = 8, .Height = 8, .Components = 4,
                                            .AdobeMarker = true, .Quality = 50, .Sample = sample}));
  Write(Dir / "exif-thumbnail.jpg",
        WithExifThumbnail(EncodeJpeg({.Width = 32, .Height = 16, .Sample = sample}),
                          EncodeJpeg({.Width = 32, .Height = 16, .Quality = 50, .Sample = sample}), true));
}

// One small file per colour type and depth, interlaced or not, with a
// palette and transparency where the kind takes them.
void WritePngs(const std::filesystem::path& Dir) {
  const std::vector<uint8_t> palette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  Write(Dir / "grey1.png", BuildPng({.Width = 9, .Height = 3, .ColorType = 0, .Depth = 1}));
  Write(Dir / "grey4-key.png", BuildPng({.Width = 5, .Height = 3, .ColorType = 0, .Depth = 4, .Transparency = {0, 3}}));
  Write(Dir / "grey16.png", BuildPng({.Width = 3, .Height = 2, .ColorType = 0, .Depth = 16}));
  Write(Dir / "rgb8.png", BuildPng({.Width = 4, .Height = 3, .ColorType = 2}));
  Write(Dir / "rgb8-key-interlaced.png", BuildPng({.Width = 9, .Height = 9, .ColorType = 2, .Interlaced = true,
                                                   .Transparency = {0, 1, 0, 2, 0, 3}}));
  Write(Dir / "rgb16.png", BuildPng({.Width = 3, .Height = 2, .ColorType = 2, .Depth = 16}));
  Write(Dir / "palette2-alpha.png", BuildPng({.Width = 7, .Height = 3, .ColorType = 3, .Depth = 2,
                                              .Palette = palette, .Transparency = {0, 128}}));
  Write(Dir / "palette8.png", BuildPng({.Width = 4, .Height = 4, .ColorType = 3, .Depth = 8, .Palette = palette,
                                        .Sample = [](int X, int Y, int) { return uint32_t(X + Y) % 4; }}));
  Write(Dir / "grey-alpha8.png", BuildPng({.Width = 3, .Height = 3, .ColorType = 4}));
  Write(Dir / "rgba8-chunks.png", BuildPng({.Width = 6, .Height = 5, .ColorType = 6, .ImageChunks = 3}));
  Write(Dir / "rgba16-interlaced.png", BuildPng({.Width = 5, .Height = 5, .ColorType = 6, .Depth = 16, .Interlaced = true}));
}

// The streamed form: width and height as 32-bit little-endian values, then
// the pixels.
std::vector<uint8_t> DataBlock(int32_t Width, int32_t Height) {
  std::vector<uint8_t> out;
  for (int32_t v : {Width, Height})
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(uint32_t(v) >> (8 * i)));
  for (int32_t i = 0; i < Width * Height * 4; ++i) out.push_back(uint8_t(i * 53));
  return out;
}

void WriteData(const std::filesystem::path& Dir) {
  Write(Dir / "empty.bin", DataBlock(0, 0));
  Write(Dir / "2x2.bin", DataBlock(2, 2));
  Write(Dir / "1x3.bin", DataBlock(1, 3));
}

// A 4 x 4 picture of four colours as a PNG file.
std::vector<uint8_t> SmallPng() {
  QImage image(4, 4, QImage::Format_ARGB32);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) image.setPixel(x, y, 0xFF000000u | uint32_t(x * 60) << 16 | uint32_t(y * 60) << 8);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return {bytes.begin(), bytes.end()};
}

std::vector<uint8_t> SmallJpeg() {
  return EncodeJpeg({.Width = 8, .Height = 8, .Quality = 50, .Sample = [](int X, int Y, int C) {
                       return uint8_t(X * 30 + Y * 20 + C * 70);
                     }});
}

// STRETCHDIBITS of a whole Width x Height bitmap onto a 16-unit box.
void EmfStretchDib(mf::EmfWriter& W, int32_t X, const mf::DibParts& D, int32_t Width, int32_t Height,
                   uint32_t Usage = 0) {
  mf::Bytes b;
  b.U32(0).U32(0).U32(0).U32(0).U32(uint32_t(X)).U32(4).U32(0).U32(0).U32(uint32_t(Width)).U32(uint32_t(Height));
  b.U32(80).U32(uint32_t(D.Info.size())).U32(uint32_t(80 + D.Info.size())).U32(uint32_t(D.Bits.size()));
  b.U32(Usage).U32(0xCC0020).U32(16).U32(16).Raw(D.Info).Raw(D.Bits);
  W.AddBytes(81, b);
}

void WriteMetafiles(const std::filesystem::path& Dir) {
  // Pens: wide ones of the older record, geometric ones with caps, joins
  // and a user style, a cosmetic dashed one, the miter limit.
  mf::EmfWriter pens;
  pens.Add(17, {8}).Add(9, {640, 640}).Add(11, {64, 64}).Add(58, {std::bit_cast<int32_t>(2.5f)});
  pens.Add(38, {1, 6, 40, 0, 0x0000FF}).Add(37, {1}).Add(43, {50, 50, 300, 300});
  pens.AddBytes(95, mf::Bytes().U32(2).U32(0).U32(0).U32(0).U32(0).U32(0x10000 | 0x200 | 0x2000 | 7).U32(30)
                        .U32(0).U32(0xFF0000).U32(0).U32(4).U32(40).U32(10).U32(20).U32(10));
  pens.Add(37, {2}).Add(4, {0, 0, 0, 0, 3, 40, 600, 320, 40, 600, 600});
  pens.Add(38, {3, 1, 0, 0, 0}).Add(37, {3}).Add(27, {0, 620}).Add(54, {640, 620});
  Write(Dir / "pens.emf", pens.Bytes(1693, 1693));

  // Bitmaps: a PNG and a JPEG carried whole, an unreadable one among them,
  // palette indices through a created palette, and a masked PLGBLT.
  const mf::DibParts png = mf::DibOfPicture(5, 4, 4, SmallPng());
  const mf::DibParts jpeg = mf::DibOfPicture(4, 8, 8, SmallJpeg());
  const mf::DibParts broken = mf::DibOfPicture(5, 4, 4, std::vector<uint8_t>(24, 0x89));
  const mf::DibParts indexed = mf::Dib8Bits(2, {1, 3}, true, {{0, 1}, {1, 0}});
  const mf::DibParts rgb = mf::Dib32Bits(2, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0x000000});
  mf::EmfWriter bitmaps;
  EmfStretchDib(bitmaps, 0, png, 4, 4);
  EmfStretchDib(bitmaps, 20, jpeg, 8, 8);
  EmfStretchDib(bitmaps, 40, broken, 4, 4);
  bitmaps.AddBytes(49, mf::Bytes().U32(1).U16(0x300).U16(4).U32(0xFF).U32(0xFF00).U32(0xFF0000).U32(0xFFFF));
  bitmaps.Add(48, {1}).Add(50, {1, 2, 1, 0x808080}).Add(51, {1, 6});
  EmfStretchDib(bitmaps, 60, indexed, 2, 2, 1);
  mf::Bytes plg;
  plg.U32(0).U32(0).U32(0).U32(0).U32(10).U32(40).U32(30).U32(30).U32(20).U32(60).U32(0).U32(0).U32(2).U32(2);
  for (float v : {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}) plg.U32(std::bit_cast<uint32_t>(v));
  const mf::DibParts mask = mf::Dib8Bits(2, {0x000000, 0xFFFFFF}, false, {{0, 1}, {1, 0}});
  const uint32_t maskAt = 140 + uint32_t(rgb.Info.size() + rgb.Bits.size());
  plg.U32(0).U32(0).U32(140).U32(uint32_t(rgb.Info.size())).U32(140 + uint32_t(rgb.Info.size()));
  plg.U32(uint32_t(rgb.Bits.size())).U32(0).U32(0).U32(0).U32(maskAt).U32(uint32_t(mask.Info.size()));
  plg.U32(maskAt + uint32_t(mask.Info.size())).U32(uint32_t(mask.Bits.size()));
  bitmaps.AddBytes(79, plg.Raw(rgb.Info).Raw(rgb.Bits).Raw(mask.Info).Raw(mask.Bits));
  Write(Dir / "picture_bitmaps.emf", bitmaps.Bytes(2117, 2117));

  // The older Windows blits, with a device bitmap and without one, a PNG
  // carried whole, and palette indices through a created palette.
  mf::WmfWriter blits;
  blits.Add(0x02FC, {0, 0x00FF, 0, 0}).Add(0x012D, {0});
  blits.Add(0x0922, {0x0021, 0x00F0, 0, 0, 0, 10, 20, 2, 2});
  blits.Add(0x0B23, {0x0009, 0x0055, 4, 4, 0, 0, 0, 10, 20, 14, 2});
  blits.AddBytes(0x0922, mf::Bytes().U32(0xCC0020).U16(0).U16(0).U16(2).U16(9).U16(30).U16(2)
                             .U16(0).U16(9).U16(2).U16(2).U8(1).U8(1).U8(0xAA).U8(0x80).U8(0x55).U8(0x00));
  blits.AddBytes(0x0B23, mf::Bytes().U32(0xCC0020).U16(1).U16(2).U16(0).U16(0).U16(8).U16(16).U16(30).U16(30)
                             .U16(0).U16(2).U16(1).U16(6).U8(1).U8(24).U8(0xFF).U8(0).U8(0).U8(0).U8(0xFF).U8(0));
  blits.AddBytes(0x0F43, mf::Bytes().U32(0xCC0020).U16(0).U16(4).U16(4).U16(0).U16(0).U16(8).U16(8).U16(40).U16(2)
                             .Raw(png.Packed()));
  blits.AddBytes(0x00F7, mf::Bytes().U16(0x300).U16(2).U32(0xFF00).U32(0xFF0000)).Add(0x0234, {1});
  blits.AddBytes(0x0037, mf::Bytes().U16(1).U16(1).U32(0x00FFFF)).Add(0x0139, {3});
  blits.AddBytes(0x0F43, mf::Bytes().U32(0xCC0020).U16(1).U16(2).U16(2).U16(0).U16(0).U16(8).U16(8).U16(40).U16(12)
                             .Raw(indexed.Packed()));
  Write(Dir / "older_blits.wmf", blits.Placeable(0, 0, 64, 64, 96));

  // The binary raster operations: each of the sixteen (and two that are
  // none) in turn, for a filled and outlined rectangle, a line, a hatched
  // ellipse and a painted region, one of them under a saved state.
  mf::EmfWriter mixes;
  mixes.Add(39, {1, 0, 0x33AA55, 0}).Add(37, {1}).Add(43, {0, 0, 64, 64});
  mixes.Add(39, {2, 2, 0x0FC0F0, 3}).Add(38, {3, 0, 2, 0, 0xF00F0F}).Add(37, {3});
  for (int32_t mode = 0; mode <= 17; ++mode) {
    const int32_t at = (mode % 6) * 10, row = (mode / 6) * 20;
    if (mode == 7) mixes.Add(33);
    mixes.Add(20, {mode}).Add(37, {1}).Add(43, {at, row, at + 9, row + 9});
    mixes.Add(27, {at, row + 12}).Add(54, {at + 9, row + 12});
    mixes.Add(37, {2}).Add(42, {at, row + 14, at + 9, row + 19});
    if (mode == 7) mixes.Add(34, {-1});
  }
  mixes.AddBytes(74, mf::Bytes().U32(50).U32(50).U32(61).U32(61).U32(48).U32(32).U32(1).U32(1).U32(16)
                         .U32(50).U32(50).U32(62).U32(62).U32(50).U32(50).U32(62).U32(62));
  Write(Dir / "mix_modes.emf", mixes.Bytes(1693, 1693));
  mf::WmfWriter wmfMixes;
  wmfMixes.Add(0x02FC, {0, 0xAA55, 0x33, 0}).Add(0x012D, {0}).Add(0x041B, {65, 65, -1, -1});
  wmfMixes.Add(0x02FA, {0, 2, 0, 0x0F0F, 0xF0}).Add(0x012D, {1});
  for (int32_t mode = 0; mode <= 17; ++mode) {
    const int32_t at = (mode % 6) * 10, row = (mode / 6) * 20;
    wmfMixes.Add(0x0104, {mode}).Add(0x041B, {row + 9, at + 9, row, at});
    wmfMixes.Add(0x0214, {row + 12, at}).Add(0x0213, {row + 12, at + 9});
  }
  Write(Dir / "mix_modes.wmf", wmfMixes.Placeable(0, 0, 64, 64, 96));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_seeds SEEDS-FOLDER\n");
    return 2;
  }
  const std::filesystem::path seeds = argv[1];
  WriteBmps(seeds / "bmp");
  WriteJpegs(seeds / "jpeg");
  WritePngs(seeds / "png");
  WriteData(seeds / "data");
  WriteMetafiles(seeds / "metafile");
  return 0;
}
