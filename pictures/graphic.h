#pragma once

#include "base/memory_block.h"
#include "base/persistent.h"
#include "base/rect.h"
#include "base/streams.h"

#include <cstdint>
#include <string>
#include <vector>

class TBitmap32;
class TCanvas;

// A picture of some kind: a size and the ability to draw itself into a
// rectangle of a canvas. Readers fill a graphic from a stream; a reader
// that fails leaves the graphic as it was.
class TGraphic : public TPersistent {
public:
  const char* ClassName() const override { return "TGraphic"; }

  virtual int32_t Width() const = 0;
  virtual int32_t Height() const = 0;
  virtual bool Empty() const { return Width() <= 0 || Height() <= 0; }

  // Draws the whole picture scaled into Rect.
  virtual void Draw(TCanvas& Canvas, const TRect& Rect) = 0;

  // Icons and metafiles paint only the pixels they cover and leave the
  // canvas alone elsewhere; a converter finds out which pixels those are by
  // drawing such a graphic over two different backgrounds.
  virtual bool PaintsOnlyWhatItCovers() const { return false; }

  // True for graphics with an alpha channel of their own: drawn over a
  // fully transparent surface, each pixel comes out with its own colour
  // and alpha, and a converter keeps both.
  virtual bool DrawsOwnAlpha() const { return false; }

  // True for graphics whose drawing gives every pixel of the rectangle an
  // opaque colour (a decoded photograph), so nothing needs making opaque.
  virtual bool DrawsOpaque() const { return false; }

  // Graphics that decode themselves give their picture at its own size as a
  // block of opaque 32-bit pixels, those drawing them over a surface of that
  // size would give; a converter then takes the block instead of drawing.
  // Null for graphics that only draw, and for an empty picture.
  virtual TBlock<uint32_t> DecodeOpaqueBlock() { return {}; }

  // What was wrong with the file last loaded that still read whole (a
  // damaged ancillary chunk, a missing end), one text per finding, for a
  // caller to show; empty for most graphics and most files.
  virtual const std::vector<std::string>& Warnings() const;

  // For a preview in a BoxWidth x BoxHeight box: graphics that can give a
  // smaller picture for a fraction of the work of a full decode put it,
  // opaque, into Preview and answer true; it is at least as large as the
  // picture fitted into the box. False for the others, and for an empty
  // picture, which then convert as a whole.
  virtual bool DecodePreview(int32_t /*BoxWidth*/, int32_t /*BoxHeight*/, TBitmap32& /*Preview*/) {
    return false;
  }

  virtual void LoadFromStream(TStream& Stream) = 0;
  virtual void SaveToStream(TStream& Stream) = 0;
  void LoadFromFile(const std::string& FileName);
  void SaveToFile(const std::string& FileName);
};
