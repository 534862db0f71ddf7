#pragma once

#include "pictures/bitmap.h"
#include "pictures/png/png_image.h"  // TPNGImage, registered beside these

#include <cstdint>
#include <string>
#include <vector>

// Pictures decoded by Qt's image readers: GIF, WebP and TIFF where the
// installed Qt image plugins read them (PNG has a codec of its own,
// TPNGImage). Loading decodes the first frame into the platform bitmap's
// pixels: 32 bits per pixel, each pixel with its own unpremultiplied alpha,
// when the file has an alpha channel (GIF with a transparent colour, ...);
// else 24 bits, opaque. So such a picture converts exactly like a BMP file of
// the same depth.
class TCodecImage : public TBitmap {
public:
  const char* ClassName() const override { return "TCodecImage"; }

  // A zero-length stream gives an empty picture. Raises EInvalidGraphic for
  // data that is no picture of this format, when no installed plugin reads
  // the format, and for more pixels than the readers' limit (2^28); the
  // picture keeps what it held then.
  void LoadFromStream(TStream& Stream) override;
  // What the plugin said of a file it still read.
  const std::vector<std::string>& Warnings() const override { return warnings_; }
  // Writes the pixels in this format (alpha included in the 32-bit format);
  // raises EInvalidGraphic where Qt has no writer for it (GIF) or an
  // empty picture.
  void SaveToStream(TStream& Stream) override;

protected:
  TCodecImage(const char* Format, const char* Name) : format_(Format), name_(Name) {}

private:
  const char* format_;  // Qt's name of the format
  const char* name_;  // the format's name in messages: "GIF", "WebP", "TIFF"
  std::vector<std::string> warnings_;
};

class TGIFImage : public TCodecImage {
public:
  TGIFImage() : TCodecImage("gif", "GIF") {}
  const char* ClassName() const override { return "TGIFImage"; }
};

class TWebPImage : public TCodecImage {
public:
  TWebPImage() : TCodecImage("webp", "WebP") {}
  const char* ClassName() const override { return "TWebPImage"; }
};

class TTIFFImage : public TCodecImage {
public:
  TTIFFImage() : TCodecImage("tiff", "TIFF") {}
  const char* ClassName() const override { return "TTIFFImage"; }
};
