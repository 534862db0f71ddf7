#pragma once

#include "pictures/metafile/metafile_device_context.h"
#include "pictures/metafile/metafile_object_table.h"

// The bitmap records: a part of a bitmap (or none) put into a box of
// logical units, or a parallelogram, scaled by nearest pixel, each canvas
// pixel computed from source, brush and destination by a ternary raster
// operation, chosen per pixel by a mask, or blended over the destination by
// a constant and the source's own alpha. A bitmap of palette indices takes
// the selected palette's colours; a monochrome device bitmap the text and
// background colours.
class TBlockTransferPainter {
public:
  TBlockTransferPainter(TDeviceContext& Dc, const TGdiObjectTable& Objects) : dc_(Dc), objects_(Objects) {}

  void Blit(const TGdiBlit& B);

private:
  TDeviceContext& dc_;
  const TGdiObjectTable& objects_;
};
