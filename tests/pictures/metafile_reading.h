#pragma once

// Reading a metafile fixture back and looking at what it drew, shared by the
// metafile test programs.

#include "support/fixtures.h"
#include "raster/bitmap/bitmap32.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

inline std::unique_ptr<TBitmap32> Read(const std::string& Name, const std::vector<uint8_t>& File) {
  const ScratchFolder folder;
  auto bitmap = std::make_unique<TBitmap32>();
  bitmap->ReadPictureFile(folder.Write(Name, File));
  return bitmap;
}

inline uint32_t At(const TBitmap32& B, int X, int Y) { return B.PixelData()[Y * B.Width() + X]; }

// The box around the pixels of one value; Right and Bottom inclusive.
struct Box {
  int Left = INT_MAX, Top = INT_MAX, Right = -1, Bottom = -1;
  bool Empty() const { return Right < 0; }
  int Width() const { return Right - Left + 1; }
  int Height() const { return Bottom - Top + 1; }
};

// The box around the pixels of value Pixel (black by default).
inline Box Ink(const TBitmap32& B, uint32_t Pixel = 0xFF000000u) {
  Box box;
  for (int y = 0; y < B.Height(); ++y)
    for (int x = 0; x < B.Width(); ++x)
      if (At(B, x, y) == Pixel)
        box = {std::min(box.Left, x), std::min(box.Top, y), std::max(box.Right, x), std::max(box.Bottom, y)};
  return box;
}
