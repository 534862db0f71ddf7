/*
 * Builds PNG files byte by byte for tests. PackRow turns each row of samples into stored bytes,
 * and BuildPng filters those rows, compresses them with zlib and wraps the result in chunks made
 * by PngChunk. FindPngChunk lets a test find a chunk in the finished file so it can change or cut
 * it. The Sample callback, or a fixed pattern when it is empty, supplies every sample, so the same
 * recipe always gives the same bytes.
 */
#include "png_fixtures.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace {

// PNG stores its integers big-endian, most significant byte first.
void PutBig32(std::vector<uint8_t>& Out, uint32_t V) {
  for (int i = 3; i >= 0; --i) Out.push_back(uint8_t(V >> (8 * i)));
}

// Samples per pixel: grey and alpha have two, RGB three, RGB and alpha four; grey (0), palette (3)
// and any other value hold one.
int Channels(int ColorType) {
  switch (ColorType) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
  }
}

// Picks whichever of left (A), above (B) and upper-left (C) is closest to A + B - C, preferring A
// and then B on ties.
uint8_t Paeth(int A, int B, int C) {
  const int p = A + B - C, pa = std::abs(p - A), pb = std::abs(p - B), pc = std::abs(p - C);
  return uint8_t(pa <= pb && pa <= pc ? A : pb <= pc ? B : C);
}

// The samples of pixels X0, X0 + DX, ... of row Y, packed as the file
// stores them.
std::vector<uint8_t> PackRow(const PngRecipe& R, int Y, int X0, int DX) {
  const int channels = Channels(R.ColorType);
  const uint32_t mask = R.Depth == 16 ? 0xFFFFu : (1u << R.Depth) - 1;
  std::vector<uint8_t> row;
  uint32_t bits = 0;
  int count = 0;
  for (int x = X0; x < R.Width; x += DX) {
    for (int c = 0; c < channels; ++c) {
      // Without a Sample callback, a fixed mix of x, y and channel gives varied values; either way
      // only the low Depth bits survive the mask, e.g. depth 2 keeps values 0 to 3.
      const uint32_t v = (R.Sample ? R.Sample(x, Y, c) : uint32_t(x * 37 + Y * 101 + c * 59) * 2654435761u >> 16) & mask;
      if (R.Depth == 16) {
        row.push_back(uint8_t(v >> 8));
        row.push_back(uint8_t(v));
      } else if (R.Depth == 8) {
        row.push_back(uint8_t(v));
      } else {
        // Depths 1, 2 and 4 divide 8, so samples pack from the high bit down and a byte is
        // complete exactly when count reaches 8.
        bits = bits << R.Depth | v;
        count += R.Depth;
        if (count == 8) {
          row.push_back(uint8_t(bits));
          bits = 0;
          count = 0;
        }
      }
    }
  }
  // A row that ends mid-byte gets its last bits moved to the top with zero padding below, e.g.
  // three 2-bit samples make six bits, shifted left by two.
  if (count > 0) row.push_back(uint8_t(bits << (8 - count)));
  return row;
}

}  // namespace

std::vector<uint8_t> PngChunk(const std::string& Type, const std::vector<uint8_t>& Data) {
  std::vector<uint8_t> chunk(Data.size() + 12);
  const auto put = [&](size_t At, uint32_t V) {
    for (int i = 0; i < 4; ++i) chunk[At + size_t(i)] = uint8_t(V >> (24 - 8 * i));
  };
  put(0, uint32_t(Data.size()));
  // Only the first four characters of Type are used; a shorter Type leaves zero bytes.
  for (size_t i = 0; i < 4 && i < Type.size(); ++i) chunk[4 + i] = uint8_t(Type[i]);
  std::copy(Data.begin(), Data.end(), chunk.begin() + 8);
  // The CRC covers type and data but not the length.
  put(8 + Data.size(), uint32_t(crc32(0, chunk.data() + 4, uInt(Data.size() + 4))));
  return chunk;
}

size_t FindPngChunk(const std::vector<uint8_t>& Png, const std::string& Type) {
  // Starts after the 8-byte signature and steps by length plus 12 (length, type and CRC fields);
  // it stops once fewer than 12 bytes remain.
  for (size_t at = 8; at + 12 <= Png.size();) {
    const uint32_t length = uint32_t(Png[at]) << 24 | uint32_t(Png[at + 1]) << 16 | uint32_t(Png[at + 2]) << 8 |
                            Png[at + 3];
    if (std::equal(Type.begin(), Type.end(), Png.begin() + ptrdiff_t(at) + 4)) return at;
    at += size_t(length) + 12;
  }
  return std::string::npos;
}

std::vector<uint8_t> BuildPng(const PngRecipe& R) {
  struct Pass {
    int X0, Y0, DX, DY;
  };
  const std::vector<Pass> passes =
      R.Interlaced ? std::vector<Pass>{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                       {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}
                   : std::vector<Pass>{{0, 0, 1, 1}};
  // The filter distance in whole bytes, at least one: RGB at 16 bits gives 6, while grey at 2 bits
  // gives 0 and so 1.
  const int bpp = std::max(1, Channels(R.ColorType) * R.Depth / 8);
  std::vector<uint8_t> filtered;
  int rowNumber = 0;
  for (const Pass& p : passes) {
    // A pass whose first column lies past the width has empty rows and writes no filter bytes; a
    // pass whose first row lies below the height yields no rows through the loop itself.
    if (p.X0 >= R.Width) continue;
    std::vector<uint8_t> above;
    for (int y = p.Y0; y < R.Height; y += p.DY) {
      const std::vector<uint8_t> row = PackRow(R, y, p.X0, p.DX);
      if (above.empty()) above.assign(row.size(), 0);
      // The filter type cycles 0 to 4 across all rows of all passes, so each filter meets rows of
      // different widths.
      const int filter = rowNumber++ % 5;
      filtered.push_back(uint8_t(filter));
      for (size_t i = 0; i < row.size(); ++i) {
        const int a = i >= size_t(bpp) ? row[i - size_t(bpp)] : 0, b = above[i],
                  c = i >= size_t(bpp) ? above[i - size_t(bpp)] : 0;
        // The average filter takes the floor of (a + b) / 2; the uint8_t cast makes the difference
        // wrap modulo 256.
        const int predicted = filter == 0 ? 0 : filter == 1 ? a : filter == 2 ? b : filter == 3 ? (a + b) / 2 : Paeth(a, b, c);
        filtered.push_back(uint8_t(row[i] - predicted));
      }
      above = row;
    }
  }
  // compressBound leaves room for the worst case; the buffer shrinks to the real size once
  // compress2 has run at level 6.
  std::vector<uint8_t> compressed(compressBound(uLong(filtered.size())));
  uLongf size = uLongf(compressed.size());
  if (compress2(compressed.data(), &size, filtered.data(), uLong(filtered.size()), 6) != Z_OK)
    throw std::runtime_error("zlib failed");
  compressed.resize(size);

  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  const auto append = [&](const std::vector<uint8_t>& Chunk) { png.insert(png.end(), Chunk.begin(), Chunk.end()); };
  std::vector<uint8_t> header;
  PutBig32(header, uint32_t(R.Width));
  PutBig32(header, uint32_t(R.Height));
  header.insert(header.end(), {uint8_t(R.Depth), uint8_t(R.ColorType), 0, 0, uint8_t(R.Interlaced ? 1 : 0)});
  append(PngChunk("IHDR", header));
  // Chunk order: IHDR, the test's early chunks, PLTE, tRNS, the IDAT pieces, the late chunks, then
  // IEND.
  for (const auto& chunk : R.ChunksBeforeImage) append(chunk);
  if (!R.Palette.empty()) append(PngChunk("PLTE", R.Palette));
  if (!R.Transparency.empty()) append(PngChunk("tRNS", R.Transparency));
  const size_t pieces = size_t(std::max(R.ImageChunks, 1));
  for (size_t i = 0; i < pieces; ++i) {
    // Integer division splits the bytes evenly: 10 bytes in 3 pieces give 0-3, 3-6 and 6-10. An
    // ImageChunks below 1 counts as 1.
    const size_t from = compressed.size() * i / pieces, to = compressed.size() * (i + 1) / pieces;
    append(PngChunk("IDAT", {compressed.begin() + ptrdiff_t(from), compressed.begin() + ptrdiff_t(to)}));
  }
  for (const auto& chunk : R.ChunksAfterImage) append(chunk);
  append(PngChunk("IEND", {}));
  return png;
}
