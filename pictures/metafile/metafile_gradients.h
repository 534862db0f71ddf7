#pragma once

#include "pictures/metafile/metafile_device_context.h"

#include <vector>

// The gradient record: rectangles shaded from one vertex's colour to the
// other's across or down, or triangles shaded between their three, each
// pixel by its centre.
class TGradientPainter {
public:
  explicit TGradientPainter(TDeviceContext& Dc) : dc_(Dc) {}

  // Indices: pairs of vertices for rectangles, triples for triangles.
  void Gradient(TGdiGradient Kind, const std::vector<TGdiVertex>& Vertices, const std::vector<uint32_t>& Indices);

private:
  TDeviceContext& dc_;
};
