// BMP reader: any bytes must load or raise a platform exception, and what
// loads must convert.
#include "base/exceptions.h"
#include "pictures/bitmap.h"
#include "pictures/picture_layer.h"
#include "raster/bitmap/bitmap32.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InstallPictureLayer();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TMemoryStream stream;
  stream.WriteBuffer(Data, int64_t(Size));
  stream.SetPosition(0);
  TBitmap bitmap;
  try {
    bitmap.LoadFromStream(stream);
    TBitmap32 converted;
    converted.Assign(&bitmap);
  } catch (const Exception&) {
  }
  return 0;
}
