// Writes the seed files of the BMP, JPEG, PNG and "Data" fuzzers into the folder
// given on the command line (fuzz/seeds): one small file per layout the
// readers tell apart, so that a campaign starts from every branch of the
// header parsing instead of from nothing. Run it again after changing a
// layout here; the files are kept in the repository.

#include "support/fixtures.h"
#include "support/png_fixtures.h"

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
  return 0;
}
