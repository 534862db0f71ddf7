#pragma once

// PNG files made by the tests themselves, every field under the test's
// control: any colour type and bit depth, interlaced or not, a palette and
// transparency as stored, extra chunks, and the image data split into
// several chunks. Rows use the five filters in turn, so that every
// unfiltering path meets every pixel size.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct PngRecipe {
  int Width = 4;
  int Height = 3;
  int ColorType = 2;  // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGB and alpha
  int Depth = 8;
  bool Interlaced = false;
  std::vector<uint8_t> Palette;       // PLTE data, red, green, blue per entry; written when not empty
  std::vector<uint8_t> Transparency;  // tRNS data as stored; written when not empty
  // Channel of pixel (X, Y); only its low Depth bits are stored. Without it
  // the samples are a fixed pattern over the whole range.
  std::function<uint32_t(int X, int Y, int Channel)> Sample;
  int ImageChunks = 1;  // the compressed rows split into this many IDAT chunks
  std::vector<std::vector<uint8_t>> ChunksBeforeImage;  // whole chunks, as PngChunk makes them
  std::vector<std::vector<uint8_t>> ChunksAfterImage;
};

std::vector<uint8_t> BuildPng(const PngRecipe& Recipe);

// A chunk: length, type, data and CRC.
std::vector<uint8_t> PngChunk(const std::string& Type, const std::vector<uint8_t>& Data);

// Where the first chunk of Type starts in Png, or npos.
size_t FindPngChunk(const std::vector<uint8_t>& Png, const std::string& Type);
