// The raster core on its own: this program links no picture layer and
// installs none, so what needs pictures says so instead of doing anything.
#include "base/exceptions.h"
#include "base/persistent.h"
#include "raster/bitmap/bitmap32.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

TEST(WithoutPictureLayer, PicturesAndTheCanvasRaiseAClearErrorAndChangeNothing) {
  TBitmap32 b;
  b.SetDimensions(2, 2);
  b.FillAll(0xFF112233);
  int changes = 0;
  b.OnChange = [&](TObject*) { ++changes; };
  const std::pair<const char*, std::function<void()>> actions[] = {
      {"ReadPictureFile", [&] { b.ReadPictureFile("texture.bmp"); }},
      {"WritePictureFile", [&] { b.WritePictureFile("texture.bmp"); }},
      {"EnsureCanvas", [&] { b.EnsureCanvas(); }},
  };
  for (const auto& [name, action] : actions) {
    SCOPED_TRACE(name);
    try {
      action();
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(),
                "Pictures are not available: the program has not installed the picture layer "
                "(InstallPictureLayer)");
    }
    EXPECT_EQ(b.Width(), 2);
    EXPECT_EQ(b.PixelData()[3], 0xFF112233u);
    EXPECT_EQ(b.SurfaceCanvas(), nullptr);
  }
  EXPECT_EQ(changes, 0);
}

// Without the layer nothing knows picture objects: a source of another kind
// is refused with the conversion error, as any unknown source is; bitmaps
// still copy.
TEST(WithoutPictureLayer, BitmapsStillAssignAndOtherKindsAreRefused) {
  TPersistent other;
  TBitmap32 source, target;
  source.SetDimensions(1, 1);
  source.FillAll(0x80402010);
  target.Assign(&source);
  EXPECT_EQ(target.PixelData()[0], 0x80402010u);
  EXPECT_THROW(target.Assign(&other), EConvertError);
  EXPECT_THROW(other.Assign(&target), EConvertError);
}

}  // namespace
