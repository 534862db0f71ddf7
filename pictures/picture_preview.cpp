/*
 * Reads the file whole through TPicture, then asks the loaded graphic for a cheaper preview for
 * the box; if it gives none, the whole picture is assigned.
 */
#include "pictures/picture_preview.h"

#include "pictures/picture.h"
#include "raster/bitmap/bitmap32.h"

void ReadPicturePreview(const std::string& FileName, int32_t BoxWidth, int32_t BoxHeight,
                        TBitmap32& Preview) {
  TPicture picture;
  picture.LoadFromFile(FileName);
  TGraphic* graphic = picture.Graphic();
  if (graphic != nullptr && graphic->DecodePreview(BoxWidth, BoxHeight, Preview)) return;
  Preview.Assign(&picture);
}
