#pragma once

#include "pictures/bitmap.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct TJpegHeader {
  int32_t Width = 0;
  int32_t Height = 0;
  bool Grayscale = false;
};

// Both raise EJPEG: "JPEG-Fehler #%d" with the library's message number for
// a fatal decoder error, and their own message, with the size, for a
// picture of more pixels than a bitmap can hold or than its file could
// plausibly encode (checked with the header, before anything is
// allocated). Decoder warnings are ignored, so a truncated file decodes
// with its missing part filled by the decoder.
TJpegHeader ReadJpegHeader(const uint8_t* Data, size_t Size);

// Decodes at full size with the floating-point inverse DCT and block
// smoothing. Colour files give 24-bit pixels; grayscale files, and every file
// when Quantize is set, give an 8-bit picture of at most 236 colours (the
// library's two-pass quantiser, Floyd-Steinberg dithering) whose palette is
// the decoder's colour map. CMYK and YCCK files are converted to 24 bits.
void DecodeJpeg(const uint8_t* Data, size_t Size, bool Quantize, TBitmap& Into);

// The same decode straight into Target, Width x Height pixels with rows of
// exactly Width, as the colours the bitmap would hold. On an error Target
// is left all zero.
void DecodeJpegInto(const uint8_t* Data, size_t Size, bool Quantize, uint32_t* Target, int32_t Width,
                    int32_t Height);

// For previews: the picture decoded with libjpeg's scaling at the smallest
// of 1/8, 1/4 and 1/2 that still covers the picture fitted into BoxWidth x
// BoxHeight (at full size when even 1/2 does not), with the library's fast
// settings and without quantising; a progressive file at an eighth is read
// only until every block has its first coefficient. A camera's Exif
// thumbnail of the picture's proportions that covers the fitted size is
// decoded instead of the picture. Opaque pixels, rows of exactly Width.
// Raises as DecodeJpeg.
struct TReducedJpeg {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint32_t> Pixels;
};
TReducedJpeg DecodeJpegReduced(const uint8_t* Data, size_t Size, int32_t BoxWidth, int32_t BoxHeight);
// The same for data whose Header ReadJpegHeader has given already.
TReducedJpeg DecodeJpegReduced(const uint8_t* Data, size_t Size, const TJpegHeader& Header, int32_t BoxWidth,
                               int32_t BoxHeight);
