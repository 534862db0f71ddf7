#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

// The one allocator of pixel blocks and file contents. Every block is 64-byte
// aligned, so that SIMD rows start aligned. Small blocks come from the heap,
// zeroed only on request; from 256 KiB up they come straight from the kernel,
// zeroed without a pass over the memory, and the largest are aligned to and
// marked for huge pages, so that filling a fresh picture costs a handful of
// page faults rather than one per 4 KiB. The last two large blocks given back
// (128 MiB at most) stay mapped for requests of about their size that need
// no zeroing, so such a block holds whatever was last written to it.
struct TBlockDeleter {
  size_t MappedBytes = 0;  // 0: a heap block
  void operator()(void* Block) const;
};

template <class T>
using TBlock = std::unique_ptr<T[], TBlockDeleter>;

// A block of Bytes bytes, or null when it cannot be had; Deleter learns how
// to give it back.
void* TryAllocateBlockBytes(size_t Bytes, bool Zeroed, TBlockDeleter& Deleter);

// Count elements, or null when they cannot be had (the size overflows or the
// memory is not there).
template <class T>
TBlock<T> TryAllocateBlock(size_t Count, bool Zeroed = false) {
  TBlockDeleter deleter;
  if (Count > SIZE_MAX / sizeof(T)) return TBlock<T>(nullptr, deleter);
  void* block = TryAllocateBlockBytes(Count * sizeof(T), Zeroed, deleter);
  return TBlock<T>(static_cast<T*>(block), deleter);
}

// The same, raising bad_alloc when the block cannot be had.
template <class T>
TBlock<T> AllocateBlock(size_t Count, bool Zeroed = false) {
  TBlock<T> block = TryAllocateBlock<T>(Count, Zeroed);
  if (!block) throw std::bad_alloc();
  return block;
}

// Bytes read from a stream.
struct TByteBuffer {
  TBlock<uint8_t> Bytes;
  size_t Size = 0;
  const uint8_t* Data() const { return Bytes.get(); }
  bool Empty() const { return Size == 0; }
};
