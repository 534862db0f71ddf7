#pragma once

#include <string>

class TBitmap32;
class TCanvas;
class TPersistent;

// What a TBitmap32 asks of the picture layer: a canvas on its pixels, the
// conversions from and to the platform's picture objects, and picture files.
// The raster core knows pictures only through this interface, so that a
// program that uses just the pixel routines links no drawing or codec
// library. A program that uses pictures installs the picture layer's link
// at start (InstallPictureLayer, pictures/picture_layer.h); without one, the
// canvas and picture files raise an Exception, and picture sources are
// refused as any unknown source is.
class TPictureLink {
public:
  virtual ~TPictureLink() = default;

  // A canvas drawing on Bitmap's pixels whose drawing notifies Bitmap.
  virtual TCanvas* NewCanvas(TBitmap32& Bitmap) = 0;
  // Points Canvas at Bitmap's current storage (after a size change).
  virtual void PointCanvas(TCanvas& Canvas, TBitmap32& Bitmap) = 0;
  // Clears Canvas's handle and frees it.
  virtual void FreeCanvas(TCanvas* Canvas) = 0;

  // Dest takes Source's picture; false when Source is no picture object.
  virtual bool AssignFrom(TBitmap32& Dest, TPersistent* Source) = 0;
  // Dest (a picture object) takes Source's pixels; false when it is none.
  virtual bool AssignTo(TBitmap32& Source, TPersistent* Dest) = 0;

  virtual void ReadPictureFile(TBitmap32& Bitmap, const std::string& FileName) = 0;
  virtual void WritePictureFile(TBitmap32& Bitmap, const std::string& FileName) = 0;
};

// The installed link, or null until the program installs one.
TPictureLink* PictureLink();
void InstallPictureLink(TPictureLink* Link);
