#pragma once

// PNG files taken apart and put together. libpng reads and writes the
// container: the signature, the header, the palette and transparency, the
// ancillary chunks with their checks, and the framing and checksums of the
// chunks written. The image data themselves are ours to move: read, they
// are inflated by libdeflate in one call and unfiltered straight into the
// bitmap's rows; written, they are filtered and deflated by zlib in strips
// of rows, on every core when the picture is large, and joined into one
// stream (each strip ends on a full flush, their Adler-32 sums combined).

#include "base/memory_block.h"
#include "base/streams.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A PNG file decoded: blue, green, red and alpha bytes per pixel, top row
// first, as the platform bitmap holds them. Alpha tells whether the picture
// has an alpha channel (an alpha channel in the file, a transparent colour,
// or a palette with transparent entries); without one every pixel is opaque.
struct TDecodedPng {
  int32_t Width = 0;
  int32_t Height = 0;
  bool Alpha = false;
  TBlock<uint32_t> Pixels;
  // What was wrong with a file that still decoded whole: a damaged
  // ancillary chunk, a missing closing chunk, surplus image data.
  std::vector<std::string> Warnings;
};

// Decodes the PNG file in Data[0..Size). Every kind of PNG file reads: grey,
// grey with alpha, palette (with transparent entries), RGB, RGB with alpha,
// 1 to 16 bits per sample, interlaced or not, with a transparent colour.
// Samples of 16 bits are rounded to 8 bits; a transparent grey level of a
// grey picture of up to 8 bits, or colour of a palette, gives pixels of
// colour and alpha 0. Raises EInvalidGraphic with the reason (libpng's text
// and the warnings before it among them) for a file that is no PNG, is
// damaged, or holds more pixels than the readers' limit; the picture's size
// is checked against the limit and against what its image data can hold
// before anything large is allocated. The image data chunks are joined in
// place, so Data is changed.
TDecodedPng DecodePng(uint8_t* Data, size_t Size);

// The image data of one picture to write: Width x Height pixels of blue,
// green, red and alpha bytes, top row first, each row Width pixels long.
struct TPngPixels {
  const uint32_t* Pixels = nullptr;
  int32_t Width = 0;
  int32_t Height = 0;
  // False writes the colours alone. True writes the alpha bytes too, unless
  // every one of them is 255: such a picture is written without alpha, and
  // reads back as the same opaque pixels.
  bool Alpha = false;
};

struct TPngWriteSettings {
  // zlib's scale: 0 stores the rows uncompressed, 1 is the fastest, 9 gives
  // the smallest file.
  int Level = 1;
  // Threads that filter and compress strips of rows at once; 0 uses every
  // core the process may run on. The file is the same whatever the number.
  int Threads = 0;
};

// Writes the picture as an 8-bit RGB or RGB-with-alpha PNG file. Raises
// EInvalidGraphic for an empty picture, the stream's error when it cannot
// be written, and Exception when memory runs out.
void EncodePng(const TPngPixels& Picture, const TPngWriteSettings& Settings, TStream& Stream);

// The number of cores the process may run on.
int PngCoreCount();
