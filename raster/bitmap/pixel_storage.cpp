#include "raster/bitmap/pixel_storage.h"

#include <cstdint>
#include <limits>

bool TPixelStorage::Allocate(int32_t Width, int32_t Height) {
  Release();
  if (Width <= 0 || Height <= 0) return false;
  // Row addresses are computed as signed offsets, so the block must stay
  // well inside what a ptrdiff_t can address.
  const uint64_t pixels = uint64_t(uint32_t(Width)) * uint64_t(uint32_t(Height));
  constexpr uint64_t kMaxBytes = uint64_t(std::numeric_limits<ptrdiff_t>::max()) / 2;
  if (pixels > kMaxBytes / sizeof(TColor32)) return false;
  block_ = TryAllocateBlock<TColor32>(size_t(pixels), /*Zeroed=*/true);
  return block_ != nullptr;
}
