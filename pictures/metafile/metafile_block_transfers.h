#pragma once

#include "pictures/metafile/metafile_device_context.h"

// The bitmap records: a part of a bitmap (or none) put into a box of
// logical units, scaled by nearest pixel, each canvas pixel computed from
// source, brush and destination by a ternary raster operation, chosen per
// pixel by a mask, or blended over the destination by a constant and the
// source's own alpha.
class TBlockTransferPainter {
public:
  explicit TBlockTransferPainter(TDeviceContext& Dc) : dc_(Dc) {}

  void Blit(const TGdiBlit& B);

private:
  TDeviceContext& dc_;
};
