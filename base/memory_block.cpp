#include "base/memory_block.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

namespace {

constexpr size_t kAlignment = 64;
constexpr size_t kMapThreshold = 256 * 1024;
constexpr size_t kHugePage = 2 * 1024 * 1024;
constexpr size_t kHugeThreshold = 4 * kHugePage;

void UnmapBlock(void* Block, size_t Bytes) {
  if (Block != nullptr) munmap(Block, Bytes);
}

// A zeroed block from the kernel, or null.
void* MapZeroedBlock(size_t Bytes) {
  if (Bytes < kHugeThreshold) {
    void* block = mmap(nullptr, Bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return block == MAP_FAILED ? nullptr : block;
  }
  if (Bytes > SIZE_MAX - kHugePage) return nullptr;
  const size_t mapped = Bytes + kHugePage;
  void* block = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) return nullptr;
  const auto base = reinterpret_cast<uintptr_t>(block);
  const uintptr_t start = (base + kHugePage - 1) / kHugePage * kHugePage;
  if (start > base) munmap(block, start - base);
  const size_t tail = (base + mapped) - (start + Bytes);
  if (tail > 0) munmap(reinterpret_cast<void*>(start + Bytes), tail);
  madvise(reinterpret_cast<void*>(start), Bytes, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(start);
}

#if defined(__SANITIZE_ADDRESS__)
#define QUORVANE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORVANE_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(QUORVANE_ADDRESS_SANITIZER)
constexpr bool kKeepFreedBlocks = false;  // a use after free must still fault
#else
constexpr bool kKeepFreedBlocks = true;
#endif

// The last large blocks given back, kept mapped for the next request of about
// their size that needs no zeroing: a picture read after another of its size
// (a decoder writes every pixel) then costs no page faults and no zeroing by
// the kernel. Two blocks of at most 128 MiB together are kept, and the kernel
// may take their pages back when memory runs short (a page it took comes
// back zeroed); a block that cannot be had from the kernel first returns
// them.
class TFreedBlocks {
public:
  // A kept block of Bytes to Bytes + 1/4, or null; Size learns its size.
  void* Take(size_t Bytes, size_t& Size) {
    std::lock_guard lock(mutex_);
    for (TEntry& e : entries_) {
      if (e.Block != nullptr && e.Bytes >= Bytes && e.Bytes - Bytes <= Bytes / 4) {
        Size = e.Bytes;
        kept_ -= e.Bytes;
        return std::exchange(e.Block, nullptr);
      }
    }
    return nullptr;
  }

  // Keeps the block, giving back the oldest ones beyond the limits; false
  // when the block is not to be kept at all.
  bool Keep(void* Block, size_t Bytes) {
    if (!kKeepFreedBlocks || Bytes > kMaxKept) return false;
    madvise(Block, Bytes, MADV_FREE);
    std::lock_guard lock(mutex_);
    while (kept_ + Bytes > kMaxKept || (entries_[0].Block != nullptr && entries_[1].Block != nullptr))
      Drop(Oldest());
    TEntry& slot = entries_[0].Block == nullptr ? entries_[0] : entries_[1];
    slot = {Block, Bytes, ++age_};
    kept_ += Bytes;
    return true;
  }

  void DropAll() {
    std::lock_guard lock(mutex_);
    for (TEntry& e : entries_)
      if (e.Block != nullptr) Drop(e);
  }

private:
  struct TEntry {
    void* Block = nullptr;
    size_t Bytes = 0;
    uint64_t Age = 0;
  };
  static constexpr size_t kMaxKept = size_t(128) << 20;

  // The older kept block, when at least one is kept.
  TEntry& Oldest() {
    if (entries_[0].Block == nullptr) return entries_[1];
    if (entries_[1].Block == nullptr) return entries_[0];
    return entries_[0].Age < entries_[1].Age ? entries_[0] : entries_[1];
  }

  void Drop(TEntry& E) {
    UnmapBlock(E.Block, E.Bytes);
    kept_ -= E.Bytes;
    E = {};
  }

  std::mutex mutex_;
  TEntry entries_[2];
  size_t kept_ = 0;
  uint64_t age_ = 0;
};

// Never destroyed, so that blocks freed by other static objects at exit
// still find it.
TFreedBlocks& FreedBlocks() {
  static auto* blocks = new TFreedBlocks;
  return *blocks;
}

}  // namespace

void TBlockDeleter::operator()(void* Block) const {
  if (Block == nullptr) return;
  if (MappedBytes != 0) {
    if (!FreedBlocks().Keep(Block, MappedBytes)) UnmapBlock(Block, MappedBytes);
  } else {
    std::free(Block);
  }
}

void* TryAllocateBlockBytes(size_t Bytes, bool Zeroed, TBlockDeleter& Deleter) {
  if (Bytes >= kMapThreshold) {
    size_t size = Bytes;
    void* block = Zeroed ? nullptr : FreedBlocks().Take(Bytes, size);
    if (block == nullptr) {
      block = MapZeroedBlock(Bytes);
      if (block == nullptr) {
        FreedBlocks().DropAll();
        block = MapZeroedBlock(Bytes);
      }
    }
    Deleter.MappedBytes = block != nullptr ? size : 0;
    return block;
  }
  Deleter.MappedBytes = 0;
  const size_t rounded = (std::max<size_t>(Bytes, 1) + kAlignment - 1) / kAlignment * kAlignment;
  void* block = std::aligned_alloc(kAlignment, rounded);
  if (block != nullptr && Zeroed) std::memset(block, 0, rounded);
  return block;
}
