#pragma once

#include "base/memory_block.h"
#include "raster/bitmap/color.h"

#include <cstddef>
#include <cstdint>

// One zero-filled block of Width x Height pixels, 64-byte aligned so that
// SIMD rows start aligned. It stays at one address for its whole life.
class TPixelStorage {
public:
  TPixelStorage() = default;
  TPixelStorage(const TPixelStorage&) = delete;
  TPixelStorage& operator=(const TPixelStorage&) = delete;
  ~TPixelStorage() = default;

  // Replaces the block with a fresh one of Width x Height pixels. Returns
  // false, leaving no block, when the size cannot be addressed or the memory
  // cannot be had.
  bool Allocate(int32_t Width, int32_t Height);
  void Release() { block_.reset(); }
  // Makes Block, a block from the shared allocator, the storage.
  void Adopt(TBlock<TColor32> Block) { block_ = std::move(Block); }

  TColor32* Data() const { return block_.get(); }

private:
  TBlock<TColor32> block_;
};
