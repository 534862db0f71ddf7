#pragma once

#include "pictures/bitmap.h"

#include <string>
#include <vector>

// The PNG reader and writer (the codec itself: pictures/png/png_codec.h).
//
// Loading decodes every kind of PNG file into the platform bitmap's pixels:
// 32 bits per pixel, each pixel with its own unpremultiplied alpha, when the
// file has an alpha channel, a transparent colour or a palette with
// transparent entries; else 24 bits, opaque. So such a picture converts
// exactly like a BMP file of the same depth. What was wrong with a file that
// still decoded whole is in Warnings().
//
// Saving writes 8-bit RGB, or RGB with alpha for the 32-bit format unless
// every alpha byte is 255 (an opaque picture reads back the same without
// alpha). The rows are filtered and deflated in strips on every core; the
// file is the same whatever the number of cores.
class TPNGImage : public TBitmap {
public:
  TPNGImage();

  const char* ClassName() const override { return "TPNGImage"; }

  // Compression levels, zlib's scale from 0 to 9: 0 stores the rows
  // uncompressed, 1 (the default) is the fastest, a level between trades
  // time for size, and 9 gives the smallest file. On a photograph level 1
  // is about as small as other encoders' default level in a fraction of
  // their time; level 9 saves a few per cent more at several times the cost.
  static constexpr int kStoredLevel = 0;
  static constexpr int kFastestLevel = 1;
  static constexpr int kSmallestLevel = 9;

  int CompressionLevel() const { return level_; }
  // Raises Exception for a level outside 0..9.
  void SetCompressionLevel(int Level);

  // The level new TPNGImage objects start with, kFastestLevel unless set;
  // for a program that lets its user choose once for every file it writes.
  // Raises Exception for a level outside 0..9.
  static int DefaultCompressionLevel();
  static void SetDefaultCompressionLevel(int Level);

  // The threads that encode strips of rows at once: 0 (the default) uses
  // every core the process may run on. A program that already writes
  // several files at once may want 1. The file is the same either way.
  int Threads() const { return threads_; }
  void SetThreads(int Count) { threads_ = Count < 0 ? 0 : Count; }

  const std::vector<std::string>& Warnings() const override { return warnings_; }

  // A zero-length stream gives an empty picture. Raises EInvalidGraphic,
  // with libpng's text and the warnings before it, for data that is no
  // valid PNG file and for more pixels than the readers' limit (2^28); the
  // picture keeps what it held then.
  void LoadFromStream(TStream& Stream) override;
  // Raises EInvalidGraphic for an empty picture; the stream's error passes.
  void SaveToStream(TStream& Stream) override;

private:
  int level_;
  int threads_ = 0;
  std::vector<std::string> warnings_;
};
