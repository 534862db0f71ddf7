#include "base/memory_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace {

// Small blocks come from the heap and large ones from the kernel; both kinds
// must be aligned for SIMD rows and zero when asked.
TEST(MemoryBlock, BlocksAreAlignedAndZeroedOnRequest) {
  for (size_t count : {size_t(1), size_t(1000), size_t(70000), size_t(5'000'000)}) {
    TBlock<uint32_t> block = TryAllocateBlock<uint32_t>(count, /*Zeroed=*/true);
    ASSERT_NE(block, nullptr) << count;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block.get()) % 64, 0u) << count;
    EXPECT_TRUE(std::all_of(block.get(), block.get() + count, [](uint32_t v) { return v == 0; }))
        << count;
    block[count - 1] = 1;  // writable to the end
  }
}

// Large blocks given back may serve the next request of their size: one
// that needs no zeroing may see old contents, one that does must not.
TEST(MemoryBlock, GivenBackBlocksAreZeroedWhenAsked) {
  constexpr size_t kCount = 3'000'000;
  for (int round = 0; round < 3; ++round) {
    TBlock<uint32_t> used = AllocateBlock<uint32_t>(kCount);
    std::fill_n(used.get(), kCount, 0xDEADBEEFu);
    used.reset();
    TBlock<uint32_t> zeroed = AllocateBlock<uint32_t>(kCount, /*Zeroed=*/true);
    EXPECT_TRUE(std::all_of(zeroed.get(), zeroed.get() + kCount, [](uint32_t v) { return v == 0; }));
    TBlock<uint32_t> any = AllocateBlock<uint32_t>(kCount - 1000);
    any[kCount - 1001] = 1;  // writable to the end
    EXPECT_EQ(reinterpret_cast<uintptr_t>(any.get()) % 64, 0u);
  }
}

TEST(MemoryBlock, ImpossibleSizesFailCleanly) {
  EXPECT_EQ(TryAllocateBlock<uint32_t>(SIZE_MAX / 2), nullptr) << "the byte count overflows";
  EXPECT_EQ(TryAllocateBlock<uint8_t>(SIZE_MAX - 4096), nullptr) << "no such memory";
  EXPECT_THROW(AllocateBlock<uint64_t>(SIZE_MAX / 4), std::bad_alloc);
}

}  // namespace
